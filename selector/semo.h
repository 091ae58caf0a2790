// semo: an unbounded archive of the non-dominated individuals found so
// far, parents drawn from it uniformly with replacement.
#pragma once

#include "selector/algorithm.h"
#include "selector/nondominated_archive.h"
#include "selector/random.h"

namespace selector {

class semo : public selection_algorithm {
  public:
    explicit semo(std::uint64_t seed) : random_(seed) {}

    void start(const std::vector<individual> &initial) override;
    void add_offspring(const std::vector<individual> &offspring) override;
    std::vector<int> archive_ids() const override;
    std::vector<int> choose_parents(std::size_t count) override;

  protected:
    nondominated_archive archive_;
    random_source random_;
};

} // namespace selector
