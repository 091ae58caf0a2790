// An exchange file known by its name. While the state watch vouches that
// the name still refers to the same file, a descriptor is kept open, so a
// turn reads it without opening it again; otherwise a read goes by the name,
// as a reader without inotify must. Writes always go by the name and end
// with a close: onlookers count the close-after-write events.
#pragma once

#include <string>

namespace selector {

class followed_file {
  public:
    explicit followed_file(std::string path) : path_(std::move(path)) {}
    ~followed_file() { release(); }
    followed_file(const followed_file &) = delete;
    followed_file &operator=(const followed_file &) = delete;

    const std::string &path() const { return path_; }

    // Opens the file to keep it; called by the watch once the name is
    // watched, so a later replacement of the file is noticed.
    void hold();
    void release();
    bool held() const { return fd_ >= 0; }

    // The whole text; `opened` says whether the file exists.
    std::string read(bool &opened) const;

    // Writes `text` over the start of the file, creating it when missing,
    // and cuts it to that length.
    bool overwrite(const std::string &text) const;

    // The same for a file that exists and is not longer than `text`, so
    // that a reader at any moment sees a start of the new text and never
    // an older tail; false, having written nothing, otherwise.
    bool overwrite_growing(const std::string &text) const;

    // Writes the one byte over a file of exactly one byte; false when the
    // file is missing or of another length.
    bool overwrite_single_byte(char byte) const;

  private:
    std::string path_;
    int fd_ = -1;
};

} // namespace selector
