// The relay between the two programs' files, with both programs played by
// the test: what each side finds after each hand-over, and what is observed.
#include "run/exchange_relay.h"
#include "run/run_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using test_support::read_file;

const std::string initial = "9\n0 0.000000E+000 4.000000E+000 \n1 3.000000E+000 3.000000E+000 "
                            "\n2 2.000000E+000 2.000000E+000 \nEND";
const std::string children = "6\n2 0.000000E+000 0.000000E+000 \n3 1.000000E+000 "
                             "3.000000E+000 \nEND";

class exchange_relay_test : public ::testing::TestWithParam<bool> {
  public:
    test_support::temp_dir dir;
    std::vector<optrun::kept_population> observed;
    bool end_at_next = false;
    // Block length 4: objective 4 - count, as the variator writes it.
    // mu = 1.
    optrun::exchange_relay relay{dir.path(), 2, 4, 1, [this](const optrun::kept_population &kept) {
                                     observed.push_back(kept);
                                     return end_at_next;
                                 }};

    std::string variator_file(const char *suffix) {
        return dir.file(std::string(optrun::variator_base) + suffix);
    }
    std::string selector_file(const char *suffix) {
        return dir.file(std::string(optrun::exchange_base) + suffix);
    }
    // The variator writes in place; our selector renames some files into place.
    void variator(const char *suffix, const std::string &text) {
        std::ofstream(variator_file(suffix), std::ios::trunc) << text;
        relay.take();
    }
    void selector(const char *suffix, const std::string &text) {
        const std::string path = selector_file(suffix);
        if (GetParam()) {
            std::ofstream(path + ".tmp", std::ios::trunc) << text;
            std::rename((path + ".tmp").c_str(), path.c_str());
        } else {
            std::ofstream(path, std::ios::trunc) << text;
        }
        relay.take();
    }
    void answer(const std::string &archive) {
        selector("arc", archive);
        selector("sel", "1\n0\nEND");
        selector("sta", "2");
    }
    void start() {
        relay.reset_selector_side();
        for (const char *suffix : {"var", "sel", "ini", "arc"})
            variator(suffix, "0");
        variator("sta", "0");
        variator("ini", initial);
        variator("sta", "1");
    }
    void offspring() {
        variator("var", children);
        variator("sel", "0");
        variator("arc", "0");
        variator("sta", "3");
    }
};

TEST_P(exchange_relay_test, each_side_finds_what_the_other_handed_over_and_every_archive_is_seen) {
    start();
    EXPECT_EQ(read_file(selector_file("ini")), initial);
    EXPECT_EQ(read_file(selector_file("sta")), "1");
    EXPECT_EQ(read_file(variator_file("ini")), "0") << "consumed, as a selector does";
    selector("ini", "0");
    answer("2\n0\n1\nEND");
    EXPECT_EQ(read_file(variator_file("arc")), "2\n0\n1\nEND");
    EXPECT_EQ(read_file(variator_file("sel")), "1\n0\nEND");
    EXPECT_EQ(read_file(variator_file("sta")), "2");
    for (int g = 2; g <= 3; ++g) {
        offspring();
        EXPECT_EQ(read_file(variator_file("var")), "0") << "consumed, as a selector does";
        EXPECT_EQ(read_file(selector_file("var")), children);
        EXPECT_EQ(read_file(selector_file("sel")), "0") << "cleared, as the variator does";
        EXPECT_EQ(read_file(selector_file("arc")), "0");
        EXPECT_EQ(read_file(selector_file("sta")), "3");
        // An answer over an unconsumed var file waits, as the variator would.
        answer("2\n0\n2\nEND");
        EXPECT_EQ(read_file(variator_file("sta")), "3");
        selector("var", "0");
        EXPECT_EQ(read_file(variator_file("sta")), "2");
        EXPECT_EQ(read_file(variator_file("arc")), "2\n0\n2\nEND");
        EXPECT_EQ(relay.generation(), g);
    }
    ASSERT_EQ(observed.size(), 3u);
    for (int g = 1; g <= 3; ++g)
        EXPECT_EQ(observed[g - 1].generation, g);
    ASSERT_TRUE(observed[0].points);
    EXPECT_EQ(*observed[0].points, (std::vector<optrun::count_vector>{{4, 0}, {1, 1}}));
    ASSERT_TRUE(observed[2].points);
    EXPECT_EQ(*observed[2].points, (std::vector<optrun::count_vector>{{4, 0}, {4, 4}}));
    EXPECT_EQ(relay.archives_missed(), 0);
    EXPECT_EQ(relay.initial_ids(), (std::vector<int>{0, 1, 2}));
}

