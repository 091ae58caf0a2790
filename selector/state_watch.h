// Waiting for the variator without spinning: the folder of the exchange
// files is watched with inotify, so a write to a watched file ends the wait
// within about a millisecond. Where inotify is not available the wait is a
// sleep of one poll interval.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace selector {

class state_watch {
  public:
    // `files` must share one folder; `poll_seconds` is the fallback interval.
    state_watch(const std::vector<std::string> &files, double poll_seconds);
    ~state_watch();
    state_watch(const state_watch &) = delete;
    state_watch &operator=(const state_watch &) = delete;

    // Returns once one of the files may have changed. It may return early,
    // so the caller always checks the files again.
    void wait();

    bool uses_inotify() const { return fd_ >= 0; }

  private:
    bool drain_events();

    int fd_ = -1;
    std::set<std::string> names_;
    double poll_seconds_;
};

} // namespace selector
