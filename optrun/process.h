// A child program started in the run folder. It gets its own process group,
// so a Ctrl-C at the terminal reaches only optrun, which then ends the run
// in order instead of both programs dying half-way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace optrun {

class child_process {
  public:
    // Starts argv[0] (searched in PATH when it has no slash) in `dir`, with
    // standard output and error appended to `log_path`. Throws std::runtime_error.
    child_process(std::string name, const std::vector<std::string> &argv, const std::string &dir,
                  const std::string &log_path);
    ~child_process();
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;

    const std::string &name() const { return name_; }
    // True once the process has ended and been reaped.
    bool ended();
    // Waits up to `timeout` for the end; true when it ended.
    bool wait_end(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after `grace`; always reaps.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    bool succeeded() const;
    // "exit status 3", "killed by signal 9"; only meaningful once ended.
    std::string status_text() const;

  private:
    std::string name_;
    pid_t pid_ = -1;
    std::optional<int> wait_status_;
};

} // namespace optrun
