// The archives an outside selector keeps, as a run that follows it sees
// them in order: each goes to the progress; with --until-front the first
// that covers the whole front ends the run; and at the end, the archive the
// variator holds is the one it writes its result from.
#pragma once

#include "run/front_progress.h"
#include "run/kept_population.h"

#include <optional>
#include <vector>

namespace optrun {

// The archive the variator is to write its result from.
struct archive_to_keep {
    std::vector<int> ids;
    // Also over a list the selector left in the arc file (the front was found
    // in an earlier archive than the one the selector wrote last).
    bool replaces_any = false;
};

class archive_follower {
  public:
    archive_follower(front_progress &front, bool until_front)
        : front_(front), until_front_(until_front) {}

    // True for the archive that ends the run.
    bool take(const kept_population &kept) {
        front_.take(kept);
        latest_ = kept;
        if (!until_front_ || end_asked_ || !front_.front_found_generation())
            return false;
        end_asked_ = true;
        return true;
    }

    bool end_asked() const { return end_asked_; }

    // The variator holds the archive it last pruned to and the offspring
    // made from it, so the archives of this generation and the one before;
    // at generation 1, before any archive, the initial population. The
    // covering archive goes first when the run ends because the front was found.
    std::optional<archive_to_keep> held_at(long long generation,
                                           const std::vector<int> &initial_ids) const {
        if (latest_ && latest_->generation >= generation - 1)
            return archive_to_keep{latest_->ids, end_asked_};
        if (generation == 1 && !initial_ids.empty())
            return archive_to_keep{initial_ids, end_asked_};
        return std::nullopt;
    }

  private:
    front_progress &front_;
    bool until_front_;
    // The last kept population announced, whether or not it could be evaluated.
    std::optional<kept_population> latest_;
    bool end_asked_ = false;
};

} // namespace optrun
