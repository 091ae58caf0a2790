#include "posix/log_tail.h"

#include "posix/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <sstream>

namespace optrun {

namespace {

// Enough for the last lines of any log; a log of gigabytes is not read whole.
constexpr off_t tail_bytes = 64 * 1024;

} // namespace

// The program whose log it is may have put a FIFO, a link or a folder in
// its place: opened without blocking or following, and read only if regular.
void print_log_tail(std::ostream &out, const std::string &path, std::size_t lines) {
    const unique_fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() && errno == ELOOP) {
        out << path << " is a symbolic link, not a log; not read\n";
        return;
    }
    if (!fd.valid() || fstat(fd.get(), &info) != 0)
        return;
    if (!S_ISREG(info.st_mode)) {
        out << path << " is not a regular file, not a log; not read\n";
        return;
    }
    const off_t from = info.st_size > tail_bytes ? info.st_size - tail_bytes : 0;
    std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
    const ssize_t got = pread(fd.get(), text.data(), text.size(), from);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // Read from the middle of a long log, the first line is cut: it is left out.
    if (from > 0)
        text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    std::istringstream in(text);
    std::deque<std::string> tail;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        tail.push_back(line);
        if (tail.size() > lines)
            tail.pop_front();
    }
    if (tail.empty())
        return;
    out << "last lines of " << path << ":\n";
    for (const auto &line : tail)
        out << "  " << line << "\n";
}

} // namespace optrun
