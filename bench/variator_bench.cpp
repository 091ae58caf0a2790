// The variator's own work per generation, without the poll sleep: pruning the
// population to an archive, copying and varying the parents, and writing the
// var file, for populations far larger than a usual run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>

#include <string>
#include <vector>

#include "problem/variator_user.h"
#include "tests/support/test_support.h"

#include "large_sizes.h"

namespace {

const char *const parameters = "seed 1\nlength 1000\nmaxgen 1000000\noutputfile out.txt\n"
                               "mutation_type 2\nrecombination_type 2\n"
                               "mutation_probability 1\nrecombination_probability 1\n"
                               "bit_turn_probability 0.001\n";

std::string identity_list(const std::vector<int> &ids) {
    std::string text = std::to_string(ids.size());
    for (int id : ids) {
        text += ' ' + std::to_string(id);
    }
    return text + " END";
}

// What no generation can go below: the draws the fixed order demands (one
// per pair and per offspring, one per bit for each uniform recombination
// and each per-bit mutation) made one after the other as the generator
// defines them, copying every parent's string, and writing a var file of the
// same size.
double generation_bound(int size) {
    constexpr int bits = 1000;
    const std::int64_t draws =
        std::int64_t{size} / 2 * (1 + bits) + std::int64_t{size} * (1 + bits);
    static std::vector<int> from(static_cast<std::size_t>(size) * bits, 1);
    static std::vector<int> to(from.size());
    const std::string var(static_cast<std::size_t>(size) * 62, 'x');
    return bench_support::median_seconds([&] {
        std::uint32_t s = 1;
        std::uint32_t sum = 0;
        for (std::int64_t i = 0; i < draws; ++i) {
            s = s * 214013u + 2531011u;
            sum += (s >> 16) & 0x7FFFu;
        }
        benchmark::DoNotOptimize(sum);
        std::memcpy(to.data(), from.data(), from.size() * sizeof(int));
        benchmark::DoNotOptimize(to.data());
        std::ofstream("bound_var", std::ios::binary) << var;
    });
}

// One generation as the variator makes it when the selector keeps every
// offspring of the previous one and chooses the archive's members as parents.
void one_generation(benchmark::State &state) {
    const int size = static_cast<int>(state.range(0));
    test_support::temp_dir dir;
    test_support::working_dir cwd(dir.path());
    test_support::write_file("params", parameters);
    alpha = mu = lambda = size;
    dimension = 4;
    local_parameter_file = "params";
    derive_file_names("run_");
    global_population = population{};
    std::vector<int> archive(static_cast<std::size_t>(size));
    if (load_local_parameters() != 0) {
        state.SkipWithError("parameters refused");
        return;
    }
    for (int &id : archive) {
        id = store_individual(make_random_individual());
    }
    std::vector<int> offspring(archive.size());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test_support::write_file("run_arc", identity_list(archive));
        test_support::write_file("run_sel", identity_list(archive));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (load_selection(archive.data()) != 0 || sync_archive() != 0 ||
            produce_offspring(archive.data(), offspring.data()) != 0 ||
            write_var(offspring.data()) != 0) {
            state.SkipWithError("a generation failed");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        archive.swap(offspring);
    }
    clear_population();
    state.counters["bound_ms"] = generation_bound(size) * 1e3;
    state.counters["x_bound"] =
        state.iterations() > 0
            ? (total / static_cast<double>(state.iterations())) / generation_bound(size)
            : 0;
    state.SetItemsProcessed(state.iterations() * size);
    state.SetLabel("mu = lambda = " + std::to_string(size) + ", length 1000, dim 4");
}

} // namespace

int main(int argc, char **argv) {
    const bool large = bench_support::take_large_flag(argc, argv);
    auto *cases = benchmark::RegisterBenchmark("generation", one_generation);
    cases->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
    if (large) {
        cases->Arg(100000);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
