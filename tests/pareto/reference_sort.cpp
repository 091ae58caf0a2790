#include "reference_sort.h"

#include "pareto/dominance.h"

#include <algorithm>

namespace pareto_tests {

std::vector<std::vector<std::size_t>>
reference_sort_into_fronts(const pareto::objective_set &points) {
    const std::size_t n = points.size();
    std::vector<std::vector<std::size_t>> dominated_by(n);
    std::vector<std::size_t> dominator_count(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = p + 1; q < n; ++q) {
            if (pareto::dominates(points[p], points[q])) {
                dominated_by[p].push_back(q);
                ++dominator_count[q];
            } else if (pareto::dominates(points[q], points[p])) {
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

} // namespace pareto_tests
