// What relaying an outside selector costs: the same variator and selector
// run (nsga2, alpha = mu = lambda = 10, length 64) three ways, each for G
// generations:
//   direct   the two programs alone in a folder, as by hand;
//   reports  `optrun run --selector nsga2`: our selector, observed through
//            its reports, nothing relayed;
//   relayed  `optrun run --selector-command "selector --algorithm nsga2"`:
//            an outside selector, every file and state passed by optrun.
// It prints the generations per second, the CPU time of the whole tree per
// generation, and optrun's own CPU time per generation (read while it is a
// zombie). Every generation holds a poll sleep of the variator, so the rate
// is at most 1 / poll.
//
// A relay that holds both hand-overs of a generation must wake twice per
// generation, so it also measures what one wake costs on this machine with
// nothing else done: two processes hand a turn back and forth through
// watched files (poll, take the event, write and close the other's file).
//
//   relay_bench [--maxgen G] [--poll SECONDS] [--in PARENT]
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double seconds_of(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// A process's own CPU time, read while it is a zombie: from the scheduler's
// nanoseconds when the system keeps them, else from user + system ticks.
double own_cpu_seconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    long long nanoseconds = 0;
    if (sched >> nanoseconds && nanoseconds > 0)
        return static_cast<double>(nanoseconds) / 1e9;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15)
            ticks += std::stoll(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t start(const std::vector<std::string> &argv, const std::string &dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const auto &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

struct ended {
    double tree_cpu = 0;
    double own_cpu = 0;
};

ended wait_for(pid_t pid) {
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    ended e;
    e.own_cpu = own_cpu_seconds(pid);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    e.tree_cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "relay_bench: a program failed (status %d)\n", status);
    return e;
}

void report(const char *how, int maxgen, double wall, const ended &e, bool own) {
    std::printf("%-8s %8.0f generations/s  tree %6.1f us/generation", how, maxgen / wall,
                e.tree_cpu / maxgen * 1e6);
    if (own)
        std::printf("  optrun %5.1f us/generation", e.own_cpu / maxgen * 1e6);
    std::printf("\n");
}

int watch_for_closes(const std::string &path) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, path.c_str(), IN_CLOSE_WRITE);
    return watch;
}

// One side of the turn-taking: waits for its own file to be written, then
// writes the other's; `turns` times.
void take_turns(int watch, const std::string &other, int turns, bool first) {
    auto hand_over = [&] {
        const int fd = open(other.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0 && pwrite(fd, "2", 1, 0) == 1)
            close(fd);
    };
    if (first)
        hand_over();
    char events[4096];
    for (int i = 0; i < turns; ++i) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0)
            break;
        while (read(watch, events, sizeof events) > 0) {
        }
        hand_over();
    }
}

// CPU time of one side per wake. Both watches are made before either side
// hands over, so no turn is lost.
double one_wake_seconds(const test_support::temp_dir &dir, int turns) {
    const std::string a = dir.file("turn_a"), b = dir.file("turn_b");
    for (const auto &path : {a, b})
        std::ofstream(path) << "0";
    const int watch_a = watch_for_closes(a), watch_b = watch_for_closes(b);
    const pid_t other = fork();
    if (other == 0) {
        take_turns(watch_b, a, turns, false);
        _exit(0);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    take_turns(watch_a, b, turns, true);
    getrusage(RUSAGE_SELF, &after);
    waitpid(other, nullptr, 0);
    close(watch_a);
    close(watch_b);
    const double cpu = seconds_of(after.ru_utime) + seconds_of(after.ru_stime) -
                       seconds_of(before.ru_utime) - seconds_of(before.ru_stime);
    return cpu / turns;
}

const std::string bin = BIN_DIR;

std::vector<std::string> optrun_run(const std::string &dir, int maxgen, const std::string &poll) {
    return {bin + "/optrun", "run",
            "--dir",         dir,
            "--length",      "64",
            "--alpha",       "10",
            "--mu",          "10",
            "--lambda",      "10",
            "--maxgen",      std::to_string(maxgen),
            "--poll",        poll,
            "--quiet"};
}

} // namespace

int main(int argc, char **argv) {
    int maxgen = 3000;
    std::string poll = "0.01";
    std::string parent;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--maxgen")
            maxgen = std::atoi(argv[i + 1]);
        else if (option == "--poll")
            poll = argv[i + 1];
        else if (option == "--in")
            parent = argv[i + 1];
    }
    auto dir = parent.empty() ? test_support::temp_dir() : test_support::temp_dir(parent);
    std::printf("nsga2, alpha = mu = lambda = 10, length 64, %d generations, poll %s s, in %s\n",
                maxgen, poll.c_str(), dir.path().c_str());

    // Direct: the run files optrun writes, then the two programs by hand.
    const std::string files = dir.file("files");
    auto setup = optrun_run(files, 1, poll);
    setup.insert(setup.end(), {"--selector", "nsga2"});
    wait_for(start(setup, dir.path()));
    const std::string direct = dir.file("direct");
    fs::create_directory(direct);
    fs::copy_file(files + "/run_cfg", direct + "/run_cfg");
    std::ifstream in(files + "/variator_parameters.txt");
    std::ofstream out(direct + "/variator_parameters.txt");
    for (std::string line; std::getline(in, line);)
        out << (line.rfind("maxgen ", 0) == 0 ? "maxgen " + std::to_string(maxgen) : line) << "\n";
    out.close();
    auto from = clock_type::now();
    const pid_t variator =
        start({bin + "/variator", "variator_parameters.txt", "run_", poll}, direct);
    const pid_t selector =
        start({bin + "/selector", "--algorithm", "nsga2", "--poll", poll, "run_"}, direct);
    ended both = wait_for(selector);
    const ended v = wait_for(variator);
    both.tree_cpu += v.tree_cpu;
    report("direct", maxgen, std::chrono::duration<double>(clock_type::now() - from).count(), both,
           false);

    auto reports = optrun_run(dir.file("reports"), maxgen, poll);
    reports.insert(reports.end(), {"--selector", "nsga2"});
    from = clock_type::now();
    const ended r = wait_for(start(reports, dir.path()));
    report("reports", maxgen, std::chrono::duration<double>(clock_type::now() - from).count(), r,
           true);

    auto relayed = optrun_run(dir.file("relayed"), maxgen, poll);
    relayed.insert(relayed.end(),
                   {"--selector-command", bin + "/selector --algorithm nsga2 --poll " + poll});
    from = clock_type::now();
    const ended l = wait_for(start(relayed, dir.path()));
    report("relayed", maxgen, std::chrono::duration<double>(clock_type::now() - from).count(), l,
           true);
    std::printf("one wake %6.1f us CPU (a turn handed through watched files, nothing else)\n",
                one_wake_seconds(dir, 20000) * 1e6);
    return 0;
}
