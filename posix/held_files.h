// Files read and written over and over, held open in between so that each
// read or write is one call instead of an open, a read or write and a close
// (and no page of the file is freed and taken again by a truncation).
//
// A held descriptor is right only while the file's name still refers to it.
// A watch on each held file, on a descriptor of its own that no one waits
// on, tells when the name may have moved to another file: renamed over,
// removed or moved away. refresh() takes those events, and a file so marked
// is opened by name again at its next use. Without inotify, or for a file
// the system refuses to watch, every use opens by name, as before.
//
// Every open is relative to the folder given, never through a link, and
// never blocks: a link, FIFO or folder planted at a name is refused, and
// refused() says which it was.
#pragma once

#include "posix/unique_fd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace optrun {

// What every write of a file changes: which file its name refers to, and
// when it was last modified.
struct file_stamp {
    unsigned long long inode = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    bool operator==(const file_stamp &) const = default;
};

class held_files {
  public:
    using id = std::size_t;

    // Names relative to the working folder (or absolute paths).
    held_files();
    // Names relative to `folder`, opened here once. Throws
    // std::runtime_error naming it when it cannot be opened.
    explicit held_files(const std::string &folder);
    ~held_files();
    held_files(const held_files &) = delete;
    held_files &operator=(const held_files &) = delete;

    id add(std::string name);
    const std::string &path(id file) const { return files_[file].path; }
    // Why the last use of `file` failed when something other than a regular
    // file is at its name ("is a symbolic link", "is not a regular file"),
    // else empty.
    const std::string &refused(id file) const { return files_[file].refused; }

    // Takes the events queued so far. Call it after reading a state and
    // before reading the files that state announces: their writer replaced
    // them before it wrote the state, so the events are queued by then.
    void refresh();

    // Opened by name at its next use.
    void forget(id file) { let_go(files_[file]); }

    // The whole file, or nothing when it cannot be opened.
    std::optional<std::string> read(id file);
    // The stamp of the regular file at that name, so that a rewrite of the
    // same text shows without events; nothing when there is none.
    std::optional<file_stamp> stamp(id file) const;

    // Data files, read by the other program only after the state that
    // announces them: the new text over the old, then cut to its length.
    bool write(id file, std::string_view text);
    // State files, read at any moment: a reader sees the old text, the new
    // one or, while the length changes, an empty file; never a mixture.
    bool write_state(id file, std::string_view text);
    // The same, written by name and closed, so that a program that waits
    // for the close of this file wakes.
    bool write_state_and_close(id file, std::string_view text);

  private:
    struct held {
        std::string name;
        std::string path;
        std::string refused;
        unique_fd fd;
        int wd = -1;
        bool writable = false;
    };
    bool hold(held &f, bool create);
    void let_go(held &f);
    int open_file(held &f, int flags);

    std::vector<held> files_;
    unique_fd folder_fd_;
    std::string folder_;
    unique_fd identity_fd_;
    // Kept between reads, so a read allocates only its text.
    std::string buffer_;
};

} // namespace optrun
