// A child program, and the one way the tools start one. It gets its own
// process group, so a Ctrl-C at the terminal reaches only optrun, which then
// ends the run in order instead of both programs dying half-way; it is
// signalled by the system when optrun ends, however optrun ends, so no program
// outlives its parent; a failure to start it is reported through a pipe, with
// the system's reason, before the constructor returns; and it holds no
// descriptor of optrun's but its standard streams and those handed to it.
#pragma once

#include "posix/unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace optrun {

// A descriptor of optrun's handed to the child under the number `as`.
struct handed_fd {
    int fd = -1;
    int as = -1;
};

struct child_options {
    // The folder it starts in ("" for optrun's own).
    std::string dir;
    // Standard output and error are appended to it, standard input is
    // /dev/null; "" leaves all three optrun's.
    std::string log_path;
    // An open descriptor used as log_path would be, for a log the caller
    // opened itself (without following a link); -1 for none.
    int log_fd = -1;
    // What is executed, when not argv[0] searched in PATH: "/proc/self/exe"
    // starts optrun itself whatever argv[0] says.
    std::string program;
    std::vector<handed_fd> handed;
    // Sent to the child when optrun ends (0: none).
    int death_signal = SIGKILL;
    // False keeps it in optrun's group, for a program the user may interrupt with optrun.
    bool own_group = true;
    // For a shell, whose own children do not die with optrun: a small guard
    // process of optrun's, joined to the shell's group, ends the group when
    // optrun ends, however optrun ends. Needs own_group.
    bool guard_group = false;
};

// The child could not be started; `error` is the system's errno.
struct start_failure : std::runtime_error {
    start_failure(const std::string &what, int error) : std::runtime_error(what), error(error) {}
    int error;
};

class child_process {
  public:
    // Throws start_failure, also when the program cannot be executed.
    child_process(std::string name, const std::vector<std::string> &argv,
                  const child_options &options);
    ~child_process();
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;

    const std::string &name() const { return name_; }
    pid_t pid() const { return pid_; }
    // Readable once the process has ended (-1 on systems without pidfds).
    int end_fd() const { return pidfd_.get(); }
    // True once the process has ended and been reaped. With a pidfd, the
    // system is asked only after note_end_fd_ready() (or a wait here).
    bool ended();
    void note_end_fd_ready() { end_fd_ready_ = true; }
    // Waits up to `timeout` for the end; true when it ended.
    bool wait_end(std::chrono::milliseconds timeout);
    // SIGTERM to the whole group, then SIGKILL after `grace`; always reaps.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // To the process alone, while it has not been reaped.
    void send(int signal);
    bool succeeded() const;
    // As waitpid gave it, once ended.
    std::optional<int> wait_status() const { return wait_status_; }
    // "exit status 3", "killed by signal 9"; only meaningful once ended.
    std::string status_text() const;
    // User plus system time of every process of its group, in clock ticks.
    long long group_cpu_ticks() const;

    // Readable once the guard has ended (-1 without a guard or pidfds, and
    // once its end was noted, so that a wait does not wake for it again).
    int guard_end_fd() const { return guard_status_ || guard_end_ready_ ? -1 : guard_pidfd_.get(); }
    void note_guard_end_fd_ready() { guard_end_ready_ = true; }
    // When the guard ended while the process runs, its group would outlive a
    // killed optrun: the process and its group are stopped, and why is said.
    std::optional<std::string> stop_if_unguarded();

  private:
    void signal_all(int signal);
    void start_guard();
    void reap_guard();

    std::string name_;
    pid_t pid_ = -1;
    unique_fd pidfd_;
    bool own_group_ = true;
    bool end_fd_ready_ = false;
    std::optional<int> wait_status_;
    pid_t guard_pid_ = -1;
    unique_fd guard_pidfd_;
    bool guard_end_ready_ = false;
    std::optional<int> guard_status_;
};

// Makes optrun the reaper of its descendants' orphans: a selector's child
// that leaves its group (setsid or not) becomes optrun's child when its
// parent ends, instead of init's, so that the run can end it.
void adopt_orphans();

// Ends and reaps every child optrun still has, and theirs as they become
// optrun's; for the end of a run, once its own programs are reaped.
void end_adopted_orphans();

} // namespace optrun
