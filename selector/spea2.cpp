#include "selector/spea2.h"

#include "pareto/dominance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace selector {

namespace {

// Squared distances compare as the distances do, without rounding a root.
double squared_distance(const individual &a, const individual &b) {
    double sum = 0;
    for (std::size_t m = 0; m < a.objectives.size(); ++m) {
        const double d = a.objectives[m] - b.objectives[m];
        sum += d * d;
    }
    return sum;
}

std::vector<double> strengths(const std::vector<individual> &c) {
    std::vector<double> strength(c.size(), 0);
    for (std::size_t i = 0; i < c.size(); ++i) {
        for (std::size_t j = 0; j < c.size(); ++j) {
            if (pareto::dominates(c[i].objectives, c[j].objectives)) {
                ++strength[i];
            }
        }
    }
    return strength;
}

double kth_nearest_distance(const std::vector<individual> &c, std::size_t i, std::size_t k,
                            std::vector<double> &scratch) {
    scratch.clear();
    for (std::size_t j = 0; j < c.size(); ++j) {
        if (j != i) {
            scratch.push_back(squared_distance(c[i], c[j]));
        }
    }
    if (scratch.empty()) {
        return 0;
    }
    const std::size_t index = std::min(k, scratch.size()) - 1;
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(index),
                     scratch.end());
    return std::sqrt(scratch[index]);
}

// The truncation of the non-dominated set. Each member's distance to its
// nearest living neighbour is kept up to date; only when several share the
// smallest does the comparison go on to the further neighbours.
class truncation {
  public:
    truncation(const std::vector<individual> &candidates, std::vector<std::size_t> members)
        : c_(candidates), members_(std::move(members)), alive_(members_.size(), true),
          nearest_(members_.size()) {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            nearest_[i] = nearest_living(i);
        }
    }

    std::vector<std::size_t> down_to(std::size_t size) {
        for (std::size_t living = members_.size(); living > size; --living) {
            remove(choose_victim());
        }
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (alive_[i]) {
                kept.push_back(members_[i]);
            }
        }
        return kept;
    }

  private:
    double distance(std::size_t i, std::size_t j) const {
        return squared_distance(c_[members_[i]], c_[members_[j]]);
    }

    double nearest_living(std::size_t i) const {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < members_.size(); ++j) {
            if (j != i && alive_[j]) {
                best = std::min(best, distance(i, j));
            }
        }
        return best;
    }

    std::vector<double> sorted_distances(std::size_t i) const {
        std::vector<double> d;
        for (std::size_t j = 0; j < members_.size(); ++j) {
            if (j != i && alive_[j]) {
                d.push_back(distance(i, j));
            }
        }
        std::sort(d.begin(), d.end());
        return d;
    }

    std::size_t choose_victim() const {
        double smallest = std::numeric_limits<double>::infinity();
        std::vector<std::size_t> tied;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (!alive_[i]) {
                continue;
            }
            if (nearest_[i] < smallest) {
                smallest = nearest_[i];
                tied.clear();
            }
            if (nearest_[i] == smallest) {
                tied.push_back(i);
            }
        }
        // Members are in candidate order, so `<=` leaves the later one of a
        // complete tie as the victim.
        std::size_t victim = tied.front();
        std::vector<double> victim_distances = sorted_distances(victim);
        for (std::size_t t = 1; t < tied.size(); ++t) {
            std::vector<double> d = sorted_distances(tied[t]);
            if (d <= victim_distances) {
                victim = tied[t];
                victim_distances = std::move(d);
            }
        }
        return victim;
    }

    void remove(std::size_t victim) {
        alive_[victim] = false;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (alive_[i] && distance(i, victim) == nearest_[i]) {
                nearest_[i] = nearest_living(i);
            }
        }
    }

    const std::vector<individual> &c_;
    std::vector<std::size_t> members_; // indices into c_, ascending
    std::vector<bool> alive_;
    std::vector<double> nearest_; // squared distance to the nearest living member
};

} // namespace

std::vector<double> spea2_fitness(const std::vector<individual> &candidates) {
    const std::vector<double> strength = strengths(candidates);
    const std::size_t k =
        static_cast<std::size_t>(std::sqrt(static_cast<double>(candidates.size())));
    std::vector<double> fitness(candidates.size(), 0);
    std::vector<double> scratch;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            if (pareto::dominates(candidates[j].objectives, candidates[i].objectives)) {
                fitness[i] += strength[j];
            }
        }
        fitness[i] += 1.0 / (kth_nearest_distance(candidates, i, k, scratch) + 2.0);
    }
    return fitness;
}

std::vector<std::size_t> spea2_survivors(const std::vector<individual> &candidates,
                                         const std::vector<double> &fitness, std::size_t size) {
    std::vector<std::size_t> non_dominated;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (fitness[i] < 1) {
            non_dominated.push_back(i);
        }
    }
    if (non_dominated.size() > size) {
        return truncation(candidates, std::move(non_dominated)).down_to(size);
    }
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return fitness[a] < fitness[b]; });
    order.resize(std::min(size, order.size()));
    std::sort(order.begin(), order.end());
    return order;
}

void spea2::select_from(const std::vector<individual> &candidates) {
    const std::vector<double> fitness = spea2_fitness(candidates);
    archive_.clear();
    fitness_.clear();
    for (std::size_t i : spea2_survivors(candidates, fitness, archive_size_)) {
        archive_.push_back(candidates[i]);
        fitness_.push_back(fitness[i]);
    }
}

void spea2::start(const std::vector<individual> &initial) {
    select_from(initial);
}

void spea2::add_offspring(const std::vector<individual> &offspring) {
    std::vector<individual> candidates = archive_;
    candidates.insert(candidates.end(), offspring.begin(), offspring.end());
    select_from(candidates);
}

std::vector<int> spea2::archive_ids() const {
    std::vector<int> ids;
    for (const individual &member : archive_) {
        ids.push_back(member.id);
    }
    return ids;
}

std::vector<int> spea2::choose_parents(std::size_t count) {
    std::vector<int> parents;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = random_.below(archive_.size());
        const std::size_t b = random_.below(archive_.size());
        parents.push_back(archive_[fitness_[b] < fitness_[a] ? b : a].id);
    }
    return parents;
}

} // namespace selector
