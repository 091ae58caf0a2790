// The text layer under every exchange file: the token scanner's formatted-input
// rules, the exponent format of objective values, and the error log's entries.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "framework/exchange_text.h"
#include "framework/variator.h"
#include "tests/framework/text_match.h"
#include "tests/support/test_support.h"

namespace {

struct int_case {
    const char *text;
    scan_result result;
    int value;        // the value read, or what the variable keeps (-7)
    const char *rest; // the next word after the read
};

TEST(token_scanner_test, read_int_follows_formatted_input) {
    const std::string many_nines(1000, '9');
    const std::string many_zeros_then_7 = std::string(1000, '0') + "7";
    const int_case cases[] = {
        {"  42 END", scan_result::ok, 42, "END"},
        {"7xyz", scan_result::ok, 7, "xyz"},
        {"+8 x", scan_result::ok, 8, "x"},
        {"-2147483648", scan_result::ok, INT_MIN, ""},
        {"2147483647", scan_result::ok, INT_MAX, ""},
        {"2147483648 END", scan_result::out_of_range, INT_MAX, "END"},
        {"-2147483649", scan_result::out_of_range, INT_MIN, ""},
        {many_nines.c_str(), scan_result::out_of_range, INT_MAX, ""},
        {many_zeros_then_7.c_str(), scan_result::ok, 7, ""},
        // Not a number: nothing is consumed and the variable is left alone.
        {"END 3", scan_result::no_match, -7, "END"},
        {"- 3", scan_result::no_match, -7, "-"},
        {"+x", scan_result::no_match, -7, "+x"},
        {"", scan_result::end_of_input, -7, ""},
        {" \n\t ", scan_result::end_of_input, -7, ""},
    };
    for (const int_case &c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 40));
        token_scanner scanner(c.text);
        int value = -7;
        EXPECT_EQ(scanner.read_int(value), c.result);
        EXPECT_EQ(value, c.value);
        std::string word;
        scanner.read_word(word);
        EXPECT_EQ(word, c.rest);
    }
}

TEST(token_scanner_test, read_double_and_read_word) {
    token_scanner scanner(" 0.01x 1e-3\n-2.5E2 END");
    double value = 0;
    ASSERT_EQ(scanner.read_double(value), scan_result::ok);
    EXPECT_EQ(value, 0.01);
    std::string word;
    ASSERT_EQ(scanner.read_word(word), scan_result::ok);
    EXPECT_EQ(word, "x");
    ASSERT_EQ(scanner.read_double(value), scan_result::ok);
    EXPECT_EQ(value, 1e-3);
    ASSERT_EQ(scanner.read_double(value), scan_result::ok);
    EXPECT_EQ(value, -250.0);
    EXPECT_EQ(scanner.read_double(value), scan_result::no_match);
    EXPECT_EQ(value, -250.0);
    ASSERT_EQ(scanner.read_word(word), scan_result::ok);
    EXPECT_EQ(word, "END");
    EXPECT_EQ(scanner.read_word(word), scan_result::end_of_input);
    EXPECT_EQ(scanner.read_double(value), scan_result::end_of_input);
}

TEST(append_scientific_test, writes_six_decimals_and_a_three_digit_exponent) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {3, "3.000000E+000"},         {0, "0.000000E+000"},
        {12.5, "1.250000E+001"},      {1e-5, "1.000000E-005"},
        {1e100, "1.000000E+100"},     {-0.5, "-5.000000E-001"},
        {1e-300, "1.000000E-300"},    {9.9999996, "1.000000E+001"},
        {123456789, "1.234568E+008"}, {std::numeric_limits<double>::max(), "1.797693E+308"},
    };
    for (const auto &c : cases) {
        std::string out = "x ";
        append_scientific(out, c.value);
        EXPECT_EQ(out, std::string("x ") + c.text);
    }
}

TEST(append_scientific_test, whole_numbers_match_the_c_format_with_a_widened_exponent) {
    std::vector<double> values{-0.0, -1, 0.5, 4095.5, 1e7, 123456};
    for (int v = 0; v <= 5000; ++v) {
        values.push_back(v);
    }
    for (double v : values) {
        char c_text[64];
        std::snprintf(c_text, sizeof c_text, "%E", v);
        const std::string c_form(c_text);
        const std::size_t digits = c_form.size() - 2; // E+03 becomes E+003
        const std::string expected = c_form.substr(0, digits) + "0" + c_form.substr(digits);
        std::string out;
        append_scientific(out, v);
        ASSERT_EQ(out, expected) << v;
    }
}

// ---- Error log -----------------------------------------------------------------

TEST(append_log_test, writes_the_four_entry_forms_and_appends) {
    test_support::temp_dir dir;
    test_support::working_dir cwd(dir.path());
    EXPECT_EQ(append_log("log.txt", "unit.cpp", 12, "first"), 0);
    EXPECT_EQ(append_log("log.txt", "unit.cpp", -1, "second"), 0);
    EXPECT_EQ(append_log("log.txt", nullptr, 34, "error in state 2 \n"), 0);
    EXPECT_EQ(append_log("log.txt", nullptr, -1, "fourth"), 0);
    const char *expected = "{stamp} in file unit.cpp at line 12: first\n"
                           "{stamp} in file unit.cpp: second\n"
                           "{stamp} at line 34: error in state 2 \n\n"
                           "{stamp}: fourth\n";
    std::string log = test_support::read_file(dir.file("log.txt"));
    EXPECT_TRUE(matches_pattern(log, expected)) << log;
}

