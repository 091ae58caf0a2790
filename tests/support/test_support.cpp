#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

temp_dir::temp_dir() : temp_dir(std::filesystem::temp_directory_path().string()) {}

temp_dir::temp_dir(const std::string &parent) {
    std::string pattern = (std::filesystem::path(parent) / "variator-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = std::filesystem::canonical(pattern).string();
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

working_dir::working_dir(const std::string &path)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

working_dir::~working_dir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &text) {
    // Written whole under another name and renamed, so that a polling reader
    // never sees half of it.
    std::string scratch = path + ".writing";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(scratch, path);
}

bool file_exists(const std::string &path) {
    return std::filesystem::exists(path);
}

bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

child_process::child_process(const std::vector<std::string> &argv, const std::string &dir,
                             const std::string &stdout_name, const std::string &stderr_name,
                             std::optional<unsigned long> file_size_limit)
    : stdout_path_(dir + "/" + stdout_name), stderr_path_(dir + "/" + stderr_name) {
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (file_size_limit) {
            rlimit limit{*file_size_limit, *file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
}

child_process::~child_process() {
    kill_now();
}

std::optional<int> child_process::wait_exit(std::chrono::milliseconds timeout) {
    if (status_ || pid_ < 0) {
        return status_;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) {
                status_ = WEXITSTATUS(status);
            }
            return status_;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool child_process::running() {
    if (pid_ < 0) {
        return false;
    }
    wait_exit(std::chrono::milliseconds(0));
    return pid_ >= 0;
}

void child_process::kill_now() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

void child_process::send(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

int run_to_end(const std::vector<std::string> &argv, const std::string &dir,
               std::chrono::milliseconds timeout) {
    child_process child(argv, dir);
    return child.wait_exit(timeout).value_or(-1);
}

} // namespace test_support
