// How much time the selector adds to a generation. A whole run of both
// programs cannot beat the variator's own poll interval (0.01 s, so at most
// 100 generations per second); the turnaround benchmark measures the
// selector's share alone against a scripted partner.
#include "tests/support/test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>

namespace {

using test_support::read_file;
using scratch_folder = test_support::temp_dir;
using test_support::write_file;

const char *const algorithms[] = {"nsga2", "semo", "femo"};

// A whole run takes seconds; a program still running after this is stuck.
constexpr std::chrono::minutes program_deadline{5};

// 0: the system's temporary folder; 1: a memory file system, which shows
// how much of a generation is the variator's own file writing.
std::string parent_folder(std::int64_t kind) {
    return kind == 0 ? std::filesystem::temp_directory_path().string() : "/dev/shm";
}

std::string parameter_file(int maxgen) {
    return "seed 1\nlength 64\nmaxgen " + std::to_string(maxgen) +
           "\noutputfile out.txt\nmutation_type 2\nrecombination_type 1\n"
           "mutation_probability 1\nrecombination_probability 1\nbit_turn_probability 0.015625\n";
}

void full_run(benchmark::State &state) {
    const std::string algorithm = algorithms[state.range(0)];
    const std::string parent = parent_folder(state.range(1));
    if (!std::filesystem::is_directory(parent)) {
        state.SkipWithError(("no folder " + parent).c_str());
        return;
    }
    constexpr int generations = 300;
    for (auto _ : state) {
        scratch_folder folder(parent);
        write_file(folder.file("run_cfg"), "alpha 10 mu 10 lambda 10 dim 2");
        write_file(folder.file("params.txt"), parameter_file(generations + 1));
        test_support::child_process variator({VARIATOR_BIN, "params.txt", "run_", "0.01"},
                                             folder.path());
        test_support::child_process selector({SELECTOR_BIN, "--algorithm", algorithm, "run_"},
                                             folder.path());
        const int selector_exit = selector.wait_exit(program_deadline).value_or(-1);
        const int variator_exit = variator.wait_exit(program_deadline).value_or(-1);
        if (selector_exit != 0 || variator_exit != 0) {
            state.SkipWithError("a program did not end cleanly");
            break;
        }
    }
    state.counters["generations_per_second"] =
        benchmark::Counter(generations, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(algorithm + " in " + parent);
}
BENCHMARK(full_run)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"algorithm", "folder"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A population file of identities with random objective values.
std::string population_file(const std::vector<int> &ids, std::uint32_t &seed) {
    std::ostringstream text;
    text << ids.size() * 3 << "\n";
    for (int id : ids) {
        seed = seed * 1664525u + 1013904223u;
        text << id << " " << (seed >> 16) % 65 << " " << (seed >> 8) % 65 << " \n";
    }
    text << "END";
    return text.str();
}

// The identities the variator would give ten new offspring: the smallest
// ones not held by the archive.
std::vector<int> free_identities(const std::string &arc_file) {
    std::istringstream tokens(arc_file);
    std::size_t count = 0;
    tokens >> count;
    std::set<int> taken;
    for (std::size_t i = 0; i < count; ++i) {
        int id = 0;
        tokens >> id;
        taken.insert(id);
    }
    std::vector<int> ids;
    for (int id = 0; ids.size() < 10; ++id) {
        if (taken.count(id) == 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

void spin_until_state(const scratch_folder &folder, const std::string &state) {
    while (read_file(folder.file("run_sta")) != state) {
    }
}

void selector_turnaround(benchmark::State &state) {
    const std::string algorithm = algorithms[state.range(0)];
    scratch_folder folder(parent_folder(state.range(1)));
    std::uint32_t seed = 1;
    write_file(folder.file("run_cfg"), "alpha 10 mu 10 lambda 10 dim 2");
    write_file(folder.file("run_ini"), population_file({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, seed));
    write_file(folder.file("run_sta"), "1");
    test_support::child_process selector({SELECTOR_BIN, "--algorithm", algorithm, "run_"},
                                         folder.path());
    spin_until_state(folder, "2");
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<int> offspring = free_identities(read_file(folder.file("run_arc")));
        write_file(folder.file("run_sel"), "0");
        write_file(folder.file("run_arc"), "0");
        write_file(folder.file("run_var"), population_file(offspring, seed));
        state.ResumeTiming();
        write_file(folder.file("run_sta"), "3");
        spin_until_state(folder, "2");
    }
    write_file(folder.file("run_sta"), "5");
    if (selector.wait_exit(program_deadline).value_or(-1) != 0) {
        state.SkipWithError("the selector did not end cleanly");
    }
    state.SetLabel(algorithm + " in " + parent_folder(state.range(1)) +
                   ": from state 3 written to state 2 read");
}
BENCHMARK(selector_turnaround)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"algorithm", "folder"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
