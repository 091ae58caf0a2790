// The progress line on a real pseudo-terminal of a given width: every redraw
// must fit, or the terminal wraps it and each redraw leaves a line behind.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

using test_support::temp_dir;

struct terminal_run {
    int status = -1;
    std::string screen; // everything written to the terminal
};

// Runs argv in `dir` with standard error (and input) on a terminal of
// `columns` columns; standard output goes to a file, as the summary would.
terminal_run run_on_terminal(const std::vector<std::string> &argv, const std::string &dir,
                             unsigned short columns) {
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const std::string out = dir + "/terminal_stdout.txt";
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    terminal_run run;
    if (pid < 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) // EIO once the program has ended and closed the terminal
            break;
        run.screen.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The text of each redraw: what follows a carriage return and the erase-line code.
std::vector<std::string> redraws(const std::string &screen) {
    std::vector<std::string> shown;
    const std::string erase = "\r\033[K";
    for (auto at = screen.find(erase); at != std::string::npos; at = screen.find(erase, at + 1)) {
        const std::size_t from = at + erase.size();
        const std::size_t end = screen.find_first_of("\r\n", from);
        shown.push_back(screen.substr(from, end == std::string::npos ? end : end - from));
    }
    return shown;
}

TEST(progress_on_a_terminal, every_redraw_fits_a_narrow_terminal) {
    temp_dir dir;
    for (unsigned short columns : {50, 30}) {
        const std::string run_dir = dir.file("run" + std::to_string(columns));
        auto run = run_on_terminal({OPTRUN_BIN, "run", "--dir", run_dir, "--length", "8", "--alpha",
                                    "4", "--mu", "4", "--lambda", "4", "--maxgen", "150",
                                    "--selector-command", STUB_SELECTOR_BIN},
                                   dir.path(), columns);
        ASSERT_EQ(run.status, 0) << run.screen;
        const auto shown = redraws(run.screen);
        std::size_t lines = 0;
        for (const auto &line : shown) {
            EXPECT_LT(line.size(), columns) << line;
            lines += line.empty() ? 0 : 1;
        }
        EXPECT_GE(lines, 2u) << run.screen;
    }
}

} // namespace
