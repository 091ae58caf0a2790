#include "pareto/nondominated_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using archive_of_ids = pareto::nondominated_archive<int>;

TEST(nondominated_archive, admits_only_what_no_member_weakly_dominates) {
    archive_of_ids archive;
    EXPECT_TRUE(archive.offer({2, 2}, 0));
    EXPECT_FALSE(archive.offer({2, 2}, 1)); // equal vector
    EXPECT_FALSE(archive.offer({2, 3}, 2)); // equal in one, worse in the other
    EXPECT_TRUE(archive.offer({1, 4}, 3));  // a trade-off
    EXPECT_TRUE(archive.offer({1, 2}, 4));  // dominates both members
    ASSERT_EQ(archive.members().size(), 1u);
    EXPECT_EQ(archive.members()[0].data, 4);
    EXPECT_EQ(archive.members()[0].objectives, (pareto::objective_vector{1, 2}));
}

// The archive as first written: every member checked against each offer,
// the dominated ones erased in place.
struct plain_archive {
    struct member {
        pareto::objective_vector objectives;
        int id;
    };
    std::vector<member> members;
    bool offer(const pareto::objective_vector &c, int id) {
        for (const member &m : members) {
            if (pareto::weakly_dominates(m.objectives, c)) {
                return false;
            }
        }
        std::erase_if(members, [&](const member &m) { return pareto::dominates(c, m.objectives); });
        members.push_back({c, id});
        return true;
    }
};

TEST(nondominated_archive, keeps_the_members_and_order_of_the_plain_archive) {
    std::uint32_t state = 1;
    for (std::size_t dim : {2, 3}) {
        for (std::uint32_t values : {3u, 8u, 60u}) {
            archive_of_ids archive;
            plain_archive plain;
            for (int id = 0; id < 3000; ++id) {
                pareto::objective_vector c;
                for (std::size_t i = 0; i < dim; ++i) {
                    state = state * 1664525u + 1013904223u;
                    c.push_back((state >> 8) % values);
                }
                // Mostly near a trade-off line, so the archive grows large.
                c[1] = std::max(0.0, double(values) - c[0] - (id % 3));
                ASSERT_EQ(archive.offer(c, id), plain.offer(c, id)) << "offer " << id;
                if (id % 97 == 0 || id == 2999) {
                    std::vector<int> ids;
                    std::vector<int> plain_ids;
                    for (const auto &m : archive.members()) {
                        ids.push_back(m.data);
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