// The observer ends the run: the variator gets that archive and state 7, and
// the selector then sees the variator's end as at the generation limit.
TEST_P(exchange_relay_test, the_archive_that_ends_the_run_goes_to_the_variator_with_state_7) {
    start();
    selector("ini", "0");
    answer("2\n0\n1\nEND");
    offspring();
    selector("var", "0");
    end_at_next = true;
    answer("2\n0\n2\nEND");
    EXPECT_EQ(read_file(variator_file("sta")), "7");
    EXPECT_EQ(read_file(variator_file("arc")), "2\n0\n2\nEND");
    EXPECT_EQ(read_file(selector_file("sta")), "2");
    variator("sta", "4");
    EXPECT_EQ(read_file(selector_file("sta")), "4");
    variator("sta", "5");
    EXPECT_EQ(read_file(selector_file("sta")), "5");
    EXPECT_EQ(relay.generation(), 2);
    EXPECT_FALSE(relay.end_requested());
}

// What the variator would refuse is passed on as it is, and counted as not seen.
TEST_P(exchange_relay_test, an_archive_that_cannot_be_observed_is_counted_and_named) {
    start();
    selector("ini", "0");
    answer("3\n0\n1\n");
    EXPECT_EQ(read_file(variator_file("arc")), "3\n0\n1\n");
    EXPECT_EQ(read_file(variator_file("sta")), "2");
    offspring();
    selector("var", "0");
    selector("arc", "2\n0\n77\nEND");
    selector("sel", "1\n3\nEND");
    selector("sta", "2");
    EXPECT_EQ(relay.archives_missed(), 2);
    ASSERT_EQ(relay.misses().size(), 3u);
    EXPECT_NE(relay.misses()[0].find("arc file that is no complete list"), std::string::npos);
    EXPECT_NE(relay.misses()[1].find("not in the variator's population"), std::string::npos);
    // Offspring 3 is not among the archive's members: no parent.
    EXPECT_NE(relay.misses()[2].find("parents that are not in its archive"), std::string::npos);
    // A selector that ends the run itself.
    offspring();
    selector("var", "0");
    selector("arc", "2\n0\n2\nEND");
    selector("sta", "7");
    EXPECT_EQ(read_file(variator_file("sta")), "7");
    EXPECT_TRUE(relay.end_requested());
}

// A selector that writes one state again and again, in place: the relay may
// read a rewrite half-way, as nothing, and find the state only at a later
// look that no event announced; or get no event at all (no inotify, or the
// close not yet made). Either rewrite still counts.
void expect_a_rewrite_counted(exchange_relay_test &t, bool read_half_way) {
    t.start();
    t.selector("sta", "9");
    EXPECT_EQ(read_file(t.variator_file("sta")), "9");
    if (read_half_way)
        t.selector("sta", "");
    EXPECT_FALSE(t.relay.stall());
    // Later than the file's last stamp, whatever its clock's grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The number comes without the close that would wake the relay.
    std::ofstream rest(t.selector_file("sta"), read_half_way ? std::ios::app : std::ios::trunc);
    rest << "9" << std::flush;
    std::this_thread::sleep_for(optrun::exchange_relay::look_interval * 2);
    t.relay.take();
    ASSERT_TRUE(t.relay.stall());
    EXPECT_EQ(t.relay.stall()->what, "wrote state 9 again and again, which hands nothing over");
}

TEST_P(exchange_relay_test, a_rewrite_read_half_way_still_counts_as_the_same_state_again) {
    expect_a_rewrite_counted(*this, true);
}

TEST_P(exchange_relay_test, a_rewrite_no_event_told_of_still_counts_as_the_same_state_again) {
    expect_a_rewrite_counted(*this, false);
}

INSTANTIATE_TEST_SUITE_P(selector_writes, exchange_relay_test, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "by_rename" : "in_place"; });

} // namespace
