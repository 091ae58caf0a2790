// Each bounded-archive algorithm's own work for one generation, in the
// process and without files: the new archive from archive plus offspring,
// then mu parents. The archive and the offspring lie on one linear front
// in two objectives, so no candidate is dominated and every step of the
// selection has all of them to weigh.
#include "selector/algorithm.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

const char *const algorithms[] = {"nsga2", "spea2", "ibea", "sms-emoa"};
constexpr std::size_t offspring_count = 10;

// Points (x, 1 - x) for x on a fixed pseudo-random sequence.
std::vector<selector::individual> on_the_front(std::size_t count, int first_id,
                                               std::uint64_t &seed) {
    std::vector<selector::individual> points;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double x = static_cast<double>(seed >> 11) / 9007199254740992.0;
        points.push_back({first_id + static_cast<int>(i), {x, 1 - x}});
    }
    return points;
}

void generation(benchmark::State &state) {
    const std::string name = algorithms[state.range(0)];
    const auto archive_size = static_cast<std::size_t>(state.range(1));
    std::uint64_t seed = 1;
    auto algorithm = selector::make_algorithm(name, archive_size, 1);
    algorithm->start(on_the_front(archive_size, 0, seed));
    int next_id = static_cast<int>(archive_size);
    for (auto _ : state) {
        state.PauseTiming();
        const auto offspring = on_the_front(offspring_count, next_id, seed);
        next_id += static_cast<int>(offspring_count);
        state.ResumeTiming();
        algorithm->add_offspring(offspring);
        benchmark::DoNotOptimize(algorithm->choose_parents(offspring_count));
    }
    state.SetLabel(name + ", archive " + std::to_string(archive_size) + " + " +
                   std::to_string(offspring_count) + " offspring");
}
BENCHMARK(generation)
    ->ArgsProduct({{0, 1, 2, 3}, {100, 1000, 10000}})
    ->ArgNames({"algorithm", "archive"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
