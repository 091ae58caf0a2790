// What a run's programs get from optrun and what becomes of their own
// children: no descriptor of optrun's (its progress.csv, a campaign lock it
// holds), a guard that reads as one, and no descendant left after the run,
// even one that left its group and session, or one whose guard was killed.
#include "program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

using namespace optrun_test;
using std::chrono::seconds;
using test_support::temp_dir;
using test_support::wait_until;
using test_support::write_file;

std::vector<std::string> optrun_run(const std::string &run_dir, const std::string &command,
                                    const std::string &maxgen) {
    return {OPTRUN_BIN, "run",  "--dir",   run_dir,     "--length", "8",
            "--alpha",  "4",    "--mu",    "4",         "--lambda", "4",
            "--maxgen", maxgen, "--quiet", "--timeout", "30",       "--selector-command",
            command};
}

TEST(optrun_descendants, the_selector_holds_no_descriptor_of_optrun_and_its_orphans_end_too) {
    temp_dir dir;
    const std::string run_dir = dir.file("run");
    // Held as a campaign runner holds a run folder's lock, and inherited by optrun.
    const int held = open(dir.file("campaign.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    write_file(dir.file("selector.sh"), "ls -l /proc/$$/fd > fds.txt\n"
                                        "setsid sleep 300 &\n"
                                        "exec " +
                                            stub() + " \"$@\"\n");
    auto run = run_program(optrun_run(run_dir, "sh " + dir.file("selector.sh"), "20"), dir.path(),
                           seconds(90));
    close(held);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string fds = test_support::read_file(run_dir + "/fds.txt");
    EXPECT_NE(fds.find("selector.log"), std::string::npos) << fds;
    for (const char *file : {"campaign.lock", "progress.csv", "variator.log"})
        EXPECT_EQ(fds.find(file), std::string::npos) << file << " in\n" << fds;
    // The sleep left the selector's group and session; it still ends with the run.
    EXPECT_TRUE(wait_until([&] { return processes_in(run_dir).empty(); }, seconds(10)));
}

TEST(optrun_descendants, the_guard_of_a_selector_command_is_named_for_what_it_is) {
    temp_dir dir;
    const std::string run_dir = dir.file("run");
    // The guard is optrun's own child, so it stays in optrun's folder.
    started_program run(optrun_run(run_dir, stub(), "1000000"), dir.path());
    pid_t guard = -1;
    ASSERT_TRUE(wait_until(
        [&] { return (guard = process_named(dir.path(), "selector-guard")) > 0; }, seconds(20)));
    std::string command_line =
        test_support::read_file("/proc/" + std::to_string(guard) + "/cmdline");
    EXPECT_EQ(command_line.substr(0, command_line.find('\0')), "selector-guard");
    run.send(SIGTERM);
    EXPECT_EQ(run.wait().status, 143);
}

// The guard alone is killed -9. Were optrun killed next, nothing would end the
// command's programs, so optrun stops them at once, in either engine: while
// the run goes, and while it waits for the command to end after the variator
// finished (the selector done, its shell sleeping).
TEST(optrun_descendants, a_selector_command_that_loses_its_guard_is_stopped_with_its_programs) {
    struct guard_case {
        const char *when;
        const char *maxgen;
        const char *script_end;
    };
    const guard_case cases[] = {
        {"while the run goes", "1000000", "exec " STUB_SELECTOR_BIN " \"$@\"\n"},
        {"after the variator finished", "5",
         STUB_SELECTOR_BIN " \"$@\"\ntouch selector.done\nexec sleep 300\n"}};
    for (const std::string engine : {"protocol", "direct"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(engine + ", " + c.when);
            temp_dir dir;
            const std::string run_dir = dir.file("run");
            const bool after_the_end = std::string(c.maxgen) == "5";
            write_file(dir.file("selector.sh"),
                       std::string("sleep 300 &\necho $! > sleep.pid\n") + c.script_end);
            auto args = optrun_run(run_dir, "sh " + dir.file("selector.sh"), c.maxgen);
            args.insert(args.begin() + 2, {"--engine", engine});
            started_program run(args, dir.path());
            pid_t guard = -1;
            ASSERT_TRUE(wait_until(
                [&] {
                    return test_support::file_exists(
                               run_dir + (after_the_end ? "/selector.done" : "/sleep.pid")) &&
                           (guard = process_named(dir.path(), "selector-guard")) > 0;
                },
                seconds(20)));
            ASSERT_EQ(kill(guard, SIGKILL), 0);
            auto ended = run.wait();
            // After the variator finished the result is whole: the stop costs a warning.
            EXPECT_EQ(ended.status, after_the_end ? 0 : 1) << ended.err;
            EXPECT_NE(ended.err.find(
                          std::string(after_the_end ? "the selector " : "the selector failed: ") +
                          "lost its guard (killed by signal 9 (Killed)), so nothing would end its "
                          "programs"),
                      std::string::npos)
                << ended.err;
            EXPECT_TRUE(wait_until([&] { return processes_in(run_dir).empty(); }, seconds(10)));
            EXPECT_EQ(summary_of(run_dir)["status"], after_the_end ? "done" : "failed");
        }
    }
}

} // namespace
