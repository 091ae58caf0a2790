#include "selector/spea2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using selector::individual;
using index_list = std::vector<std::size_t>;

TEST(spea2_fitness, raw_strength_plus_kth_neighbour_density) {
    // A, B and C each dominate D alone (strength 1), so D's raw fitness is
    // 3. k = floor(sqrt(4)) = 2: the second nearest of A and C is D at 2,
    // of B any of its three neighbours at sqrt 2, of D A or C at 2.
    const std::vector<individual> c = {{0, {0, 2}}, {1, {1, 1}}, {2, {2, 0}}, {3, {2, 2}}};
    const std::vector<double> f = selector::spea2_fitness(c);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_DOUBLE_EQ(f[0], 1.0 / 4);
    EXPECT_DOUBLE_EQ(f[1], 1.0 / (std::sqrt(2.0) + 2));
    EXPECT_DOUBLE_EQ(f[2], 1.0 / 4);
    EXPECT_DOUBLE_EQ(f[3], 3 + 1.0 / 4);
}

TEST(spea2_survivors, truncation_and_filling_by_hand) {
    // P1 and P2 are nearest neighbours (sqrt 2 apart); P1's second
    // neighbour, P0, is nearer than P2's, P3, so P1 is truncated first.
    const std::vector<individual> line = {{0, {0, 10}}, {1, {4, 6}}, {2, {5, 5}}, {3, {10, 0}}};
    // A copy of P2 has distance 0 to it and the same further distances, a
    // complete tie: the later copy goes first.
    std::vector<individual> with_copy = line;
    with_copy.push_back({4, {5, 5}});
    // Only A is non-dominated; B and C tie on fitness (raw 3, the same
    // density), so the earlier fills the last place.
    const std::vector<individual> one_leader = {{0, {0, 0}}, {1, {1, 2}}, {2, {2, 1}}, {3, {3, 3}}};
    struct row {
        const std::vector<individual> &candidates;
        std::size_t size;
        index_list kept;
    };
    const row rows[] = {
        {line, 4, {0, 1, 2, 3}},       {line, 3, {0, 2, 3}},      {line, 2, {0, 3}},
        {with_copy, 4, {0, 1, 2, 3}},  {with_copy, 3, {0, 2, 3}}, {one_leader, 2, {0, 1}},
        {one_leader, 9, {0, 1, 2, 3}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("candidates " + std::to_string(r.candidates.size()) + ", size " +
                     std::to_string(r.size));
        EXPECT_EQ(
            selector::spea2_survivors(r.candidates, selector::spea2_fitness(r.candidates), r.size),
            r.kept);
    }
}

} // namespace
