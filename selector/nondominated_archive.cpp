#include "selector/nondominated_archive.h"

#include "selector/dominance.h"

#include <algorithm>

namespace selector {

bool nondominated_archive::offer(const individual &candidate) {
    for (const archive_member &m : members_) {
        if (weakly_dominates(m.who.objectives, candidate.objectives)) {
            return false;
        }
    }
    std::erase_if(members_, [&](const archive_member &m) {
        return dominates(candidate.objectives, m.who.objectives);
    });
    members_.push_back(archive_member{candidate, 0});
    return true;
}

} // namespace selector
