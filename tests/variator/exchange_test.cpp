// The population files the variator writes and the identity lists it reads:
// byte-exact layouts, the retry answers, and the refusal of lists that would
// leave parents unset or write past the parent array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "problem/variator_user.h"
#include "tests/support/test_support.h"

using test_support::read_file;
using test_support::write_file;

namespace {

class exchange_test : public ::testing::Test {
  protected:
    void SetUp() override {
        alpha = 3;
        mu = lambda = 2;
        dimension = 2;
        length = block_length = 8;
        global_population = population{};
        derive_file_names("t_");
    }
    void TearDown() override { clear_population(); }

    // Stores individuals with the given objectives, identities 0, 1, ...
    void store_with_objectives(const std::vector<std::vector<double>> &objectives) {
        for (const auto &values : objectives) {
            individual *ind = allocate_individual(0);
            std::copy(values.begin(), values.end(), ind->objectives);
            store_individual(ind);
        }
    }
    void store_count(int n) { store_with_objectives(std::vector<std::vector<double>>(n, {0, 0})); }

    std::vector<int> stored() {
        std::vector<int> ids;
        for (int id = first_identity(); id != -1; id = next_identity(id)) {
            ids.push_back(id);
        }
        return ids;
    }

    // The messages of the error log, without their timestamps and sources.
    std::vector<std::string> logged() {
        std::vector<std::string> messages;
        std::string log = read_file(log_file);
        std::size_t start = 0;
        for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = log.substr(start, end - start);
            std::size_t colon = line.find(": ");
            messages.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
        }
        return messages;
    }

    test_support::temp_dir dir;
    test_support::working_dir cwd{dir.path()};
};

TEST_F(exchange_test, ini_and_var_files_are_byte_exact) {
    store_with_objectives({{8, 8}, {12, 0}, {3, 10}});
    const int ini_ids[] = {0, 1, 2};
    ASSERT_EQ(write_ini(ini_ids), 0);
    EXPECT_EQ(read_file("t_ini"), "9\n"
                                  "0 8.000000E+000 8.000000E+000 \n"
                                  "1 1.200000E+001 0.000000E+000 \n"
                                  "2 3.000000E+000 1.000000E+001 \n"
                                  "END");
    const int var_ids[] = {2, 0};
    ASSERT_EQ(write_var(var_ids), 0);
    EXPECT_EQ(read_file("t_var"), "6\n"
                                  "2 3.000000E+000 1.000000E+001 \n"
                                  "0 8.000000E+000 8.000000E+000 \n"
                                  "END");
}

TEST_F(exchange_test, bad_identity_leaves_the_previous_file_untouched) {
    store_count(3);
    write_file("t_var", "0");
    write_file("t_ini", "0");
    discard_individual(1);
    const int with_discarded[] = {0, 1};
    EXPECT_EQ(write_var(with_discarded), 1);
    const int out_of_range[] = {0, 2, 7};
    EXPECT_EQ(write_ini(out_of_range), 1);
    EXPECT_EQ(write_ini(nullptr), 1);
    EXPECT_EQ(read_file("t_var"), "0");
    EXPECT_EQ(read_file("t_ini"), "0");
    EXPECT_EQ(logged(), (std::vector<std::string>{"bad ID, checked in write_var",
                                                  "bad id, checked in write_ini"}));
    EXPECT_NE(read_file(log_file).find(" in file variator.cpp at line "), std::string::npos);
}

TEST_F(exchange_test, selection_file_cases) {
    struct case_t {
        const char *text;
        int result;
        const char *message; // nullptr when nothing is logged
    };
    const case_t cases[] = {
        {"2 4 9 END", 0, nullptr},
        {"2\n4\n9\nEND\n", 0, nullptr},
        {"2 4", 1, "EOF reached before array filled"},
        {"2 4 9", 1, "couldn't find END tag"},
        {"2 4 9 ENDX", 1, "couldn't find END tag"},
        {"0", 1, "couldn't find END tag"},
        {"", 1, "couldn't find END tag"},
        {"2 4 x 9 END", 1, "couldn't find END tag"},
        {"0 END", 1, "sel file lists 0 identities, expected mu = 2"},
        {"-3 END", 1, "sel file lists -3 identities, expected mu = 2"},
        {"1 4 END", 1, "sel file lists 1 identities, expected mu = 2"},
        {"3 4 9 1 END", 1, "sel file lists 3 identities, expected mu = 2"},
        {"2 4 END", 1, "identity in sel file is not an integer"},
        {"1000000000000 4 9", 1, "EOF reached before array filled"},
        {"1000000000000 4 9 END", 1, "sel file lists 2147483647 identities, expected mu = 2"},
    };
    for (const case_t &c : cases) {
        write_file("t_sel", c.text);
        std::remove(log_file);
        int ids[3] = {-7, -7, -7}; // room for mu and one guard entry
        EXPECT_EQ(load_selection(ids), c.result) << c.text;
        EXPECT_EQ(ids[2], -7) << "written past the parent array: " << c.text;
        std::vector<std::string> expected;
        if (c.message != nullptr) {
            expected.push_back(c.message);
        }
        EXPECT_EQ(logged(), expected) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(ids[0], 4);
            EXPECT_EQ(ids[1], 9);
        }
    }
}

