#include "optrun/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace optrun {

namespace {

// Frees the spawn attributes whatever happens.
struct spawn_setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    spawn_setup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~spawn_setup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    spawn_setup(const spawn_setup &) = delete;
    spawn_setup &operator=(const spawn_setup &) = delete;
};

void prepare(spawn_setup &setup, const std::string &dir, const std::string &log_path) {
    posix_spawn_file_actions_addopen(&setup.actions, 1, log_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
    // optrun catches these; the children must get the default behaviour back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &no_mask);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETSIGMASK);
}

} // namespace

child_process::child_process(std::string name, const std::vector<std::string> &argv,
                             const std::string &dir, const std::string &log_path)
    : name_(std::move(name)) {
    if (argv.empty())
        throw std::runtime_error("no command for " + name_);
    spawn_setup setup;
    prepare(setup, dir, log_path);
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    int error =
        posix_spawnp(&pid_, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + name_ + " (" + argv[0] +
                                 "): " + std::strerror(error));
    }
}

child_process::~child_process() {
    if (!ended())
        stop(std::chrono::milliseconds(500));
}

bool child_process::ended() {
    if (wait_status_ || pid_ < 0)
        return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        wait_status_ = status;
    return wait_status_.has_value();
}

bool child_process::wait_end(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void child_process::stop(std::chrono::milliseconds grace) {
    if (ended())
        return;
    // The whole group, so a selector started through a shell goes too.
    killpg(pid_, SIGTERM);
    if (wait_end(grace))
        return;
    killpg(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_)
        wait_status_ = status;
}

bool child_process::succeeded() const {
    return wait_status_ && WIFEXITED(*wait_status_) && WEXITSTATUS(*wait_status_) == 0;
}

std::string child_process::status_text() const {
    if (!wait_status_)
        return "still running";
    if (WIFEXITED(*wait_status_))
        return "exit status " + std::to_string(WEXITSTATUS(*wait_status_));
    if (WIFSIGNALED(*wait_status_))
        return "killed by signal " + std::to_string(WTERMSIG(*wait_status_)) + " (" +
               strsignal(WTERMSIG(*wait_status_)) + ")";
    return "ended abnormally";
}

} // namespace optrun
