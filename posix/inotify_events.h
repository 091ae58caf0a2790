// Taking the events queued on an inotify descriptor, the one loop every
// watch of the tools reads its events with.
#pragma once

#include <sys/inotify.h>

#include <functional>

namespace optrun {

// Every event queued on the non-blocking descriptor `fd`, in order. Events
// are never split across reads, so a read that comes back short of a full
// buffer took all there were, and no further read is made to learn it.
void take_inotify_events(int fd, const std::function<void(const inotify_event &)> &each);

} // namespace optrun
