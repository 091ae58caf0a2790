#include "posix/held_files.h"

#include "posix/inotify_events.h"
#include "posix/write_all.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace optrun {

namespace {

// What can make a name refer to another file, seen from the file held: it
// was renamed over or removed (its link count falls), or moved away.
// The watch is on the name itself: a link put there is watched as the link.
constexpr std::uint32_t identity_events =
    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

// The length changes only through an empty file, so a reader never sees
// one state's digits beside another's.
bool write_state_to(int fd, std::string_view text) {
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if (static_cast<std::size_t>(now.st_size) != text.size() && ftruncate(fd, 0) != 0)
        return false;
    return write_all(fd, text);
}

} // namespace

held_files::held_files() : identity_fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

held_files::~held_files() {
    for (held &f : files_)
        let_go(f);
}

held_files::held_files(const std::string &folder)
    : folder_fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), folder_(folder),
      identity_fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!folder_fd_.valid())
        throw std::runtime_error("cannot open the folder " + folder + " (" + std::strerror(errno) +
                                 ")");
}

held_files::id held_files::add(std::string name) {
    held file;
    file.path = folder_.empty() ? name : folder_ + "/" + name;
    file.name = std::move(name);
    files_.push_back(std::move(file));
    return files_.size() - 1;
}

// Never through a link and never waiting on a FIFO; anything but a regular
// file is closed again and said in `refused`, with errno EINVAL.
int held_files::open_file(held &f, int flags) {
    f.refused.clear();
    const int folder = folder_fd_.valid() ? folder_fd_.get() : AT_FDCWD;
    const int fd =
        openat(folder, f.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ELOOP)
        f.refused = "is a symbolic link";
    if (fd < 0 && errno == EISDIR)
        f.refused = "is not a regular file";
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        f.refused = "is not a regular file";
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Watched by name before it is opened: a replacement in between then shows
// as an event on the file held.
bool held_files::hold(held &f, bool create) {
    if (f.fd.valid() && (f.writable || !create))
        return true;
    let_go(f);
    if (identity_fd_.valid()) {
        f.wd = inotify_add_watch(identity_fd_.get(), f.path.c_str(), identity_events);
        if (f.wd < 0 && errno == ENOENT && create) {
            const int made = open_file(f, O_WRONLY | O_CREAT);
            if (made < 0)
                return false;
            close(made);
            f.wd = inotify_add_watch(identity_fd_.get(), f.path.c_str(), identity_events);
        }
    }
    f.fd.reset(open_file(f, O_RDWR | (create ? O_CREAT : 0)));
    f.writable = f.fd.valid();
    if (!f.fd.valid() && errno == EACCES && !create)
        f.fd.reset(open_file(f, O_RDONLY));
    if (!f.fd.valid()) {
        const int error = errno;
        let_go(f);
        errno = error;
        return false;
    }
    return true;
}

void held_files::let_go(held &f) {
    const int error = errno;
    f.fd.reset();
    if (f.wd >= 0)
        inotify_rm_watch(identity_fd_.get(), f.wd);
    f.wd = -1;
    errno = error;
}

void held_files::refresh() {
    if (!identity_fd_.valid())
        return;
    take_inotify_events(identity_fd_.get(), [&](const inotify_event &e) {
        for (held &f : files_)
            if ((e.mask & IN_Q_OVERFLOW) || (f.wd >= 0 && f.wd == e.wd)) {
                if (e.mask & IN_IGNORED)
                    f.wd = -1; // the kernel has dropped the watch already
                let_go(f);
            }
    });
}

std::optional<file_stamp> held_files::stamp(id file) const {
    struct stat info {};
    const int at = folder_fd_.valid() ? folder_fd_.get() : AT_FDCWD;
    if (fstatat(at, files_[file].name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return std::nullopt;
    return file_stamp{info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

std::optional<std::string> held_files::read(id file) {
    held &f = files_[file];
    if (!hold(f, false))
        return std::nullopt;
    if (buffer_.size() < 4096)
        buffer_.resize(4096);
    std::size_t at = 0;
    for (;;) {
        const ssize_t got =
            pread(f.fd.get(), buffer_.data() + at, buffer_.size() - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            let_go(f);
            return std::nullopt;
        }
        at += static_cast<std::size_t>(got);
        // Short of the buffer: the end of the file.
        if (at < buffer_.size())
            break;
        buffer_.resize(2 * buffer_.size());
    }
    if (f.wd < 0)
        let_go(f);
    return buffer_.substr(0, at);
}

bool held_files::write(id file, std::string_view text) {
    held &f = files_[file];
    if (!hold(f, true))
        return false;
    struct stat now {};
    bool whole = write_all(f.fd.get(), text) && fstat(f.fd.get(), &now) == 0;
    if (whole && static_cast<std::size_t>(now.st_size) > text.size())
        whole = ftruncate(f.fd.get(), static_cast<off_t>(text.size())) == 0;
    if (!whole || f.wd < 0)
        let_go(f);
    return whole;
}

bool held_files::write_state(id file, std::string_view text) {
    held &f = files_[file];
    if (!hold(f, true))
        return false;
    const bool whole = write_state_to(f.fd.get(), text);
    if (!whole || f.wd < 0)
        let_go(f);
    return whole;
}

bool held_files::write_state_and_close(id file, std::string_view text) {
    const int fd = open_file(files_[file], O_WRONLY | O_CREAT);
    if (fd < 0)
        return false;
    bool whole = write_state_to(fd, text);
    const int error = errno;
    if (close(fd) != 0 && whole)
        return false;
    errno = error;
    return whole;
}

} // namespace optrun
