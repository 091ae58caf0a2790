#include "posix/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace optrun {

namespace {

// Everything the child needs, made before fork: after it only plain system calls.
struct exec_plan {
    std::vector<std::string> argv;
    std::vector<char *> args;
    child_options options;
    pid_t parent = -1;
    int error_pipe = -1;
};

[[noreturn]] void fail_in_child(int error_pipe) {
    const int error = errno;
    [[maybe_unused]] ssize_t ignored = write(error_pipe, &error, sizeof error);
    _exit(127);
}

// Every descriptor from `first` on is closed at exec (or at once), so a child
// holds no lock, socket or file of optrun's that it was not handed.
void close_from(unsigned first, bool at_exec) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, at_exec ? CLOSE_RANGE_CLOEXEC : 0U) == 0)
        return;
#endif
    rlimit limit{};
    const long long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                               ? static_cast<long long>(limit.rlim_cur)
                               : 65536;
    for (long long fd = first; fd < std::min<long long>(last, 1 << 20); ++fd)
        at_exec ? fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) : close(static_cast<int>(fd));
}

// arg_start and arg_end of /proc/self/stat are fields 48 and 49, counted
// after the name's ")".
void overwrite_command_line(const char *name) {
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[2048];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return;
    text[got] = '\0';
    const char *at = std::strrchr(text, ')');
    unsigned long long start = 0, end = 0;
    for (int field = 2; at && field < 48; ++field)
        at = std::strchr(at + 1, ' ');
    if (!at || std::sscanf(at + 1, "%llu %llu", &start, &end) != 2 || end <= start)
        return;
    char *args = reinterpret_cast<char *>(static_cast<std::uintptr_t>(start));
    const std::size_t size = static_cast<std::size_t>(end - start);
    std::memset(args, 0, size);
    std::memcpy(args, name, std::min(size - 1, std::strlen(name)));
}

// The name `ps` shows: the command line's memory of this copy of optrun is
// overwritten, and the short name set, so the guard does not read as a second
// `optrun run`. The command line is written first: whoever sees the short
// name also sees the command line that goes with it.
void name_this_process(const char *name) {
    overwrite_command_line(name);
    prctl(PR_SET_NAME, name);
}

// A shell's children die neither with it nor with optrun. The guard is
// optrun's own child in the shell's group: when optrun ends, however it
// ends, the system signals the guard, which then ends the whole group; so
// does the group's own SIGTERM, optrun stopping it. It holds no descriptor
// at all, and keeps every signal blocked, as the fork left them, but the one
// it waits for.
[[noreturn]] void guard_group_of(pid_t leader, pid_t parent) {
    close_from(0, false);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The unreaped leader keeps its group; joined before the guard reads as one.
    if (setpgid(0, leader) != 0)
        _exit(1);
    name_this_process("selector-guard");
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGTERM);
    if (getppid() == parent) {
        int signal = 0;
        sigwait(&end, &signal);
    }
    killpg(0, SIGKILL);
    _exit(0);
}

std::string wait_status_text(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "ended abnormally";
}

void take_streams(const exec_plan &plan) {
    const auto &o = plan.options;
    if (o.log_path.empty() && o.log_fd < 0)
        return;
    int log = o.log_fd >= 0
                  ? o.log_fd
                  : open(o.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || input < 0 || dup2(input, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0)
        fail_in_child(plan.error_pipe);
}

void take_handed_fds(const exec_plan &plan) {
    for (const auto &handed : plan.options.handed) {
        // dup2 onto itself would keep close-on-exec set.
        if (handed.fd == handed.as) {
            if (fcntl(handed.as, F_SETFD, 0) < 0)
                fail_in_child(plan.error_pipe);
        } else if (dup2(handed.fd, handed.as) < 0) {
            fail_in_child(plan.error_pipe);
        }
    }
}

[[noreturn]] void become_child(const exec_plan &plan) {
    const auto &o = plan.options;
    if (o.death_signal != 0) {
        prctl(PR_SET_PDEATHSIG, o.death_signal);
        // If optrun is already gone, the signal would never come.
        if (getppid() != plan.parent)
            _exit(127);
    }
    if (o.own_group)
        setpgid(0, 0);
    // optrun catches these; the children must get the default behaviour back.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGXFSZ})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    take_streams(plan);
    close_from(3, true);
    take_handed_fds(plan);
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0)
        fail_in_child(plan.error_pipe);
    if (o.program.empty())
        execvp(plan.args[0], plan.args.data());
    else
        execv(o.program.c_str(), plan.args.data());
    fail_in_child(plan.error_pipe);
}

