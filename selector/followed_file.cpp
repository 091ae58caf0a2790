#include "selector/followed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace selector {

namespace {

// One read answers for the whole file as long as it comes back short, which
// saves the read that would only report the end. The buffer is kept from
// read to read: a fresh one of this size each time makes malloc sweep up
// every small block freed meanwhile, which cost more than the reading.
std::string read_from_start(int fd) {
    static std::string buffer(4096, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n =
            ::pread(fd, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(filled));
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
        if (filled < buffer.size()) {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.substr(0, filled);
}

// Cuts the file only when the text is shorter than what was there, since a
// cut to the same length still counts as a change of the file.
bool write_from_start(int fd, const std::string &text, off_t old_size) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return old_size <= static_cast<off_t>(text.size()) ||
           ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

off_t size_of(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? status.st_size : -1;
}

bool single_byte_over_single_byte(int fd, char byte) {
    return size_of(fd) == 1 && ::pwrite(fd, &byte, 1, 0) == 1;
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
    const off_t old_size = size_of(fd);
    const bool ok = old_size >= 0 && write_from_start(fd, text, old_size);
    return ::close(fd) == 0 && ok;
}

bool followed_file::overwrite_growing(const std::string &text) const {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const off_t old_size = size_of(fd);
    std::string old_text(static_cast<std::size_t>(std::max<off_t>(old_size, 0)), '\0');
    const bool grows = old_size >= 0 && old_size <= static_cast<off_t>(text.size()) &&
                       ::pread(fd, old_text.data(), old_text.size(), 0) == old_size;
    const bool ok = grows && write_from_start(fd, text, old_size);
    // A write that failed half-way (a full disk) leaves the file as it was.
    if (grows && !ok) {
        write_from_start(fd, old_text, static_cast<off_t>(text.size()));
    }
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
