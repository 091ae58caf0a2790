// The unbounded non-dominated archive: every point offered so far that no
// other member weakly dominates. Each member carries a value of the
// caller's (who the point is, how often it was chosen) beside its
// objectives.
#pragma once

#include "pareto/dominance.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace pareto {

template <class value> class nondominated_archive {
  public:
    struct member {
        objective_vector objectives;
        value data;
    };

    // Admits the point unless a member weakly dominates it (an equal
    // objective vector included, so the archive never holds two members
    // with the same vector); the members it dominates leave. Returns
    // whether it was admitted.
    bool offer(const objective_vector &objectives, const value &data) {
        if (size() == 0) {
            clear();
            staircase_in_use_ = objectives.size() == 2;
        }
        return staircase_in_use_ ? offer_on_staircase(objectives, data)
                                 : offer_to_all(objectives, data);
    }

    void clear() {
        members_.clear();
        serials_.clear();
        left_.clear();
        left_count_ = 0;
        staircase_.clear();
    }

    // The members in the order they were admitted.
    std::vector<member> &members() {
        settle();
        return members_;
    }
    const std::vector<member> &members() const {
        settle();
        return members_;
    }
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

    bool offer_on_staircase(const objective_vector &objectives, const value &data) {
        const double x = objectives[0];
        const double y = objectives[1];
        auto after = staircase_.upper_bound(x);
        // The step at or before x has the lowest second objective of all
        // members no worse in the first.
        if (after != staircase_.begin() && std::prev(after)->second.second <= y) {
            return false;
        }
        auto first = staircase_.lower_bound(x);
        auto last = first;
        for (; last != staircase_.end() && last->second.second >= y; ++last) {
            mark_left(position_of(last->second.serial));
        }
        staircase_.erase(first, last);
        staircase_.emplace(x, step{y, next_serial_});
        admit(objectives, data);
        return true;
    }

    bool offer_to_all(const objective_vector &objectives, const value &data) {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (!left_[i] && weakly_dominates(members_[i].objectives, objectives)) {
                return false;
            }
        }
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (!left_[i] && dominates(objectives, members_[i].objectives)) {
                mark_left(i);
            }
        }
        admit(objectives, data);
        return true;
    }

    void admit(const objective_vector &objectives, const value &data) {
        members_.push_back(member{objectives, data});
        serials_.push_back(next_serial_++);
        left_.push_back(false);
    }

    void mark_left(std::size_t position) {
        left_[position] = true;
        ++left_count_;
    }

    std::size_t position_of(std::uint64_t serial) const {
        return static_cast<std::size_t>(std::lower_bound(serials_.begin(), serials_.end(), serial) -
                                        serials_.begin());
    }

    // Drops the members that have left; they are only marked meanwhile, so
    // that an offer never moves the whole archive.
    void settle() const {
        if (left_count_ == 0) {
            return;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (!left_[i]) {
                if (kept != i) { // a vector moved onto itself would lose its values
                    members_[kept] = std::move(members_[i]);
                }
                serials_[kept] = serials_[i];
                ++kept;
            }
        }
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(kept), members_.end());
        serials_.resize(kept);
        left_.assign(kept, false);
        left_count_ = 0;
    }

    mutable std::vector<member> members_;
    mutable std::vector<std::uint64_t> serials_; // ascending: the admission order
    mutable std::vector<bool> left_;
    mutable std::size_t left_count_ = 0;
    std::uint64_t next_serial_ = 0;
    bool staircase_in_use_ = false;
    std::map<double, step> staircase_; // first objective to its member
};

} // namespace pareto
