#include "selector/state_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

namespace selector {

namespace {

// Even with inotify the files are read again after this long, in case a
// write produced no event (as on some network file systems).
constexpr double safety_interval_seconds = 1.0;

} // namespace

state_watch::state_watch(const std::vector<std::string> &files, double poll_seconds)
    : poll_seconds_(poll_seconds) {
    std::filesystem::path folder;
    for (const std::string &f : files) {
        const std::filesystem::path p(f);
        folder = p.parent_path();
        names_.insert(p.filename().string());
        if (first_name_.empty()) {
            first_name_ = p.filename().string();
        }
    }
    if (folder.empty()) {
        folder = ".";
    }
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    // Close-after-write covers writers that rewrite a file in place, moved-to
    // covers writers that rename a finished file over it.
    if (inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

state_watch::~state_watch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void state_watch::expect_own_rename(const std::string &file) {
    if (fd_ >= 0) {
        ++own_renames_[std::filesystem::path(file).filename().string()];
    }
}

void state_watch::wait() {
    wait_until_relevant(false);
}

void state_watch::wait_for_first() {
    wait_until_relevant(true);
}

void state_watch::wait_until_relevant(bool first_only) {
    if (fd_ < 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(poll_seconds_));
        return;
    }
    const double wanted_ms = std::max(poll_seconds_, safety_interval_seconds) * 1000.0;
    const int timeout_ms = wanted_ms < std::numeric_limits<int>::max()
                               ? static_cast<int>(wanted_ms)
                               : std::numeric_limits<int>::max();
    for (;;) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) <= 0) {
            return; // timed out or interrupted: look at the files anyway
        }
        if (drain_events(first_only)) {
            return;
        }
    }
}

// Reads the queued events; true when one concerns a watched file. A read
// that comes back short has taken them all, so no further read is made
// only to learn that the queue is empty.
bool state_watch::drain_events(bool first_only) {
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) {
            return relevant;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                relevant = true;
                continue;
            }
            if (event->len == 0) {
                continue;
            }
            const std::string name(event->name);
            auto own = own_renames_.find(name);
            if ((event->mask & IN_MOVED_TO) && own != own_renames_.end() && own->second > 0) {
                --own->second;
                continue;
            }
            if (first_only ? name == first_name_ : names_.count(name) > 0) {
                relevant = true;
            }
        }
        if (static_cast<std::size_t>(length) + sizeof(inotify_event) + NAME_MAX + 1 >
            sizeof buffer) {
            continue; // the buffer may have been too small for the rest
        }
        return relevant;
    }
}

} // namespace selector
