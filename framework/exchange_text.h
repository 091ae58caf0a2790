// Text forms shared by every file the variator reads or writes: owned file
// handles, a token scanner with the semantics of formatted C input, and the
// number formats of the population files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct file_closer {
    void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Opens a file in text mode; empty when it cannot be opened.
file_ptr open_file(const std::string &path, const char *mode);

// What a reader that opens a file while it is rewritten may see.
enum class rewrite_view {
    settled, // nobody reads it meanwhile: old text may briefly show behind the new
    polled,  // read at any moment: the old text, nothing, or the new, never a mix
};

// Replaces a file's text; false when it cannot be opened. The text is written
// over the old one and the file then cut to length, instead of truncating it
// to nothing first: some file systems (ext4) flush a file to disk when it is
// truncated to zero and rewritten, which costs more than a whole generation's
// other work. `old_size` is the file's size when the caller has just read it;
// without it the file system is asked. A file gone since is written anew.
bool rewrite_file(const std::string &path, std::string_view text, rewrite_view view,
                  std::optional<std::uintmax_t> old_size = std::nullopt);

// How a reader knows that it has reached the end of a file.
enum class read_end {
    // Read again until the file reports its end: for files read once a run,
    // which must be complete.
    reported,
    // A read that brings less than asked ends it, as it does on a regular
    // file; for files polled every turn, whose readers already take an
    // incomplete text for one still being written.
    short_read,
};

// Reads a whole file into `text`; false when it cannot be opened.
bool read_text_file(const std::string &path, std::string &text, read_end end = read_end::reported);

enum class scan_result {
    ok,           // a value was read and consumed
    no_match,     // the next token is not of the asked kind; nothing consumed
    end_of_input, // only white space was left
    out_of_range, // an integer too large for 32 bits; consumed, value saturated
};

// Reads white-space separated tokens the way formatted C input does: a value
// that does not match is left in place, so the next read sees it again.
class token_scanner {
  public:
    explicit token_scanner(std::string_view text) : text_(text) {}

    scan_result read_int(int &value);
    scan_result read_double(double &value);
    scan_result read_word(std::string &word);

  private:
    bool skip_space(); // false at the end of the text
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Appends `value` as "%E" with a three-digit exponent, e.g. 3.000000E+000.
void append_scientific(std::string &out, double value);
