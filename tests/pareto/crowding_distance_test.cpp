#include "pareto/crowding_distance.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pareto::crowding_distances;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(crowding_distances, interior_points_sum_normalised_neighbour_gaps) {
    // Ranges are 10 in both objectives.
    // (1,6): 7/10 + 7/10; (7,3): 9/10 + 6/10.
    const pareto::objective_set points = {{7, 3}, {0, 10}, {10, 0}, {1, 6}};
    const std::vector<double> d = crowding_distances(points, {0, 1, 2, 3});
    EXPECT_DOUBLE_EQ(d[0], 1.5);
    EXPECT_EQ(d[1], inf);
    EXPECT_EQ(d[2], inf);
    EXPECT_DOUBLE_EQ(d[3], 1.4);
}

TEST(crowding_distances, small_and_flat_fronts) {
    const pareto::objective_set points = {{1, 4}, {2, 4}, {3, 4}, {9, 9}};
    // One or two members are all boundary.
    EXPECT_EQ(crowding_distances(points, {3}), std::vector<double>{inf});
    EXPECT_EQ(crowding_distances(points, {0, 2}), (std::vector<double>{inf, inf}));
    // A flat objective adds nothing (and does not divide by zero).
    const std::vector<double> d = crowding_distances(points, {0, 1, 2});
    EXPECT_EQ(d[0], inf);
    EXPECT_DOUBLE_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], inf);
}

} // namespace
