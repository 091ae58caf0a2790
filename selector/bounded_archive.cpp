#include "selector/bounded_archive.h"

namespace selector {

void bounded_archive_algorithm::start(const std::vector<individual> &initial) {
    select_from(initial);
}

void bounded_archive_algorithm::add_offspring(const std::vector<individual> &offspring) {
    std::vector<individual> candidates = archive_;
    candidates.insert(candidates.end(), offspring.begin(), offspring.end());
    select_from(candidates);
}

std::vector<int> bounded_archive_algorithm::archive_ids() const {
    std::vector<int> ids;
    ids.reserve(archive_.size());
    for (const individual &member : archive_) {
        ids.push_back(member.id);
    }
    return ids;
}

} // namespace selector
