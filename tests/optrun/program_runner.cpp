#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace optrun_test {

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "optrun_test_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern).string();
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_whole(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_whole(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::trunc) << text;
}

started_program::started_program(const std::vector<std::string> &argv, const std::string &dir)
    : out_path_(dir + "/test_stdout.txt"), err_path_(dir + "/test_stderr.txt") {
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char *> args;
        for (const auto &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
}

started_program::~started_program() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void started_program::send(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

finished started_program::wait(std::chrono::milliseconds deadline) {
    finished result;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (status != -1 && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = read_whole(out_path_);
    result.err = read_whole(err_path_);
    return result;
}

finished run_program(const std::vector<std::string> &argv, const std::string &dir,
                     std::chrono::milliseconds deadline) {
    return started_program(argv, dir).wait(deadline);
}

bool wait_for_file(const std::string &path, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<pid_t> processes_in(const std::string &dir) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code link_error;
        auto cwd = fs::read_symlink(entry.path() / "cwd", link_error);
        if (!link_error && cwd.string().rfind(dir, 0) == 0)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

} // namespace optrun_test
