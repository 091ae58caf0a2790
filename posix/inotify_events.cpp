#include "posix/inotify_events.h"

#include <unistd.h>

#include <climits>
#include <cstddef>

namespace optrun {

void take_inotify_events(int fd, const std::function<void(const inotify_event &)> &each) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            each(*e);
        }
        if (static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer)
            return;
    }
}

} // namespace optrun
