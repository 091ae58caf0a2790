#include "selector/femo.h"
#include "selector/semo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using selector::individual;

std::vector<int> sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(semo, initial_archive_is_the_nondominated_set_with_one_member_per_vector) {
    selector::semo semo(1);
    semo.start({{0, {3, 3}}, {1, {1, 4}}, {2, {1, 4}}, {3, {4, 1}}, {4, {2, 2}}});
    EXPECT_EQ(sorted(semo.archive_ids()), (std::vector<int>{1, 3, 4}));

    // A restart forgets the earlier archive.
    semo.start({{7, {5, 5}}});
    EXPECT_EQ(semo.archive_ids(), std::vector<int>{7});
}

TEST(semo, parents_are_archive_members_drawn_with_replacement) {
    selector::semo semo(3);
    semo.start({{5, {0, 2}}, {6, {1, 1}}, {8, {2, 0}}});
    std::map<int, int> counts;
    for (int p : semo.choose_parents(30)) {
        ++counts[p];
    }
    EXPECT_EQ(counts.size(), 3u) << "every member can be drawn";
    EXPECT_EQ(counts[5] + counts[6] + counts[8], 30) << "and nothing else";
}

TEST(femo, chooses_the_least_chosen_member_and_new_members_start_at_zero) {
    selector::femo femo(1);
    femo.start({{0, {0, 3}}, {1, {1, 2}}, {2, {2, 1}}});
    // Three picks from three unpicked members take each once.
    EXPECT_EQ(sorted(femo.choose_parents(3)), (std::vector<int>{0, 1, 2}));

    // A newcomer (dominating member 2) has been chosen 0 times, so the next
    // pick is it; then all are level again.
    femo.add_offspring({{9, {2, 0}}});
    EXPECT_EQ(femo.choose_parents(1), std::vector<int>{9});
    std::map<int, int> counts;
    for (int p : femo.choose_parents(6)) {
        ++counts[p];
    }
    EXPECT_EQ(counts, (std::map<int, int>{{0, 2}, {1, 2}, {9, 2}}));
}

} // namespace
