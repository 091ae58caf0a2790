#include "optrun/exchange_monitor.h"

#include "optrun/run_files.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <thread>

namespace optrun {

namespace {

constexpr const char *watched_suffixes[] = {"sta", "ini", "var", "arc"};

std::string suffix_of(const std::string &name) {
    const std::string base = exchange_base;
    if (name.size() != base.size() + 3 || name.compare(0, base.size(), base) != 0)
        return "";
    return name.substr(base.size());
}

} // namespace

exchange_monitor::exchange_monitor(std::string dir, int dim, int block_length)
    : dir_(std::move(dir)), dim_(dim), block_length_(block_length),
      last_change_(std::chrono::steady_clock::now()) {
    notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_fd_ >= 0 &&
        inotify_add_watch(notify_fd_, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY) < 0) {
        close(notify_fd_);
        notify_fd_ = -1;
    }
}

exchange_monitor::~exchange_monitor() {
    if (notify_fd_ >= 0)
        close(notify_fd_);
}

void exchange_monitor::wait_for_change(std::chrono::milliseconds timeout) {
    if (notify_fd_ < 0) {
        // Without notifications, look at every file each time.
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
        read_all();
        return;
    }
    pollfd descriptor{notify_fd_, POLLIN, 0};
    if (poll(&descriptor, 1, static_cast<int>(timeout.count())) <= 0)
        return;
    alignas(inotify_event) char buffer[16384];
    std::vector<std::string> written;
    for (ssize_t got; (got = read(notify_fd_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            last_change_ = std::chrono::steady_clock::now();
            // Only a finished write is worth reading; a modification just counts as activity.
            if (event->len > 0 && (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)))
                written.push_back(suffix_of(event->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    for (const auto &suffix : written)
        if (!suffix.empty())
            read_file(suffix);
}

void exchange_monitor::read_all() {
    for (const char *suffix : watched_suffixes) {
        auto text = read_text(exchange_file(dir_, suffix));
        if (!text || last_text_[suffix] == *text)
            continue;
        last_text_[suffix] = *text;
        last_change_ = std::chrono::steady_clock::now();
        read_file(suffix);
    }
}

void exchange_monitor::read_file(const std::string &suffix) {
    const std::string path = exchange_file(dir_, suffix);
    if (suffix == "sta") {
        state_ = read_state(path);
        if (state_ >= 0)
            turn_state_ = state_;
        if (state_ == 7)
            end_requested_ = true;
        return;
    }
    if (suffix != "ini" && suffix != "var" && suffix != "arc")
        return;
    auto text = read_text(path);
    if (!text)
        return;
    if (suffix == "arc") {
        if (auto ids = parse_id_list(*text))
            take_archive(std::move(*ids));
        return;
    }
    auto members = parse_population(*text, dim_);
    if (!members)
        return;
    if (suffix == "ini") {
        initial_ids_.clear();
        for (const auto &member : *members)
            initial_ids_.push_back(member.id);
        generation_ = 1;
    } else {
        generation_ = std::max(generation_, 1) + 1;
    }
    take_population(*members);
}

void exchange_monitor::take_population(const std::vector<population_member> &members) {
    // Identities are reused, so a newer file always replaces what an identity meant.
    for (const auto &member : members) {
        count_vector counts;
        for (double objective : member.objectives)
            counts.push_back(block_length_ - static_cast<int>(std::lround(objective)));
        counts_by_id_[member.id] = counts;
    }
}

void exchange_monitor::take_archive(std::vector<int> ids) {
    archive_ = std::move(ids);
    archive_generation_ = generation_;
    std::vector<count_vector> points;
    for (int id : archive_)
        if (auto found = counts_by_id_.find(id); found != counts_by_id_.end())
            points.push_back(found->second);
    archive_optimal_ = distinct_optimal(points, block_length_).size();
}

std::optional<std::vector<int>> exchange_monitor::current_archive() const {
    if (turn_state_ == 1 && generation_ == 1 && !initial_ids_.empty())
        return initial_ids_;
    // The archive read between the previous var file and the latest one is
    // the one the variator kept when it made the latest generation.
    if (turn_state_ == 3 && archive_generation_ == generation_ - 1 && !archive_.empty())
        return archive_;
    return std::nullopt;
}

} // namespace optrun
