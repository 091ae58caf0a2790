#include "selector/semo.h"

namespace selector {

void semo::start(const std::vector<individual> &initial) {
    // Offering the initial population one by one leaves its non-dominated
    // set, with one member per objective vector.
    archive_.clear();
    add_offspring(initial);
}

void semo::add_offspring(const std::vector<individual> &offspring) {
    for (const individual &child : offspring) {
        archive_.offer(child.objectives, member_record{child.id, 0});
    }
}

std::vector<int> semo::archive_ids() const {
    std::vector<int> ids;
    for (const auto &m : archive_.members()) {
        ids.push_back(m.data.id);
    }
    return ids;
}

std::vector<int> semo::choose_parents(std::size_t count) {
    const auto &members = archive_.members();
    std::vector<int> parents;
    for (std::size_t i = 0; i < count; ++i) {
        parents.push_back(members[random_.below(members.size())].data.id);
    }
    return parents;
}

} // namespace selector
