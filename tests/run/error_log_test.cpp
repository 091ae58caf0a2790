// The error log's last message as optrun quotes it, and nothing where a
// link, FIFO or folder stands in its place.
#include "run/error_log.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using test_support::write_file;

TEST(error_log_test, quotes_the_message_of_the_last_line) {
    struct log_case {
        const char *text;
        const char *message;
    };
    const log_case cases[] = {
        {"Jan 1 in file a.c at line 3: first\nJan 1 in file b.c at line 9: no space left: "
         "result.txt\n\n",
         "no space left: result.txt"},
        {"a line of its own", "a line of its own"},
        {"", ""},
    };
    for (const auto &c : cases) {
        test_support::temp_dir run;
        write_file(run.file("brenk_error.log"), c.text);
        const auto folder = optrun::folder_handle::make(run.path());
        EXPECT_EQ(optrun::last_logged_message(folder), c.message) << c.text;
        const auto entry = optrun::last_log_entry(folder);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->message, c.message);
    }
}

TEST(error_log_test, a_link_fifo_or_folder_in_its_place_is_no_log) {
    test_support::temp_dir elsewhere;
    write_file(elsewhere.file("secret"), "in file x at line 1: not for the messages\n");
    for (const char *kind : {"link", "fifo", "folder"}) {
        test_support::temp_dir run;
        const std::string log = run.file("brenk_error.log");
        if (std::string(kind) == "link")
            std::filesystem::create_symlink(elsewhere.file("secret"), log);
        else if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(log);
        const auto folder = optrun::folder_handle::make(run.path());
        EXPECT_EQ(optrun::last_logged_message(folder), "") << kind;
        EXPECT_FALSE(optrun::last_log_entry(folder).has_value()) << kind;
    }
}

} // namespace
