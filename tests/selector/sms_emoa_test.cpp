#include "selector/sms_emoa.h"

#include <gtest/gtest.h>

namespace {

using selector::individual;
using index_list = std::vector<std::size_t>;

TEST(sms_emoa_survivors, least_contributors_of_the_last_front_go_one_by_one) {
    // Front 0 is 0..3, (3,3) alone is front 1. Against (5,5) the
    // contributions are 2, 1, 0.75 and 1.5: (2.5,1.5) goes first. Then
    // they are 2, 4 and 2: the extremes tie and the later goes.
    const std::vector<individual> one_front = {
        {0, {0, 4}}, {1, {2, 2}}, {2, {2.5, 1.5}}, {3, {4, 0}}, {4, {3, 3}}};
    // Front 1 is 1..3 behind (0,0); against (3.5,4) they contribute 1, 0.5
    // and about 0.2; once (2.5,1.8) has gone, 1 and 1.5.
    const std::vector<individual> later_front = {
        {0, {0, 0}}, {1, {1, 3}}, {2, {2, 2}}, {3, {2.5, 1.8}}};
    // Either copy of (1,1) adds nothing while the other is there: the later goes.
    const std::vector<individual> copies = {{0, {0, 2}}, {1, {1, 1}}, {2, {1, 1}}, {3, {2, 0}}};
    struct row {
        const std::vector<individual> &candidates;
        std::size_t size;
        index_list kept;
    };
    const row rows[] = {
        {one_front, 5, {0, 1, 2, 3, 4}}, {one_front, 4, {0, 1, 2, 3}}, {one_front, 3, {0, 1, 3}},
        {one_front, 2, {0, 1}},          {later_front, 3, {0, 1, 2}},  {later_front, 2, {0, 2}},
        {copies, 3, {0, 1, 3}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("candidates " + std::to_string(r.candidates.size()) + ", size " +
                     std::to_string(r.size));
        EXPECT_EQ(selector::sms_emoa_survivors(r.candidates, r.size), r.kept);
    }
}

} // namespace
