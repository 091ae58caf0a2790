#include "pareto/crowding_distance.h"

#include <algorithm>
#include <limits>

namespace pareto {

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

} // namespace pareto
