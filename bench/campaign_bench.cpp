// Aggregate throughput of a local campaign: many small runs (nsga2,
// alpha = mu = lambda = 10, length 64) at once under `optrun campaign run`,
// reporting generations per second summed over all runs, the CPU time of
// the whole tree per generation, and the runner's own CPU time.
//
//   campaign_bench [--maxgen G] [--with-1000] [--runs N,N...] [--in PARENT]
//
// --in puts the campaign folder under PARENT (e.g. /dev/shm), since the file
// system sets much of the pace. Each figure is printed beside its ceiling:
// every generation holds one full poll sleep of the variator (it looks at
// the state file again only after it), so N runs make at most N / poll
// generations per second, however fast the machine.
#include "tests/support/test_support.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double seconds_of(const timeval &t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

// The runner's own user + system time, read while it is a zombie.
double own_cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

constexpr double variator_poll_seconds = 0.01;

void measure(int runs, int maxgen, const std::string &parent) {
    auto dir = parent.empty() ? test_support::temp_dir() : test_support::temp_dir(parent);
    std::ofstream(dir.file("bench.toml"))
        << "name = \"bench\"\nseeds = \"1-" << runs << "\"\n[defaults]\nselector = \"nsga2\"\n"
        << "alpha = 10\nmu = 10\nlambda = 10\nlength = 64\nmaxgen = " << maxgen << "\n";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string jobs = std::to_string(runs);
        const std::string file = dir.file("bench.toml");
        const std::string out = dir.file("c");
        execl(OPTRUN_BIN, OPTRUN_BIN, "campaign", "run", file.c_str(), "--dir", out.c_str(),
              "--jobs", jobs.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    siginfo_t info{};
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double runner_cpu = own_cpu_seconds(pid);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    long long generations = 0;
    for (const auto &entry : fs::directory_iterator(dir.file("c/runs"))) {
        auto summary = nlohmann::json::parse(
            test_support::read_file((entry.path() / "summary.json").string()), nullptr, false);
        if (!summary.is_discarded())
            generations += summary.value("generations", 0LL);
    }
    const double cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    const double rate = generations / wall;
    const double ceiling = runs / variator_poll_seconds;
    std::printf("%5d runs: %8.0f generations/s in total (%.2f of the ceiling %.0f), %6.0f us CPU "
                "per generation (runner alone %.2f us), %lld generations in %.1f s, exit %d\n",
                runs, rate, rate / ceiling, ceiling, 1e6 * cpu / generations,
                1e6 * runner_cpu / generations, generations, wall,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    int maxgen = 500;
    bool with_1000 = false;
    std::string parent;
    std::string runs_list;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--maxgen" && i + 1 < argc)
            maxgen = std::stoi(argv[++i]);
        else if (arg == "--with-1000")
            with_1000 = true;
        else if (arg == "--in" && i + 1 < argc)
            parent = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs_list = argv[++i];
    }
    std::vector<int> sizes = {100, 400};
    if (with_1000)
        sizes.push_back(1000);
    if (!runs_list.empty()) {
        sizes.clear();
        std::istringstream items(runs_list);
        for (std::string item; std::getline(items, item, ',');)
            sizes.push_back(std::stoi(item));
    }
    for (int runs : sizes)
        measure(runs, maxgen, parent);
}
