// What spea2, ibea and sms-emoa share: an archive of alpha taken from
// archive plus offspring, parents drawn from it, the same draws from the
// same seed.
#include "selector/algorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using selector::individual;

TEST(bounded_archives, keep_alpha_of_the_best_and_draw_parents_from_them) {
    for (const char *name : {"spea2", "ibea", "sms-emoa"}) {
        SCOPED_TRACE(name);
        auto algorithm = selector::make_algorithm(name, 3, 7);
        algorithm->start({{0, {5, 5}}, {1, {6, 6}}, {2, {7, 7}}});
        EXPECT_EQ(algorithm->archive_ids(), (std::vector<int>{0, 1, 2}));
        // One offspring at a time, as a steady-state run would send them.
        for (const individual &child : {individual{3, {1, 1}}, individual{4, {0, 9}}}) {
            algorithm->add_offspring({child});
            EXPECT_EQ(algorithm->archive_ids().size(), 3u);
        }
        algorithm->add_offspring({{5, {9, 0}}, {6, {8, 8}}});
        const std::vector<int> archive = algorithm->archive_ids();
        EXPECT_EQ(std::set<int>(archive.begin(), archive.end()), (std::set<int>{3, 4, 5}));
        const std::vector<int> parents = algorithm->choose_parents(30);
        EXPECT_EQ(parents.size(), 30u);
        for (int p : parents) {
            EXPECT_EQ(std::count(archive.begin(), archive.end(), p), 1) << p;
        }
    }
}

TEST(bounded_archives, parents_are_reproducible_from_the_seed) {
    const std::vector<individual> initial = {{0, {0, 4}}, {1, {1, 3}}, {2, {2, 2}}, {3, {4, 0}}};
    for (const char *name : {"spea2", "ibea", "sms-emoa"}) {
        SCOPED_TRACE(name);
        auto draws = [&](std::uint64_t seed) {
            auto algorithm = selector::make_algorithm(name, 4, seed);
            algorithm->start(initial);
            return algorithm->choose_parents(40);
        };
        EXPECT_EQ(draws(3), draws(3));
        EXPECT_NE(draws(3), draws(4));
    }
}

} // namespace
