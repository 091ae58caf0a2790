#include "selector/random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using selector::random_source;

TEST(random_source, sequence_is_fixed_by_the_seed) {
    // Reference values of this generator for seed 0, so a port or a library
    // change that alters the sequence is caught.
    random_source zero(0);
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);

    random_source a(7), b(7), c(8);
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_NE(x, c.next());
    }
}

TEST(random_source, below_stays_in_range_and_reaches_every_value) {
    random_source r(1);
    for (std::size_t n : {1u, 2u, 3u, 10u}) {
        std::set<std::size_t> seen;
        for (int i = 0; i < 1000; ++i) {
            const std::size_t v = r.below(n);
            ASSERT_LT(v, n);
            seen.insert(v);
        }
        EXPECT_EQ(seen.size(), n);
    }
}

} // namespace
