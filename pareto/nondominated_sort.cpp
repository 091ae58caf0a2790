#include "pareto/nondominated_sort.h"

#include "pareto/dominance.h"

#include <algorithm>
#include <numeric>

namespace pareto {

namespace {

using rank_list = std::vector<std::size_t>;

// Lexicographic order on whole vectors, then the index: a point always comes
// after every point that dominates it, and equal points keep their order.
bool before_lexicographic(const objective_set &points, std::size_t a, std::size_t b) {
    if (points[a] != points[b]) {
        return points[a] < points[b];
    }
    return a < b;
}

// Two objectives: in lexicographic order every point's dominators come
// first, and the last point placed on each front is the one of smallest
// second objective, so one comparison with it tells whether the front holds
// a dominator. Fronts are dominated in a prefix, so a binary search finds
// the point's own front.
rank_list ranks_of_two(const objective_set &points) {
    const std::size_t n = points.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return before_lexicographic(points, a, b); });
    std::vector<std::size_t> last_of_front;
    rank_list rank(n);
    for (std::size_t p : order) {
        const double x = points[p][0];
        const double y = points[p][1];
        const auto dominated_by_front = [&](std::size_t front_last, std::size_t) {
            const double lx = points[front_last][0];
            const double ly = points[front_last][1];
            return ly < y || (ly == y && lx < x);
        };
        const auto first_free = std::lower_bound(last_of_front.begin(), last_of_front.end(),
                                                 std::size_t{0}, dominated_by_front);
        rank[p] = static_cast<std::size_t>(first_free - last_of_front.begin());
        if (first_free == last_of_front.end()) {
            last_of_front.push_back(p);
        } else {
            *first_free = p;
        }
    }
    return rank;
}

// Any number of objectives: best order sort. The points are taken in
// rounds, one from each objective's order; a point's dominators precede it
// in every order, so when it is first met in one order they are all ranked
// and filed under that order by front, and its front is the first of those
// fronts without a dominator. Which fronts hold one is again a prefix.
rank_list ranks_of_many(const objective_set &points) {
    const std::size_t n = points.size();
    const std::size_t m = points[0].size();
    std::vector<std::vector<std::size_t>> orders(m, std::vector<std::size_t>(n));
    for (std::size_t j = 0; j < m; ++j) {
        std::iota(orders[j].begin(), orders[j].end(), 0);
        std::sort(orders[j].begin(), orders[j].end(), [&](std::size_t a, std::size_t b) {
            if (points[a][j] != points[b][j]) {
                return points[a][j] < points[b][j];
            }
            return before_lexicographic(points, a, b);
        });
    }
    constexpr std::size_t unranked = static_cast<std::size_t>(-1);
    rank_list rank(n, unranked);
    std::vector<std::vector<std::vector<std::size_t>>> filed(m); // [objective][front]
    const auto front_dominates = [&](const std::vector<std::size_t> &front, std::size_t s) {
        return std::any_of(front.begin(), front.end(),
                           [&](std::size_t t) { return dominates(points[t], points[s]); });
    };
    std::size_t left = n;
    for (std::size_t i = 0; i < n && left > 0; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t s = orders[j][i];
            auto &fronts = filed[j];
            if (rank[s] == unranked) {
                std::size_t low = 0;
                std::size_t high = fronts.size();
                while (low < high) {
                    const std::size_t mid = low + (high - low) / 2;
                    if (front_dominates(fronts[mid], s)) {
                        low = mid + 1;
                    } else {
                        high = mid;
                    }
                }
                rank[s] = low;
                --left;
            }
            if (rank[s] == fronts.size()) {
                fronts.emplace_back();
            }
            fronts[rank[s]].push_back(s);
        }
    }
    return rank;
}

} // namespace

std::vector<std::vector<std::size_t>> sort_into_fronts(const objective_set &points) {
    if (points.empty()) {
        return {};
    }
    if (points[0].empty()) {
        std::vector<std::size_t> all(points.size()); // nothing to be better in: one front
        std::iota(all.begin(), all.end(), 0);
        return {all};
    }
    const rank_list rank = points[0].size() == 2 ? ranks_of_two(points) : ranks_of_many(points);
    std::vector<std::vector<std::size_t>> fronts;
    for (std::size_t p = 0; p < points.size(); ++p) {
        if (rank[p] >= fronts.size()) {
            fronts.resize(rank[p] + 1);
        }
        fronts[rank[p]].push_back(p);
    }
    return fronts;
}

} // namespace pareto
