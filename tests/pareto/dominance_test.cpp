#include "pareto/dominance.h"

#include <gtest/gtest.h>

namespace {

struct dominance_case {
    std::vector<double> a, b;
    bool dominates, weakly_dominates;
};

TEST(dominance, minimising_with_and_without_equality) {
    const dominance_case cases[] = {
        {{1, 2}, {1, 2}, false, true},  // equal vectors: only weak
        {{1, 2}, {1, 3}, true, true},   // equal in one, better in the other
        {{0, 0}, {1, 1}, true, true},   // better in all
        {{1, 3}, {2, 2}, false, false}, // a trade-off either way
        {{2, 2}, {1, 2}, false, false}, // worse in one
        {{3}, {4}, true, true},         // a single objective
    };
    for (const dominance_case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(pareto::dominates(c.a, c.b), c.dominates);
        EXPECT_EQ(pareto::weakly_dominates(c.a, c.b), c.weakly_dominates);
    }
}

} // namespace
