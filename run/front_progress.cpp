#include "run/front_progress.h"

#include "analysis/front_volume.h"
#include "pareto/count_hypervolume.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace optrun {

std::string progress_csv_line(const progress_row &r) {
    char line[256];
    char fraction[32] = "";
    if (r.hypervolume_fraction)
        std::snprintf(fraction, sizeof fraction, "%.17g", *r.hypervolume_fraction);
    std::snprintf(line, sizeof line, "%lld,%lld,%.3f,%zu,%zu,%.17g,%s\n", r.generation,
                  r.evaluations, r.elapsed_seconds, r.archive_size, r.optimal, r.coverage,
                  fraction);
    return line;
}

long long evaluations_up_to(long long generation, int alpha, int lambda) {
    return alpha + static_cast<long long>(lambda) * (generation - 1);
}

front_progress::front_progress(int alpha, int lambda, int dim, problem_front problem,
                               const std::string &csv_path)
    : alpha_(alpha), lambda_(lambda), dim_(dim), problem_(problem),
      front_size_(front_size(problem, dim)), start_(std::chrono::steady_clock::now()),
      csv_(csv_path, std::ios::trunc) {
    if (!csv_)
        throw std::runtime_error("cannot write " + csv_path);
    csv_ << progress_csv_header << std::flush;
    if (dim >= 2 && dim <= max_hypervolume_dim) {
        try {
            front_hypervolume_ = front_hypervolume(problem, dim);
        } catch (const std::overflow_error &) {
        }
    }
}

void front_progress::take(const kept_population &kept) {
    if (!kept.points)
        return;
    std::vector<count_vector> points = *kept.points;
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    progress_row row;
    row.generation = kept.generation;
    row.evaluations = evaluations_up_to(kept.generation, alpha_, lambda_);
    row.elapsed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    row.archive_size = kept.ids.size();
    row.optimal = distinct_optimal(points, problem_).size();
    row.coverage = static_cast<double>(row.optimal) / static_cast<double>(front_size_);
    bool better = !any_row_ || row.optimal > best_optimal_;
    best_optimal_ = std::max(best_optimal_, row.optimal);
    // The volume only changes with the set of points, and costs more than comparing them.
    if (front_hypervolume_ && (points != last_points_ || !any_row_)) {
        try {
            current_hypervolume_ = found_hypervolume(points, problem_);
        } catch (const std::exception &) {
            // Too large for 64 bits, or counts that cannot come from this problem.
            current_hypervolume_.reset();
        }
        if (current_hypervolume_ &&
            (!best_hypervolume_ || *current_hypervolume_ > *best_hypervolume_)) {
            best_hypervolume_ = current_hypervolume_;
            better = true;
        }
    }
    if (current_hypervolume_)
        row.hypervolume_fraction =
            static_cast<double>(*current_hypervolume_) / static_cast<double>(*front_hypervolume_);
    last_points_ = std::move(points);
    if (!front_found_ && row.optimal == front_size_)
        front_found_ = kept.generation;
    if (better)
        write_row(row);
    last_ = row;
    any_row_ = true;
}

void front_progress::finish(long long generation) {
    progress_row row = last_;
    row.generation = std::max(generation, row.generation);
    row.evaluations = evaluations_up_to(std::max(row.generation, 1LL), alpha_, lambda_);
    row.elapsed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    write_row(row);
}

void front_progress::write_row(const progress_row &row) {
    csv_ << progress_csv_line(row) << std::flush;
}

} // namespace optrun