TEST(append_log_test, without_a_log_name_writes_to_standard_error) {
    test_support::temp_dir dir;
    test_support::working_dir cwd(dir.path());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(append_log(nullptr, "unit.cpp", 5, "message"), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(matches_pattern(err, "{stamp} at line 5: message\n")) << err;
}

TEST(save_state_test, refuses_a_state_outside_0_to_11) {
    test_support::temp_dir dir;
    test_support::working_dir cwd(dir.path());
    derive_file_names("run_");
    for (int state : {-1, 12}) {
        EXPECT_EXIT(save_state(state), ::testing::ExitedWithCode(3),
                    "^Assertion failed: 0 <= state <= 11, file variator_internal\\.cpp, line "
                    "[0-9]+\n$");
    }
    EXPECT_FALSE(test_support::file_exists(dir.file("run_sta")));
    save_state(11);
    EXPECT_EQ(test_support::read_file(dir.file("run_sta")), "11");
    save_state(0);
    EXPECT_EQ(test_support::read_file(dir.file("run_sta")), "0");
}

// Rewriting in place must leave exactly the new bytes, whether the file grows,
// shrinks or does not exist yet.
TEST(rewrite_file_test, leaves_exactly_the_new_text) {
    test_support::temp_dir dir;
    const std::string path = dir.file("f");
    for (rewrite_view view : {rewrite_view::settled, rewrite_view::polled}) {
        std::remove(path.c_str());
        for (const char *text : {"0", "6\n3 1.000000E+000 \nEND", "11", "0", "", "3"}) {
            ASSERT_TRUE(rewrite_file(path, text, view));
            EXPECT_EQ(test_support::read_file(path), text);
        }
    }
    EXPECT_FALSE(rewrite_file(dir.path(), "0", rewrite_view::settled)); // a folder
    EXPECT_FALSE(rewrite_file(dir.file("missing/f"), "0", rewrite_view::polled));
}

// The same with the old size given, as a caller that has just read the file
// gives it; a file removed since is written anew all the same.
TEST(rewrite_file_test, with_the_old_size_known_leaves_exactly_the_new_text) {
    test_support::temp_dir dir;
    const std::string path = dir.file("f");
    for (rewrite_view view : {rewrite_view::settled, rewrite_view::polled}) {
        std::string old = "0";
        test_support::write_file(path, old);
        for (const char *text : {"6\n3 1.000000E+000 \nEND", "11", "0", "", "3"}) {
            ASSERT_TRUE(rewrite_file(path, text, view, old.size()));
            EXPECT_EQ(test_support::read_file(path), text);
            old = text;
        }
        std::remove(path.c_str());
        ASSERT_TRUE(rewrite_file(path, "0", view, 2));
        EXPECT_EQ(test_support::read_file(path), "0");
    }
}

// Sizes on either side of what one read of the stream's buffer brings, and
// of half of it, where a short read is taken for the end.
TEST(read_text_file_test, reads_every_byte_in_either_way_of_finding_the_end) {
    test_support::temp_dir dir;
    const std::string path = dir.file("f");
    for (std::size_t size : {0, 1, 26, 32767, 32768, 65535, 65536, 200001}) {
        std::string written(size, ' ');
        for (std::size_t i = 0; i < size; ++i) {
            written[i] = static_cast<char>('a' + i * 7 % 26);
        }
        test_support::write_file(path, written);
        for (read_end end : {read_end::reported, read_end::short_read}) {
            std::string text = "stale";
            ASSERT_TRUE(read_text_file(path, text, end)) << size;
            EXPECT_EQ(text, written) << size;
        }
    }
}

// A read that fails is the end of the text, not of the program.
TEST(read_text_file_test, a_folder_reads_as_empty_and_a_missing_file_fails) {
    test_support::temp_dir dir;
    for (read_end end : {read_end::reported, read_end::short_read}) {
        std::string text = "stale";
        EXPECT_TRUE(read_text_file(dir.path(), text, end));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(read_text_file(dir.file("missing"), text, end));
    }
}

// A size read earlier may be trusted for one rewrite in the same pass only:
// a stale size that is not above the new text's would leave the tail of a
// longer file behind.
TEST(read_sizes_test, a_size_serves_one_rewrite_in_the_pass_that_read_it) {
    test_support::temp_dir dir;
    test_support::working_dir cwd(dir.path());
    derive_file_names("run_");
    const std::string longer = "30\n10 6.300000E+001 \nEND";

    test_support::write_file("run_var", "0");
    ASSERT_FALSE(var_pending());
    write_consumed_flag(files.var);
    test_support::write_file("run_var", longer);
    write_consumed_flag(files.var);
    EXPECT_EQ(test_support::read_file("run_var"), "0") << "a size used twice";

    ASSERT_FALSE(var_pending());
    test_support::write_file("run_sta", "11");
    ASSERT_EQ(load_state(), 11);
    test_support::write_file("run_var", longer);
    write_consumed_flag(files.var);
    EXPECT_EQ(test_support::read_file("run_var"), "0") << "a size kept past a state reading";

    save_state(0); // "11" read in this pass: cut before "0" is written
    EXPECT_EQ(test_support::read_file("run_sta"), "0");
}

} // namespace
