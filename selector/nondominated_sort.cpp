#include "selector/nondominated_sort.h"

#include "selector/dominance.h"

#include <algorithm>
#include <limits>

namespace selector {

std::vector<std::vector<std::size_t>> sort_into_fronts(const objective_set &points) {
    const std::size_t n = points.size();
    std::vector<std::vector<std::size_t>> dominated_by(n);
    std::vector<std::size_t> dominator_count(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = p + 1; q < n; ++q) {
            if (dominates(points[p], points[q])) {
                dominated_by[p].push_back(q);
                ++dominator_count[q];
            } else if (dominates(points[q], points[p])) {
                dominated_by[q].push_back(p);
                ++dominator_count[p];
            }
        }
    }
    std::vector<std::vector<std::size_t>> fronts;
    std::vector<std::size_t> current;
    for (std::size_t p = 0; p < n; ++p) {
        if (dominator_count[p] == 0) {
            current.push_back(p);
        }
    }
    while (!current.empty()) {
        std::vector<std::size_t> next;
        for (std::size_t p : current) {
            for (std::size_t q : dominated_by[p]) {
                if (--dominator_count[q] == 0) {
                    next.push_back(q);
                }
            }
        }
        std::sort(next.begin(), next.end());
        fronts.push_back(std::move(current));
        current = std::move(next);
    }
    return fronts;
}

std::vector<double> crowding_distances(const objective_set &points,
                                       const std::vector<std::size_t> &front) {
    const double infinity = std::numeric_limits<double>::infinity();
    const std::size_t n = front.size();
    std::vector<double> distance(n, 0.0);
    if (n == 0) {
        return distance;
    }
    const std::size_t objectives = points[front[0]].size();
    std::vector<std::size_t> order(n);
    for (std::size_t m = 0; m < objectives; ++m) {
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = i;
        }
        // Stable, so that which of two equal boundary values counts as the
        // boundary does not depend on the library's sort.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return points[front[a]][m] < points[front[b]][m];
        });
        const double low = points[front[order.front()]][m];
        const double high = points[front[order.back()]][m];
        distance[order.front()] = infinity;
        distance[order.back()] = infinity;
        if (high == low) {
            continue;
        }
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double gap = points[front[order[i + 1]]][m] - points[front[order[i - 1]]][m];
            distance[order[i]] += gap / (high - low);
        }
    }
    return distance;
}

} // namespace selector
