// Running the real binaries from the tests: every child has a deadline and is
// killed and reaped when a test fails, so no test can hang or leak a process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace optrun_test {

// A fresh folder (mkdtemp), removed with its contents at the end.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string read_whole(const std::string &path);
void write_whole(const std::string &path, const std::string &text);

struct finished {
    // Exit status, or -1 when the deadline passed or a signal ended it.
    int status = -1;
    std::string out;
    std::string err;
};

// A program started in `dir`, its output sent to files there.
class started_program {
  public:
    started_program(const std::vector<std::string> &argv, const std::string &dir);
    ~started_program();
    started_program(const started_program &) = delete;
    started_program &operator=(const started_program &) = delete;

    void send(int signal);
    finished wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));

  private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
};

finished run_program(const std::vector<std::string> &argv, const std::string &dir,
                     std::chrono::milliseconds deadline = std::chrono::seconds(60));

// Polls until `path` exists.
bool wait_for_file(const std::string &path, std::chrono::milliseconds deadline);

// Processes whose working folder is `dir`, such as children left running.
std::vector<pid_t> processes_in(const std::string &dir);

} // namespace optrun_test
