#include "optrun/exchange_monitor.h"
#include "optrun/run_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

namespace {

// Written in place, as the partner programs write the exchange files: the
// monitor is to read them when they are closed after writing, so the
// write-and-rename of test_support::write_file would not exercise that.
void write_in_place(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// Lets the monitor read what was written, with a bound on the waiting.
void settle(optrun::exchange_monitor &monitor, int state) {
    for (int i = 0; i < 100 && monitor.state() != state; ++i)
        monitor.wait_for_change(std::chrono::milliseconds(20));
    ASSERT_EQ(monitor.state(), state);
}

class exchange_monitor_test : public ::testing::Test {
  protected:
    std::string file(const char *suffix) { return optrun::exchange_file(dir.path(), suffix); }
    test_support::temp_dir dir;
    // Block length 4: objective 4 - count, as the variator writes it.
    optrun::exchange_monitor monitor{dir.path(), 2, 4};
};

TEST_F(exchange_monitor_test, knows_the_archive_the_variator_holds_while_it_waits) {
    write_in_place(file("ini"), "9\n0 0.000000E+000 4.000000E+000 \n1 3.000000E+000 3.000000E+000 "
                                "\n2 2.000000E+000 2.000000E+000 \nEND");
    write_in_place(file("sta"), "1");
    settle(monitor, 1);
    EXPECT_EQ(monitor.generation(), 1);
    EXPECT_EQ(monitor.current_archive(), (std::vector<int>{0, 1, 2}));

    // The selector keeps 0 (optimal) and 1 (not); the variator makes children 2 and 3 and clears
    // the list.
    write_in_place(file("arc"), "2\n0\n1\nEND");
    write_in_place(file("sta"), "2");
    settle(monitor, 2);
    write_in_place(file("var"), "6\n2 0.000000E+000 0.000000E+000 \n3 1.000000E+000 "
                                "3.000000E+000 \nEND");
    write_in_place(file("arc"), "0");
    write_in_place(file("sta"), "3");
    settle(monitor, 3);
    EXPECT_EQ(monitor.generation(), 2);
    EXPECT_EQ(monitor.archive_size(), 2u);
    EXPECT_EQ(monitor.archive_optimal(), 1u);
    EXPECT_EQ(monitor.current_archive(), (std::vector<int>{0, 1}));

    // A selector stopped half-way through rewriting the state leaves it empty.
    write_in_place(file("sta"), "");
    settle(monitor, -1);
    EXPECT_EQ(monitor.turn_state(), 3);
    EXPECT_EQ(monitor.current_archive(), (std::vector<int>{0, 1}));
}

TEST_F(exchange_monitor_test, does_not_guess_when_an_archive_was_missed) {
    write_in_place(file("arc"), "1\n0\nEND");
    write_in_place(file("var"), "3\n1 0.000000E+000 0.000000E+000 \nEND");
    write_in_place(file("var"), "3\n2 0.000000E+000 0.000000E+000 \nEND");
    write_in_place(file("sta"), "3");
    settle(monitor, 3);
    EXPECT_EQ(monitor.generation(), 3);
    EXPECT_FALSE(monitor.current_archive().has_value());
}

TEST_F(exchange_monitor_test, skips_files_already_consumed) {
    write_in_place(file("var"), "0");
    write_in_place(file("arc"), "3\n1\n2");
    write_in_place(file("sta"), "2");
    settle(monitor, 2);
    EXPECT_EQ(monitor.generation(), 0);
    EXPECT_EQ(monitor.archive_size(), 0u);
}

} // namespace

namespace {

#ifndef __SANITIZE_ADDRESS__
[[noreturn]] void parse_huge_counts_in_little_memory() {
    const rlim_t cap = rlim_t{1} << 30;
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    const bool refused = !optrun::parse_id_list("2000000000 1 2 END") &&
                         !optrun::parse_population("6000000000\n0 1 2 \nEND", 2);
    std::exit(refused ? 0 : 1);
}
#endif

// A selector's file may claim any count; the parsers read what is there and
// size nothing by the claim. The check runs in a child whose address space is
// capped well below what the claimed counts would take (not under
// AddressSanitizer, which needs a vast address space of its own).
TEST(exchange_file_parsing, huge_claimed_counts_read_only_the_file) {
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EXIT(parse_huge_counts_in_little_memory(), ::testing::ExitedWithCode(0), "");
#endif
    auto ids = optrun::parse_id_list("2 5 7 END");
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<int>{5, 7}));
    auto members = optrun::parse_population("6\n0 1.0E+000 2.0E+000 \n3 4 5 \nEND", 2);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[1].id, 3);
    EXPECT_EQ((*members)[1].objectives, (std::vector<double>{4, 5}));
}

} // namespace
