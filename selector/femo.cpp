#include "selector/femo.h"

#include <algorithm>

namespace selector {

namespace {

archive_member &least_chosen(std::vector<archive_member> &members, random_source &random) {
    std::uint64_t fewest = members.front().times_chosen;
    for (const archive_member &m : members) {
        fewest = std::min(fewest, m.times_chosen);
    }
    std::vector<archive_member *> tied;
    for (archive_member &m : members) {
        if (m.times_chosen == fewest) {
            tied.push_back(&m);
        }
    }
    return *tied[random.below(tied.size())];
}

} // namespace

std::vector<int> femo::choose_parents(std::size_t count) {
    std::vector<int> parents;
    for (std::size_t i = 0; i < count; ++i) {
        archive_member &chosen = least_chosen(archive_.members(), random_);
        ++chosen.times_chosen;
        parents.push_back(chosen.who.id);
    }
    return parents;
}

} // namespace selector
