// The unbounded archive of semo and femo: every individual found so far
// that no other archive member weakly dominates.
#pragma once

#include "selector/individual.h"

#include <cstdint>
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

    void clear() { members_.clear(); }
    std::vector<archive_member> &members() { return members_; }
    const std::vector<archive_member> &members() const { return members_; }

  private:
    std::vector<archive_member> members_;
};

} // namespace selector
