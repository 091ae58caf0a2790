#include "selector/followed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selector {

namespace {

// One read answers for the whole file as long as it comes back short, which
// saves the read that would only report the end.
std::string read_from_start(int fd) {
    std::string text(4096, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n =
            ::pread(fd, text.data() + filled, text.size() - filled, static_cast<off_t>(filled));
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
        if (filled < text.size()) {
            break;
        }
        text.resize(text.size() * 2);
    }
    text.resize(filled);
    return text;
}

bool write_from_start(int fd, const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

bool single_byte_over_single_byte(int fd, char byte) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_size == 1 && ::pwrite(fd, &byte, 1, 0) == 1;
}

} // namespace

void followed_file::hold() {
    release();
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

void followed_file::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string followed_file::read(bool &opened) const {
    opened = true;
    if (fd_ >= 0) {
        return read_from_start(fd_);
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    opened = fd >= 0;
    if (!opened) {
        return {};
    }
    std::string text = read_from_start(fd);
    ::close(fd);
    return text;
}

bool followed_file::overwrite(const std::string &text) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const bool ok = write_from_start(fd, text);
    return ::close(fd) == 0 && ok;
}

bool followed_file::overwrite_single_byte(char byte) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = single_byte_over_single_byte(fd, byte);
    return ::close(fd) == 0 && ok;
}

} // namespace selector
