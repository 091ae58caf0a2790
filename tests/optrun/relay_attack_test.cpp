// An outside selector that breaks the protocol, scripted in the stand-in
// selector: it answers without consuming, replaces exchange files by links,
// FIFOs and folders, or writes one state again and again. Each run ends
// within its timeout, blames the selector by name and writes nothing
// outside its folder.
#include "program_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using namespace optrun_test;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

std::vector<std::string> relayed_run(const std::string &run_dir, const std::string &misbehave) {
    return {OPTRUN_BIN,
            "run",
            "--dir",
            run_dir,
            "--length",
            "8",
            "--alpha",
            "4",
            "--mu",
            "4",
            "--lambda",
            "4",
            "--maxgen",
            "1000000",
            "--quiet",
            "--timeout",
            "2",
            "--selector-command",
            stub("--misbehave-after " + misbehave)};
}

struct misbehaviour {
    const char *how;
    const char *message;
};

TEST(relay_attack, every_way_to_stop_making_progress_ends_the_run_blaming_the_selector) {
    const misbehaviour cases[] = {
        {"2 keep-var", "wrote state 2 without consuming run_var"},
        {"2 burst-2", "wrote state 2 without consuming run_var"},
        {"2 var-link", "run_var is a symbolic link"},
        {"2 var-fifo", "run_var is not a regular file"},
        {"2 var-folder", "run_var is not a regular file"},
        {"2 sel-after", "run_sel is not a regular file"},
        {"2 link-sta", "run_sta is a symbolic link"},
        {"2 link-arc", "run_arc is a symbolic link"},
        {"0 repeat-1", "stopped answering: nothing happened for 2 s in state 1"},
        {"2 repeat-9", "wrote state 9 again and again"},
        {"2 repeat-6", "wrote state 6 again and again"},
        {"2 repeat-3", "stopped answering: nothing happened for 2 s in state 3"},
        {"2 repeat-0", "wrote state 0 again and again"},
        {"2 repeat-11", "wrote state 11 again and again"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        write_file(dir.file("outside.txt"), "outside\n");
        const std::string run_dir = dir.file("run");
        const auto done = run_program(relayed_run(run_dir, c.how), dir.path());
        EXPECT_EQ(done.status, 1) << c.how << ": " << done.err;
        EXPECT_NE(done.err.find("optrun: the selector failed: "), std::string::npos)
            << c.how << ": " << done.err;
        EXPECT_NE(done.err.find(c.message), std::string::npos) << c.how << ": " << done.err;
        EXPECT_EQ(read_file(dir.file("outside.txt")), "outside\n") << c.how;
        if (done.status >= 0) {
            EXPECT_EQ(summary_of(run_dir)["failure"]["program"], "selector") << c.how;
        }
    }
}

// A selector that puts a FIFO or a link where its log was and fails: the
// failure message, which quotes the log, neither blocks on the FIFO nor
// reads through the link; it says what stood there instead.
TEST(relay_attack, a_log_replaced_by_a_fifo_or_link_is_named_not_read) {
    struct log_case {
        const char *make;
        const char *said;
    };
    const log_case cases[] = {
        {"mkfifo selector.log", "selector.log is not a regular file, not a log; not read"},
        {"ln -s ../outside.txt selector.log",
         "selector.log is a symbolic link, not a log; not read"},
    };
    for (const std::string engine : {"protocol", "direct"})
        for (const auto &c : cases) {
            SCOPED_TRACE(engine + ": " + c.make);
            temp_dir dir;
            write_file(dir.file("outside.txt"), "outside the run\n");
            write_file(dir.file("selector.sh"),
                       std::string("rm -f selector.log\n") + c.make + "\necho gone >&2\nexit 3\n");
            const std::string run_dir = dir.file("run");
            auto args = relayed_run(run_dir, "0 none");
            args.back() = "sh " + dir.file("selector.sh");
            args.insert(args.begin() + 2, {"--engine", engine});
            const auto done = run_program(args, dir.path());
            EXPECT_EQ(done.status, 1) << done.err;
            EXPECT_NE(done.err.find("the selector failed: exit status 3"), std::string::npos)
                << done.err;
            EXPECT_NE(done.err.find(c.said), std::string::npos) << done.err;
            EXPECT_EQ(done.err.find("outside the run"), std::string::npos) << done.err;
        }
}

} // namespace
