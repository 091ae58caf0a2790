#include "selector/sms_emoa.h"

#include "pareto/hypervolume.h"
#include "pareto/nondominated_sort.h"

#include <algorithm>

namespace selector {

namespace {

std::vector<double> worst_plus_one(const std::vector<individual> &candidates,
                                   const std::vector<std::size_t> &front) {
    std::vector<double> reference = candidates[front.front()].objectives;
    for (std::size_t i : front) {
        for (std::size_t m = 0; m < reference.size(); ++m) {
            reference[m] = std::max(reference[m], candidates[i].objectives[m]);
        }
    }
    for (double &r : reference) {
        r += 1.0;
    }
    return reference;
}

// Removes least contributors from `front` (ascending indices) until `keep` remain.
std::vector<std::size_t> reduce_front(const std::vector<individual> &candidates,
                                      std::vector<std::size_t> front, std::size_t keep) {
    const std::vector<double> reference = worst_plus_one(candidates, front);
    while (front.size() > keep) {
        std::vector<pareto::objective_vector> points;
        for (std::size_t i : front) {
            points.push_back(candidates[i].objectives);
        }
        const std::vector<double> contribution = pareto::exclusive_contributions(points, reference);
        std::size_t least = 0;
        for (std::size_t k = 1; k < front.size(); ++k) {
            if (contribution[k] <= contribution[least]) {
                least = k;
            }
        }
        front.erase(front.begin() + static_cast<std::ptrdiff_t>(least));
    }
    return front;
}

} // namespace

std::vector<std::size_t> sms_emoa_survivors(const std::vector<individual> &candidates,
                                            std::size_t size) {
    pareto::objective_set points;
    for (const individual &c : candidates) {
        points.push_back(c.objectives);
    }
    std::vector<std::size_t> survivors;
    for (const std::vector<std::size_t> &front : pareto::sort_into_fronts(points)) {
        const std::size_t room = size - survivors.size();
        if (room == 0) {
            break;
        }
        std::vector<std::size_t> sorted_front = front;
        std::sort(sorted_front.begin(), sorted_front.end());
        if (sorted_front.size() > room) {
            sorted_front = reduce_front(candidates, std::move(sorted_front), room);
        }
        survivors.insert(survivors.end(), sorted_front.begin(), sorted_front.end());
    }
    std::sort(survivors.begin(), survivors.end());
    return survivors;
}

void sms_emoa::select_from(const std::vector<individual> &candidates) {
    archive_.clear();
    for (std::size_t i : sms_emoa_survivors(candidates, archive_size_)) {
        archive_.push_back(candidates[i]);
    }
}

void sms_emoa::start(const std::vector<individual> &initial) {
    select_from(initial);
}

void sms_emoa::add_offspring(const std::vector<individual> &offspring) {
    std::vector<individual> candidates = archive_;
    candidates.insert(candidates.end(), offspring.begin(), offspring.end());
    select_from(candidates);
}

std::vector<int> sms_emoa::archive_ids() const {
    std::vector<int> ids;
    for (const individual &member : archive_) {
        ids.push_back(member.id);
    }
    return ids;
}

std::vector<int> sms_emoa::choose_parents(std::size_t count) {
    std::vector<int> parents;
    for (std::size_t i = 0; i < count; ++i) {
        parents.push_back(archive_[random_.below(archive_.size())].id);
    }
    return parents;
}

} // namespace selector
