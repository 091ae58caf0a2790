// sms-emoa: an archive of fixed size kept by non-dominated sorting, the
// last front that does not fit losing its member of least exclusive
// hypervolume contribution one at a time; parents drawn uniformly.
#pragma once

#include "selector/algorithm.h"
#include "selector/random.h"

namespace selector {

// Indices of the `size` survivors, ascending. Whole fronts in rank order;
// in the first front that does not fit, the contributions are measured
// against its worst value in each objective plus 1 and taken again after
// each removal; on a tie the later candidate goes.
std::vector<std::size_t> sms_emoa_survivors(const std::vector<individual> &candidates,
                                            std::size_t size);

class sms_emoa : public selection_algorithm {
  public:
    sms_emoa(std::size_t archive_size, std::uint64_t seed)
        : archive_size_(archive_size), random_(seed) {}

    void start(const std::vector<individual> &initial) override;
    void add_offspring(const std::vector<individual> &offspring) override;
    std::vector<int> archive_ids() const override;
    std::vector<int> choose_parents(std::size_t count) override;

  private:
    void select_from(const std::vector<individual> &candidates);

    std::size_t archive_size_;
    random_source random_;
    std::vector<individual> archive_;
};

} // namespace selector
