// The algorithms that keep an archive of a fixed size (alpha), chosen afresh
// each generation from the archive plus the offspring. They differ only in
// how they choose and how they draw parents.
#pragma once

#include "selector/algorithm.h"
#include "selector/random.h"

namespace selector {

class bounded_archive_algorithm : public selection_algorithm {
  public:
    bounded_archive_algorithm(std::size_t archive_size, std::uint64_t seed)
        : archive_size_(archive_size), random_(seed) {}

    void start(const std::vector<individual> &initial) final;
    void add_offspring(const std::vector<individual> &offspring) final;
    std::vector<int> archive_ids() const final;

  protected:
    // Makes the archive the chosen `archive_size_` of `candidates` (the
    // archive in its order, then the offspring in file order).
    virtual void select_from(const std::vector<individual> &candidates) = 0;

    // `count` parents, each the winner of two members drawn with replacement;
    // `first_wins(a, b)` says whether member a beats member b, and on a tie
    // the first drawn wins.
    template <typename beats>
    std::vector<int> binary_tournament(std::size_t count, beats first_wins) {
        std::vector<int> parents;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t a = random_.below(archive_.size());
            const std::size_t b = random_.below(archive_.size());
            parents.push_back(archive_[first_wins(b, a) ? b : a].id);
        }
        return parents;
    }

    std::size_t archive_size_;
    random_source random_;
    std::vector<individual> archive_;
};

} // namespace selector
