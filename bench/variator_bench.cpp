// The variator's own work per generation, without the poll sleep: pruning the
// population to an archive, copying and varying the parents, and writing the
// var file, for populations far larger than a usual run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "problem/variator_user.h"
#include "tests/support/test_support.h"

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

// One generation as the variator makes it when the selector keeps every
// offspring of the previous one and chooses the archive's members as parents.
void generation(benchmark::State &state) {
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
    for (auto _ : state) {
        state.PauseTiming();
        test_support::write_file("run_arc", identity_list(archive));
        test_support::write_file("run_sel", identity_list(archive));
        state.ResumeTiming();
        if (load_selection(archive.data()) != 0 || sync_archive() != 0 ||
            produce_offspring(archive.data(), offspring.data()) != 0 ||
            write_var(offspring.data()) != 0) {
            state.SkipWithError("a generation failed");
            break;
        }
        archive.swap(offspring);
    }
    clear_population();
    state.SetItemsProcessed(state.iterations() * size);
    state.SetLabel("mu = lambda = " + std::to_string(size) + ", length 1000, dim 4");
}
BENCHMARK(generation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
