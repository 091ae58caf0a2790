// What the kept populations say as the run goes: the Pareto-optimal points
// found, the hypervolume, the first generation that covers the whole front,
// and progress.csv, one row each time the points found or the hypervolume
// improve and one at the end.
#pragma once

#include "run/kept_population.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace optrun {

struct progress_row {
    long long generation = 0;
    long long evaluations = 0;
    double elapsed_seconds = 0.0;
    std::size_t archive_size = 0;
    std::size_t optimal = 0;
    double coverage = 0.0;
    std::optional<double> hypervolume_fraction;
};

inline constexpr const char *progress_csv_header =
    "generation,evaluations,elapsed_seconds,archive_size,pareto_optimal_found,coverage,"
    "hypervolume_fraction\n";

std::string progress_csv_line(const progress_row &row);

// alpha for the initial population, then lambda per generation of offspring.
long long evaluations_up_to(long long generation, int alpha, int lambda);

class front_progress {
  public:
    // Throws std::runtime_error when `csv_path` cannot be written.
    front_progress(int alpha, int lambda, int dim, problem_front problem,
                   const std::string &csv_path);

    void take(const kept_population &kept);
    // The row at the end of the run, for the last kept population seen.
    void finish(long long generation);

    std::optional<long long> front_found_generation() const { return front_found_; }
    std::size_t archive_size() const { return last_.archive_size; }
    std::size_t optimal() const { return last_.optimal; }

  private:
    void write_row(const progress_row &row);

    int alpha_;
    int lambda_;
    int dim_;
    problem_front problem_;
    std::uint64_t front_size_;
    std::optional<std::uint64_t> front_hypervolume_;
    std::chrono::steady_clock::time_point start_;
    std::ofstream csv_;
    std::optional<long long> front_found_;
    std::vector<count_vector> last_points_;
    std::optional<std::uint64_t> current_hypervolume_;
    std::optional<std::uint64_t> best_hypervolume_;
    std::size_t best_optimal_ = 0;
    progress_row last_;
    bool any_row_ = false;
};

} // namespace optrun