// Two handed descriptors must not land on each other's number.
void check_handed(const std::string &name, const std::vector<handed_fd> &handed) {
    for (const auto &a : handed)
        for (const auto &b : handed)
            if (&a != &b && (a.as == b.as || (a.as == b.fd && a.fd != b.fd)))
                throw start_failure("cannot start " + name + ": descriptors handed over collide",
                                    EINVAL);
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

long long process_cpu_ticks(const std::string &stat_text) {
    // Fields after the name, which may hold spaces: state is field 3, utime 14, stime 15.
    auto close = stat_text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat_text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::stoll(field);
        if (number == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

// A process may end while it is read; that reads as nothing.
std::string proc_stat_text(const std::filesystem::path &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

long long process_group_of(const std::string &stat_text) {
    auto close = stat_text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat_text.substr(close + 2));
    std::string state;
    long long parent = 0, group = -1;
    fields >> state >> parent >> group;
    return group;
}

// Calls `visit` with the pid and the stat line of every process in /proc.
template <typename visitor> void for_each_process(visitor &&visit) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        visit(static_cast<pid_t>(std::stol(name)), proc_stat_text(entry.path() / "stat"));
    }
}

// Children of this process, from /proc (ppid is field 4).
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    const std::string self = std::to_string(getpid());
    for_each_process([&](pid_t pid, const std::string &text) {
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return;
        std::istringstream fields(text.substr(close + 2));
        std::string state, parent;
        if (fields >> state >> parent && parent == self)
            children.push_back(pid);
    });
    return children;
}

} // namespace

void adopt_orphans() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void end_adopted_orphans() {
    // Each round's dead hand their own children over to optrun; a few rounds
    // end any family short of one that forks faster than it is killed.
    for (int round = 0; round < 100; ++round) {
        const auto children = own_children();
        if (children.empty())
            return;
        for (pid_t child : children)
            kill(child, SIGKILL);
        for (pid_t child : children)
            waitpid(child, nullptr, 0);
    }
}

