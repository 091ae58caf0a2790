// Folders, files and child processes for the benchmarks.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// A fresh folder below `parent`, removed with its contents at the end.
class scratch_folder {
  public:
    explicit scratch_folder(const std::string &parent);
    ~scratch_folder();
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

std::string read_text(const std::string &path);
// Written under another name and renamed, so a reader never sees half.
void write_text(const std::string &path, const std::string &text);

// Starts `argv` in `folder` with its output discarded.
pid_t start_program(const std::vector<std::string> &argv, const std::string &folder);
// The exit status, or -1 when it did not end normally.
int wait_program(pid_t pid);

} // namespace bench