TEST_F(exchange_test, selection_of_a_huge_count_reads_only_the_file) {
    mu = 1;
    write_file("t_sel", "99999999999999999999999999999999 5 END");
    int ids[2] = {-7, -7};
    EXPECT_EQ(load_selection(ids), 1);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], -7);
}

TEST_F(exchange_test, archive_synchronisation_cases) {
    struct case_t {
        int population;
        const char *text;
        int result;
        std::vector<int> remaining;
        const char *message;
    };
    const case_t cases[] = {
        {4, "2 3 1 END", 0, {1, 3}, nullptr},
        {4, "4 3 2 1 0 END", 0, {0, 1, 2, 3}, nullptr},
        // The whole list is checked before anything is discarded.
        {3, "2 1 5 END", 1, {0, 1, 2}, "identity in arc_file not in global population!"},
        {3, "1 9999 END", 1, {0, 1, 2}, "identity in arc_file not in global population!"},
        {3, "2 1 1 END", 1, {0, 1, 2}, "identity in arc_file not in global population!"},
        {3, "2 -1 2 END", 1, {0, 1, 2}, "identity in arc_file not in global population!"},
        {3, "0 END", 1, {0, 1, 2}, "size<=0 in arc file!"},
        {3, "-1 END", 1, {0, 1, 2}, "size<=0 in arc file!"},
        {3, "0", 1, {0, 1, 2}, "size<=0 in arc file!"},
        {3, "END", 1, {0, 1, 2}, "size<=0 in arc file!"},
        {3, "1 4 DONE", 1, {0, 1, 2}, "no END tag"},
        {3, "1 2 ENDING", 1, {0, 1, 2}, "no END tag"},
        {4, "3 4 5", 1, {0, 1, 2, 3}, "EOF before END tag"},
        {4, "3 1 END", 1, {0, 1, 2, 3}, "identity in arc file is not an integer"},
        {3, "4 0 1 2 3 END", 1, {0, 1, 2}, "arc file count 4 exceeds the population size 3"},
        {3, "1000000000000 0 1", 1, {0, 1, 2}, "EOF before END tag"},
        {3,
         "1000000000000 0 1 END",
         1,
         {0, 1, 2},
         "arc file count 2147483647 exceeds the population size 3"},
    };
    for (const case_t &c : cases) {
        clear_population();
        store_count(c.population);
        write_file("t_arc", c.text);
        std::remove(log_file);
        EXPECT_EQ(sync_archive(), c.result) << c.text;
        EXPECT_EQ(stored(), c.remaining) << c.text;
        std::vector<std::string> expected;
        if (c.message != nullptr) {
            expected.push_back(c.message);
        }
        EXPECT_EQ(logged(), expected) << c.text;
    }
}

TEST_F(exchange_test, pruned_identities_are_reused_most_recent_first) {
    store_count(5);
    write_file("t_arc", "2 4 1 END");
    ASSERT_EQ(sync_archive(), 0);
    // 0, 2 and 3 were discarded in that order; 3 is handed out first.
    store_count(3);
    EXPECT_EQ(stored(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(global_population.last_identity, 4);
    EXPECT_EQ(pop_free_identity(), -1);
}

// Lists made of the pieces real files hold, put together at random: whatever
// a selector writes, reading it must neither write past the parent array nor
// leave the population inconsistent.
TEST_F(exchange_test, random_lists_never_break_the_readers) {
    const char *const pieces[] = {"0",   "1",    "2",  "3",   "-1",
                                  "END", "ENDX", "x",  "2.5", "99999999999999999999",
                                  "\n",  " ",    "+4", "-"};
    unsigned state = 12345;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int round = 0; round < 2000; ++round) {
        clear_population();
        store_count(static_cast<int>(next(5)));
        std::string text;
        for (unsigned i = next(8); i > 0; --i) {
            text += pieces[next(std::size(pieces))];
            text += ' ';
        }
        write_file("t_sel", text);
        write_file("t_arc", text);
        int ids[3] = {-7, -7, -7};
        int result = load_selection(ids);
        ASSERT_EQ(ids[2], -7) << text;
        if (result == 0) {
            ASSERT_NE(ids[0], -7) << text;
            ASSERT_NE(ids[1], -7) << text;
        }
        int before = global_population.size;
        result = sync_archive();
        std::vector<int> remaining = stored();
        ASSERT_EQ(static_cast<int>(remaining.size()), global_population.size) << text;
        ASSERT_LE(global_population.size, before) << text;
        if (!remaining.empty()) {
            ASSERT_LE(remaining.back(), global_population.last_identity) << text;
        }
    }
}

TEST_F(exchange_test, missing_list_files_stop_with_the_condition) {
    int ids[2];
    EXPECT_EXIT(load_selection(ids), ::testing::ExitedWithCode(3),
                "^Assertion failed: fp != NULL, file variator.cpp, line [0-9]+\n$");
    EXPECT_EXIT(load_selection(nullptr), ::testing::ExitedWithCode(3),
                "^Assertion failed: id_array != NULL, file variator.cpp");
    EXPECT_EXIT(sync_archive(), ::testing::ExitedWithCode(3),
                "^Assertion failed: fp != NULL, file variator.cpp");
}

} // namespace
