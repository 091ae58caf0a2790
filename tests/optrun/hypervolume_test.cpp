#include "optrun/hypervolume.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using optrun::count_vector;

// Counts the unit cells [g, g+1) of the shifted grid that some point covers.
std::uint64_t brute_force_volume(const std::vector<count_vector> &points, int top) {
    if (points.empty())
        return 0;
    const std::size_t dims = points.front().size();
    std::vector<int> cell(dims, -1);
    std::uint64_t covered = 0;
    for (;;) {
        for (const auto &p : points) {
            bool inside = true;
            for (std::size_t i = 0; i < dims && inside; ++i)
                inside = cell[i] < p[i];
            if (inside) {
                ++covered;
                break;
            }
        }
        std::size_t i = 0;
        while (i < dims && ++cell[i] > top)
            cell[i++] = -1;
        if (i == dims)
            return covered;
    }
}

std::vector<count_vector> whole_front(int block_length, int dim) {
    std::vector<count_vector> front{{}};
    for (int block = 0; block < dim / 2; ++block) {
        std::vector<count_vector> longer;
        for (const auto &partial : front)
            for (int ones = 0; ones <= block_length; ++ones) {
                auto point = partial;
                point.push_back(ones);
                point.push_back(block_length - ones);
                longer.push_back(point);
            }
        front = longer;
    }
    return front;
}

TEST(hypervolume, matches_a_brute_force_count_on_random_sets) {
    struct shape {
        int dims;
        int top;
    };
    std::mt19937 random(5);
    for (shape s : {shape{2, 6}, shape{3, 4}, shape{4, 3}, shape{6, 2}, shape{8, 2}}) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<count_vector> points(1 + random() % 12, count_vector(s.dims));
            for (auto &p : points)
                for (int &c : p)
                    c = static_cast<int>(random() % (s.top + 1));
            ASSERT_EQ(optrun::hypervolume(points), brute_force_volume(points, s.top))
                << "dims " << s.dims << " trial " << trial;
        }
    }
}

TEST(hypervolume, whole_front_meets_the_closed_form) {
    struct shape {
        int block_length;
        int dim;
        std::uint64_t volume;
    };
    for (shape s : {shape{16, 2, 153}, shape{3, 4, 100}, shape{1, 6, 27}, shape{2, 8, 1296},
                    shape{0, 2, 1}}) {
        EXPECT_EQ(optrun::front_hypervolume(s.block_length, s.dim), s.volume);
        EXPECT_EQ(optrun::hypervolume(whole_front(s.block_length, s.dim)), s.volume)
            << "block length " << s.block_length << ", dim " << s.dim;
    }
}

TEST(hypervolume, ignores_duplicates_and_dominated_points) {
    const std::vector<count_vector> front = {{4, 0}, {2, 2}};
    const std::uint64_t alone = optrun::hypervolume(front);
    EXPECT_EQ(alone, 5u * 1 + 3 * 2);
    auto padded = front;
    padded.insert(padded.end(), {{2, 2}, {1, 1}, {0, 0}, {4, 0}});
    EXPECT_EQ(optrun::hypervolume(padded), alone);
    EXPECT_EQ(optrun::hypervolume({}), 0u);
}

TEST(hypervolume, refuses_what_it_cannot_measure) {
    EXPECT_THROW(optrun::hypervolume({{1, -2}}), std::invalid_argument);
    EXPECT_THROW(optrun::hypervolume({{1, 2}, {1, 2, 3, 4}}), std::invalid_argument);
    EXPECT_THROW(optrun::front_hypervolume(100000, 8), std::overflow_error);
}

} // namespace
