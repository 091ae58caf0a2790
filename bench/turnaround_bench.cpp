// One whole nsga2 turnaround of the real selector program at large sizes:
// reading a var file of lambda offspring, sorting archive and offspring,
// writing the arc and sel files and the state. The benchmark plays the
// variator: it writes the files as the variator would and times the span
// from its state 3 to the selector's state 2.
#include "tests/support/test_support.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "large_sizes.h"

namespace {

using test_support::read_file;
using test_support::write_file;

constexpr std::chrono::minutes program_deadline{5};

// Values 0 to 500 as the variator writes them ("%E "), so that parsing
// costs what it costs in a run at length 1000.
std::string population_file(const std::vector<int> &ids, int dim, std::uint32_t &seed) {
    std::string text = std::to_string(ids.size() * static_cast<std::size_t>(dim + 1)) + "\n";
    char value[32];
    for (int id : ids) {
        text += std::to_string(id) + ' ';
        for (int i = 0; i < dim; ++i) {
            seed = seed * 1664525u + 1013904223u;
            std::snprintf(value, sizeof value, "%E ", static_cast<double>((seed >> 8) % 501));
            text += value;
        }
        text += '\n';
    }
    return text + "END";
}

// The identities the variator gives new offspring: the smallest ones the
// archive does not hold.
std::vector<int> free_identities(const std::string &arc_file, std::size_t wanted) {
    std::istringstream tokens(arc_file);
    std::size_t count = 0;
    tokens >> count;
    std::vector<bool> taken(count + wanted, false);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t id = 0;
        tokens >> id;
        if (id < taken.size()) {
            taken[id] = true;
        }
    }
    std::vector<int> ids;
    for (std::size_t id = 0; ids.size() < wanted; ++id) {
        if (!taken[id]) {
            ids.push_back(static_cast<int>(id));
        }
    }
    return ids;
}

// The selector's state file is renamed into place, so every reading sees a
// whole number; a short nap keeps the spinning off the selector's core.
void wait_for_state(const test_support::temp_dir &folder, const std::string &state) {
    while (read_file(folder.file("run_sta")) != state) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The selector's peak resident memory so far, in MB (VmHWM in /proc).
double peak_memory_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// The selector's processor time so far (user and system), in seconds, from
// /proc; its clock ticks are coarse, so only totals over many turnarounds
// mean much.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces, start at state.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) {
        fields >> field;
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void nsga2_turnaround(benchmark::State &state) {
    const int size = static_cast<int>(state.range(0));
    const int dim = static_cast<int>(state.range(1));
    test_support::temp_dir folder;
    std::uint32_t seed = 1;
    std::vector<int> initial(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        initial[static_cast<std::size_t>(i)] = i;
    }
    const std::string sizes = std::to_string(size);
    write_file(folder.file("run_cfg"), "alpha " + sizes + " mu " + sizes + " lambda " + sizes +
                                           " dim " + std::to_string(dim));
    write_file(folder.file("run_ini"), population_file(initial, dim, seed));
    write_file(folder.file("run_sta"), "1");
    test_support::child_process selector({SELECTOR_BIN, "--algorithm", "nsga2", "run_"},
                                         folder.path());
    wait_for_state(folder, "2");
    double selector_cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<int> offspring =
            free_identities(read_file(folder.file("run_arc")), static_cast<std::size_t>(size));
        write_file(folder.file("run_sel"), "0");
        write_file(folder.file("run_arc"), "0");
        write_file(folder.file("run_var"), population_file(offspring, dim, seed));
        const double cpu_before = cpu_seconds(selector.pid());
        state.ResumeTiming();
        write_file(folder.file("run_sta"), "3");
        wait_for_state(folder, "2");
        state.PauseTiming();
        selector_cpu += cpu_seconds(selector.pid()) - cpu_before;
        state.ResumeTiming();
    }
    state.counters["selector_cpu_ms"] =
        state.iterations() > 0 ? selector_cpu / static_cast<double>(state.iterations()) * 1e3 : 0;
    state.counters["peak_mb"] = peak_memory_mb(selector.pid());
    write_file(folder.file("run_sta"), "5");
    if (selector.wait_exit(program_deadline).value_or(-1) != 0) {
        state.SkipWithError("the selector did not end cleanly");
    }
    state.SetLabel("alpha = mu = lambda = " + sizes + ", dim " + std::to_string(dim));
}

} // namespace

int main(int argc, char **argv) {
    const bool large = bench_support::take_large_flag(argc, argv);
    auto *cases = benchmark::RegisterBenchmark("nsga2_turnaround", nsga2_turnaround);
    cases->ArgNames({"n", "dim"})->UseRealTime()->Unit(benchmark::kMillisecond);
    for (int dim : {2, 4}) {
        cases->Args({1000, dim})->Args({10000, dim});
        if (large) {
            cases->Args({100000, dim});
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
