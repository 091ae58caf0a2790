#include "selector/nondominated_archive.h"

#include "selector/dominance.h"

#include <algorithm>
#include <iterator>

namespace selector {

bool nondominated_archive::offer(const individual &candidate) {
    if (size() == 0) {
        clear();
        staircase_in_use_ = candidate.objectives.size() == 2;
    }
    return staircase_in_use_ ? offer_on_staircase(candidate) : offer_to_all(candidate);
}

bool nondominated_archive::offer_on_staircase(const individual &candidate) {
    const double x = candidate.objectives[0];
    const double y = candidate.objectives[1];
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
    admit(candidate);
    return true;
}

bool nondominated_archive::offer_to_all(const individual &candidate) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!left_[i] && weakly_dominates(members_[i].who.objectives, candidate.objectives)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!left_[i] && dominates(candidate.objectives, members_[i].who.objectives)) {
            mark_left(i);
        }
    }
    admit(candidate);
    return true;
}

void nondominated_archive::admit(const individual &candidate) {
    members_.push_back(archive_member{candidate, 0});
    serials_.push_back(next_serial_++);
    left_.push_back(false);
}

void nondominated_archive::mark_left(std::size_t position) {
    left_[position] = true;
    ++left_count_;
}

std::size_t nondominated_archive::position_of(std::uint64_t serial) const {
    return static_cast<std::size_t>(std::lower_bound(serials_.begin(), serials_.end(), serial) -
                                    serials_.begin());
}

void nondominated_archive::settle() const {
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
    members_.resize(kept);
    serials_.resize(kept);
    left_.assign(kept, false);
    left_count_ = 0;
}

void nondominated_archive::clear() {
    members_.clear();
    serials_.clear();
    left_.clear();
    left_count_ = 0;
    staircase_.clear();
}

std::vector<archive_member> &nondominated_archive::members() {
    settle();
    return members_;
}

const std::vector<archive_member> &nondominated_archive::members() const {
    settle();
    return members_;
}

} // namespace selector
