// The unbounded archive of semo and femo: every individual found so far
// that no other archive member weakly dominates.
#pragma once

#include "selector/individual.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace selector {

struct archive_member {
    individual who;
    std::uint64_t times_chosen = 0;
};

class nondominated_archive {
  public:
    // Admits `candidate` unless a member weakly dominates it (an equal
    // objective vector included, so the archive never holds two members
    // with the same vector); the members it dominates leave. Returns
    // whether it was admitted.
    bool offer(const individual &candidate);

    void clear();

    // The members in the order they were admitted.
    std::vector<archive_member> &members();
    const std::vector<archive_member> &members() const;
    std::size_t size() const { return members_.size() - left_count_; }

  private:
    // With two objectives the members, mutually non-dominated and distinct,
    // form a staircase: ascending in the first objective, strictly
    // descending in the second. The step before a candidate's first
    // objective alone tells whether it is dominated, and the members it
    // dominates follow that step in one run, so an offer costs a logarithm.
    struct step {
        double second;
        std::uint64_t serial;
    };

    bool offer_on_staircase(const individual &candidate);
    bool offer_to_all(const individual &candidate);
    void admit(const individual &candidate);
    void mark_left(std::size_t position);
    std::size_t position_of(std::uint64_t serial) const;
    // Drops the members that have left; they are only marked meanwhile, so
    // that an offer never moves the whole archive.
    void settle() const;

    mutable std::vector<archive_member> members_;
    mutable std::vector<std::uint64_t> serials_; // ascending: the admission order
    mutable std::vector<bool> left_;
    mutable std::size_t left_count_ = 0;
    std::uint64_t next_serial_ = 0;
    bool staircase_in_use_ = false;
    std::map<double, step> staircase_; // first objective to its member
};

} // namespace selector
