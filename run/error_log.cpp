#include "run/error_log.h"

#include "run/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

namespace optrun {

namespace {

std::string last_line(const std::string &text) {
    const auto end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    const auto break_before = text.rfind('\n', end);
    const auto from = break_before == std::string::npos ? 0 : break_before + 1;
    return text.substr(from, end + 1 - from);
}

std::string message_of(const std::string &line) {
    const auto at = line.find(" at line ");
    if (at == std::string::npos)
        return line;
    const auto colon = line.find(": ", at);
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

} // namespace

std::string last_logged_message(const folder_handle &run_folder) {
    try {
        return message_of(last_line(run_folder.read_file(error_log_name).value_or("")));
    } catch (const std::exception &) {
        return "";
    }
}

std::optional<hang_probe::log_entry> last_log_entry(const folder_handle &run_folder) {
    struct stat log_stat {};
    if (fstatat(run_folder.fd(), error_log_name, &log_stat, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(log_stat.st_mode))
        return std::nullopt;
    using namespace std::chrono;
    const auto written = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(log_stat.st_mtim.tv_sec) + nanoseconds(log_stat.st_mtim.tv_nsec)));
    const auto written_steady =
        steady_clock::now() - duration_cast<steady_clock::duration>(system_clock::now() - written);
    return hang_probe::log_entry{written_steady, last_logged_message(run_folder)};
}

} // namespace optrun
