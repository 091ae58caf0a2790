// Waiting for the variator without spinning: the folder of the exchange
// files is watched with inotify, so a write to a watched file ends the wait
// within about a millisecond. Where inotify is not available the wait is a
// sleep of one poll interval.
#pragma once

#include <map>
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

    // Returns once the first file (the state) may have changed: changes of
    // the others wake nobody then.
    void wait_for_first();

    // The caller has just renamed a file over `file`: the event that causes
    // is its own and is not taken for a change by the partner.
    void expect_own_rename(const std::string &file);

    bool uses_inotify() const { return fd_ >= 0; }

  private:
    void wait_until_relevant(bool first_only);
    bool drain_events(bool first_only);

    int fd_ = -1;
    std::set<std::string> names_;
    std::string first_name_;
    std::map<std::string, int> own_renames_;
    double poll_seconds_;
};

} // namespace selector
