#include "selector/dominance.h"
#include "selector/femo.h"
#include "selector/nondominated_archive.h"
#include "selector/semo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

using selector::individual;

std::vector<int> sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(nondominated_archive, admits_only_what_no_member_weakly_dominates) {
    selector::nondominated_archive archive;
    EXPECT_TRUE(archive.offer({0, {2, 2}}));
    EXPECT_FALSE(archive.offer({1, {2, 2}})); // equal vector
    EXPECT_FALSE(archive.offer({2, {2, 3}})); // equal in one, worse in the other
    EXPECT_TRUE(archive.offer({3, {1, 4}}));  // a trade-off
    EXPECT_TRUE(archive.offer({4, {1, 2}}));  // dominates both members
    ASSERT_EQ(archive.members().size(), 1u);
    EXPECT_EQ(archive.members()[0].who.id, 4);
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

namespace {

// The archive as first written: every member checked against each offer,
// the dominated ones erased in place.
struct plain_archive {
    std::vector<individual> members;
    bool offer(const individual &c) {
        for (const individual &m : members) {
            if (selector::weakly_dominates(m.objectives, c.objectives)) {
                return false;
            }
        }
        std::erase_if(members, [&](const individual &m) {
            return selector::dominates(c.objectives, m.objectives);
        });
        members.push_back(c);
        return true;
    }
};

TEST(nondominated_archive, keeps_the_members_and_order_of_the_plain_archive) {
    std::uint32_t state = 1;
    for (std::size_t dim : {2, 3}) {
        for (std::uint32_t values : {3u, 8u, 60u}) {
            selector::nondominated_archive archive;
            plain_archive plain;
            for (int id = 0; id < 3000; ++id) {
                individual c{id, {}};
                for (std::size_t i = 0; i < dim; ++i) {
                    state = state * 1664525u + 1013904223u;
                    c.objectives.push_back((state >> 8) % values);
                }
                // Mostly near a trade-off line, so the archive grows large.
                c.objectives[1] = std::max(0.0, double(values) - c.objectives[0] - (id % 3));
                ASSERT_EQ(archive.offer(c), plain.offer(c)) << "offer " << id;
                if (id % 97 == 0 || id == 2999) {
                    std::vector<int> ids;
                    std::vector<int> plain_ids;
                    for (const auto &m : archive.members()) {
                        ids.push_back(m.who.id);
                    }
                    for (const auto &m : plain.members) {
                        plain_ids.push_back(m.id);
                    }
                    ASSERT_EQ(ids, plain_ids) << "after offer " << id;
                }
            }
        }
    }
}

} // namespace