child_process::child_process(std::string name, const std::vector<std::string> &argv,
                             const child_options &options)
    : name_(std::move(name)), own_group_(options.own_group) {
    if (argv.empty())
        throw start_failure("no command for " + name_, EINVAL);
    check_handed(name_, options.handed);
    exec_plan plan;
    plan.argv = argv;
    for (auto &arg : plan.argv)
        plan.args.push_back(arg.data());
    plan.args.push_back(nullptr);
    plan.options = options;
    plan.parent = getpid();
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0)
        throw start_failure("cannot start " + name_ + ": " + std::strerror(errno), errno);
    plan.error_pipe = error_pipe[1];
    pid_ = fork();
    if (pid_ == 0)
        become_child(plan);
    const int fork_error = errno;
    close(error_pipe[1]);
    if (pid_ < 0) {
        close(error_pipe[0]);
        throw start_failure("cannot start " + name_ + ": " + std::strerror(fork_error), fork_error);
    }
    // Also set here, so the group exists before the parent signals it.
    if (own_group_)
        setpgid(pid_, pid_);
    if (own_group_ && options.guard_group) {
        try {
            start_guard();
        } catch (...) {
            close(error_pipe[0]);
            throw;
        }
    }
    int error = 0;
    ssize_t got = 0;
    do
        got = read(error_pipe[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(error_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        waitpid(pid_, &status, 0);
        reap_guard();
        pid_ = -1;
        throw start_failure("cannot start " + name_ + " (" + argv[0] + "): " + std::strerror(error),
                            error);
    }
    pidfd_.reset(open_pidfd(pid_));
    if (pidfd_.valid())
        fcntl(pidfd_.get(), F_SETFD, FD_CLOEXEC);
}

// Forked with every signal blocked, so that no handler of optrun's runs in
// the guard before it has let go of optrun's descriptors.
void child_process::start_guard() {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t parent = getpid();
    guard_pid_ = fork();
    if (guard_pid_ == 0)
        guard_group_of(pid_, parent);
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (guard_pid_ < 0) {
        killpg(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw start_failure("cannot start the guard of " + name_ + ": " + std::strerror(fork_error),
                            fork_error);
    }
    // Also joined here, so the guard is in the group once this returns.
    setpgid(guard_pid_, pid_);
    guard_pidfd_.reset(open_pidfd(guard_pid_));
    if (guard_pidfd_.valid())
        fcntl(guard_pidfd_.get(), F_SETFD, FD_CLOEXEC);
}

// An unreaped child's number is not reused, so the kill reaches the guard
// even if it never joined the group.
void child_process::reap_guard() {
    if (guard_pid_ <= 0 || guard_status_)
        return;
    kill(guard_pid_, SIGKILL);
    int status = 0;
    guard_status_ = waitpid(guard_pid_, &status, 0) == guard_pid_ ? status : 0;
}

std::optional<std::string> child_process::stop_if_unguarded() {
    if (guard_pid_ <= 0 || wait_status_)
        return std::nullopt;
    if (!guard_status_) {
        if (guard_pidfd_.valid() && !guard_end_ready_)
            return std::nullopt;
        int status = 0;
        if (waitpid(guard_pid_, &status, WNOHANG) != guard_pid_)
            return std::nullopt;
        guard_status_ = status;
    }
    stop();
    return "lost its guard (" + wait_status_text(*guard_status_) +
           "), so nothing would end its programs if optrun were killed";
}

child_process::~child_process() {
    if (!ended())
        stop(std::chrono::milliseconds(500));
}

bool child_process::ended() {
    if (wait_status_ || pid_ < 0)
        return true;
    if (pidfd_.valid() && !end_fd_ready_)
        return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_)
        return false;
    // What is left of its group (a shell's children) goes with it; the
    // unreaped leader keeps the group's number from being reused meanwhile.
    if (own_group_)
        killpg(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_)
        wait_status_ = status;
    reap_guard();
    return true;
}

bool child_process::wait_end(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (pidfd_.valid()) {
            pollfd end{pidfd_.get(), POLLIN, 0};
            if (poll(&end, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) > 0)
                end_fd_ready_ = true;
        } else {
            usleep(2000);
        }
    }
    return true;
}

void child_process::stop(std::chrono::milliseconds grace) {
    if (ended())
        return;
    signal_all(SIGTERM);
    if (wait_end(grace))
        return;
    signal_all(SIGKILL);
    while (!wait_end(std::chrono::milliseconds(1000))) {
    }
}

// The whole group, so a selector started through a shell goes too.
void child_process::signal_all(int signal) {
    if (own_group_)
        killpg(pid_, signal);
    else
        kill(pid_, signal);
}

void child_process::send(int signal) {
    if (!wait_status_ && pid_ > 0)
        kill(pid_, signal);
}

bool child_process::succeeded() const {
    return wait_status_ && WIFEXITED(*wait_status_) && WEXITSTATUS(*wait_status_) == 0;
}

std::string child_process::status_text() const {
    if (!wait_status_)
        return "still running";
    return wait_status_text(*wait_status_);
}

long long child_process::group_cpu_ticks() const {
    if (pid_ <= 0)
        return 0;
    long long ticks = 0;
    for_each_process([&](pid_t, const std::string &text) {
        if (!text.empty() && process_group_of(text) == pid_)
            ticks += process_cpu_ticks(text);
    });
    return ticks;
}

} // namespace optrun
