#include "selector/ibea.h"

#include "selector/portable_exp.h"

#include <algorithm>
#include <cmath>

namespace selector {

namespace {

using scaled_set = std::vector<std::vector<double>>;

scaled_set scaled_objectives(const std::vector<individual> &candidates) {
    scaled_set scaled;
    if (candidates.empty()) {
        return scaled;
    }
    const std::size_t dims = candidates.front().objectives.size();
    std::vector<double> low = candidates.front().objectives;
    std::vector<double> high = low;
    for (const individual &c : candidates) {
        for (std::size_t m = 0; m < dims; ++m) {
            low[m] = std::min(low[m], c.objectives[m]);
            high[m] = std::max(high[m], c.objectives[m]);
        }
    }
    for (const individual &c : candidates) {
        std::vector<double> s(dims, 0.0);
        for (std::size_t m = 0; m < dims; ++m) {
            if (high[m] > low[m]) {
                s[m] = (c.objectives[m] - low[m]) / (high[m] - low[m]);
            }
        }
        scaled.push_back(std::move(s));
    }
    return scaled;
}

// The least shift that makes `a` weakly dominate `b`.
double epsilon_indicator(const std::vector<double> &a, const std::vector<double> &b) {
    double shift = a[0] - b[0];
    for (std::size_t m = 1; m < a.size(); ++m) {
        shift = std::max(shift, a[m] - b[m]);
    }
    return shift;
}

double largest_indicator(const scaled_set &s) {
    double c = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (std::size_t j = 0; j < s.size(); ++j) {
            if (i != j) {
                c = std::max(c, std::abs(epsilon_indicator(s[i], s[j])));
            }
        }
    }
    return c > 0 ? c : 1.0;
}

// Lowest fitness among the living; `<=` makes the later one of a tie go.
std::size_t worst_living(const std::vector<double> &fitness, const std::vector<bool> &alive) {
    std::size_t worst = fitness.size();
    for (std::size_t i = 0; i < fitness.size(); ++i) {
        if (alive[i] && (worst == fitness.size() || fitness[i] <= fitness[worst])) {
            worst = i;
        }
    }
    return worst;
}

} // namespace

ibea_selection ibea_survivors(const std::vector<individual> &candidates, std::size_t size,
                              double kappa) {
    const scaled_set s = scaled_objectives(candidates);
    const double scale = largest_indicator(s) * kappa;
    const std::size_t n = candidates.size();
    std::vector<double> fitness(n, 0.0);
    for (std::size_t x = 0; x < n; ++x) {
        for (std::size_t y = 0; y < n; ++y) {
            if (y != x) {
                fitness[x] -= portable_exp(-epsilon_indicator(s[y], s[x]) / scale);
            }
        }
    }
    std::vector<bool> alive(n, true);
    for (std::size_t living = n; living > size; --living) {
        const std::size_t removed = worst_living(fitness, alive);
        alive[removed] = false;
        for (std::size_t x = 0; x < n; ++x) {
            if (alive[x]) {
                fitness[x] += portable_exp(-epsilon_indicator(s[removed], s[x]) / scale);
            }
        }
    }
    ibea_selection result;
    for (std::size_t x = 0; x < n; ++x) {
        if (alive[x]) {
            result.survivors.push_back(x);
            result.fitness.push_back(fitness[x]);
        }
    }
    return result;
}

void ibea::select_from(const std::vector<individual> &candidates) {
    const ibea_selection chosen = ibea_survivors(candidates, archive_size_, kappa_);
    archive_.clear();
    for (std::size_t i : chosen.survivors) {
        archive_.push_back(candidates[i]);
    }
    fitness_ = chosen.fitness;
}

// Higher fitness wins; on a tie the first drawn.
std::vector<int> ibea::choose_parents(std::size_t count) {
    return binary_tournament(
        count, [&](std::size_t a, std::size_t b) { return fitness_[a] > fitness_[b]; });
}

} // namespace selector
