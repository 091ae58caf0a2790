#include "optrun/progress.h"

#include <unistd.h>

#include <cstdio>

namespace optrun {

namespace {

constexpr auto terminal_interval = std::chrono::milliseconds(100);
constexpr auto plain_interval = std::chrono::seconds(5);

} // namespace

std::string progress_line(const progress_snapshot &s) {
    const double rate = s.elapsed_seconds > 0 ? s.generation / s.elapsed_seconds : 0.0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "generation %d of %d, archive %zu, Pareto-optimal %zu of %llu, %.1f s, "
                  "%.1f generations/s",
                  s.generation, s.maxgen, s.archive_size, s.optimal,
                  static_cast<unsigned long long>(s.front_size), s.elapsed_seconds, rate);
    return line;
}

progress_display::progress_display(bool quiet, int maxgen, std::uint64_t front_size)
    : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1), maxgen_(maxgen),
      front_size_(front_size), start_(std::chrono::steady_clock::now()), last_shown_(start_) {}

progress_snapshot progress_display::snapshot(const exchange_monitor &monitor) const {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    return {monitor.generation(),      maxgen_,     monitor.archive_size(),
            monitor.archive_optimal(), front_size_, elapsed.count()};
}

void progress_display::update(const exchange_monitor &monitor) {
    if (quiet_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < (terminal_ ? terminal_interval : plain_interval))
        return;
    last_shown_ = now;
    shown_ = true;
    const std::string line = progress_line(snapshot(monitor));
    if (terminal_)
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void progress_display::finish() {
    if (terminal_ && shown_)
        std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

} // namespace optrun
