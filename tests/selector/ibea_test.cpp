#include "selector/ibea.h"
#include "selector/portable_exp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using selector::individual;
using index_list = std::vector<std::size_t>;

constexpr double kappa = 0.05;

TEST(ibea_survivors, removes_the_lowest_fitness_and_updates_the_rest) {
    // Scaled, nothing moves. I(A,B) = I(B,A) = I(C,A) = I(C,B) = 1 and
    // I(A,C) = I(B,C) = 0, so c = 1: A and B start at -2e^-20, C at -2.
    // C goes, and A and B each get back e^-I(C,x)/kappa = e^-20.
    const std::vector<individual> c = {{0, {0, 1}}, {1, {1, 0}}, {2, {1, 1}}};
    const selector::ibea_selection kept = selector::ibea_survivors(c, 2, kappa);
    EXPECT_EQ(kept.survivors, (index_list{0, 1}));
    ASSERT_EQ(kept.fitness.size(), 2u);
    EXPECT_NEAR(kept.fitness[0], -std::exp(-20.0), 1e-22);
    EXPECT_NEAR(kept.fitness[1], -std::exp(-20.0), 1e-22);

    // A and B tie: the later one goes.
    EXPECT_EQ(selector::ibea_survivors(c, 1, kappa).survivors, (index_list{0}));
    EXPECT_EQ(selector::ibea_survivors(c, 5, kappa).survivors, (index_list{0, 1, 2}));
}

TEST(ibea_survivors, of_two_copies_the_later_goes_and_the_other_recovers) {
    // Scaled by 4: A (0,1), B (1,0), D and its copy (.5,.5). The copies see
    // each other at I = 0, so start at -1 - 2e^-10, the lowest; the later
    // goes and gives back 1 to the other, which ends at -2e^-10, and e^-10
    // to A and B, which end at -e^-20 - e^-10.
    const std::vector<individual> c = {{0, {0, 4}}, {1, {4, 0}}, {2, {2, 2}}, {3, {2, 2}}};
    const selector::ibea_selection kept = selector::ibea_survivors(c, 3, kappa);
    EXPECT_EQ(kept.survivors, (index_list{0, 1, 2}));
    ASSERT_EQ(kept.fitness.size(), 3u);
    EXPECT_NEAR(kept.fitness[0], -std::exp(-20.0) - std::exp(-10.0), 1e-15);
    EXPECT_NEAR(kept.fitness[2], -2 * std::exp(-10.0), 1e-15);
    // Now D is the worst of the three.
    EXPECT_EQ(selector::ibea_survivors(c, 2, kappa).survivors, (index_list{0, 1}));
}

TEST(portable_exp, agrees_with_the_library_over_the_range_ibea_uses) {
    for (double x = -760; x <= 5; x += 0.37) {
        const double expected = std::exp(x);
        EXPECT_NEAR(selector::portable_exp(x), expected, 1e-14 * expected + 1e-320) << x;
    }
    EXPECT_EQ(selector::portable_exp(0), 1.0);
}

} // namespace
