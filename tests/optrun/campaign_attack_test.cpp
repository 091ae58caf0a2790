// optrun campaign under attack: runs started every way at once, links
// planted in the campaign folder, orphans of a killed run, inputs nested deep
// and full disks. The races are made deterministic: a run that never ends
// holds its folder while the others look.
#include "program_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

using namespace optrun_test;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;
namespace fs = std::filesystem;

// One run of about a second with the stand-in selector, or with `command`.
std::string one_run_campaign(const std::string &command = stub()) {
    return "name = \"attack\"\nseeds = \"1\"\n[defaults]\nlength = 8\nalpha = 1\nmu = 1\n"
           "lambda = 1\nmaxgen = 100\ntimeout = 1000\nselector_command = '" +
           command + "'\n";
}

std::vector<std::string> campaign_args(const temp_dir &dir, const std::string &command) {
    return {OPTRUN_BIN, "campaign", command, dir.file("c.toml"), "--dir", dir.file("c")};
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The one run's folder, as the campaign names it.
std::string only_run_folder(const temp_dir &dir) {
    auto listed = run_program(campaign_args(dir, "commands"), dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const auto &entry : fs::directory_iterator(dir.file("c/runs")))
        return entry.path().string();
    return "";
}

// A printed command line, run as a shell runs it.
std::vector<std::string> shell(const std::string &line) {
    return {"/bin/sh", "-c", "exec " + line};
}

bool lock_is_held(const std::string &run_dir) {
    const int fd = open((run_dir + "/campaign.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

std::int64_t modified(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
}

bool has(const finished &f, const std::string &text) {
    return f.err.find(text) != std::string::npos;
}

TEST(campaign_attack, a_commands_line_holds_its_folder_against_every_other_start) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign(stub("--hang-after 3")));
    auto listed = run_program(campaign_args(dir, "commands"), dir.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto lines = lines_of(listed.out);
    ASSERT_EQ(lines.size(), 1u) << listed.out;
    const std::string run_dir = fs::directory_iterator(dir.file("c/runs"))->path().string();

    // The line's run hangs in its third generation, holding its folder.
    started_program first(shell(lines[0]), dir.path());
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(run_dir + "/run_var"); }));
    EXPECT_TRUE(lock_is_held(run_dir));

    auto again = run_program(campaign_args(dir, "commands"), dir.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(has(again, "is in use by another run; left out")) << again.err;

    auto runner = run_program(campaign_args(dir, "run"), dir.path());
    EXPECT_EQ(runner.status, 0) << runner.err;
    EXPECT_TRUE(has(runner, "is running elsewhere")) << runner.err;
    EXPECT_TRUE(has(runner, "runs 0 done, 0 running, 1 running elsewhere, 0 failed of 1"))
        << runner.err;

    // A second copy of the line itself is refused as well.
    auto copy = run_program(shell(lines[0]), dir.path());
    EXPECT_EQ(copy.status, 75) << copy.err;
    EXPECT_TRUE(has(copy, "is in use by another run")) << copy.err;

    // Nothing of the first run was touched: it still runs and still has its files.
    EXPECT_TRUE(fs::exists(run_dir + "/run_cfg"));
    EXPECT_FALSE(fs::exists(run_dir + "/summary.json"));
    first.send(SIGTERM);
    EXPECT_EQ(first.wait().status, 128 + SIGTERM);
    EXPECT_EQ(summary_of(run_dir)["status"], "interrupted");
}

TEST(campaign_attack, a_second_runner_leaves_the_first_runners_runs_to_it) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign(stub("--hang-after 3")));
    started_program first(campaign_args(dir, "run"), dir.path());
    ASSERT_TRUE(test_support::wait_until([&] {
        return fs::exists(dir.file("c/runs")) && !fs::is_empty(dir.file("c/runs")) &&
               fs::exists(fs::directory_iterator(dir.file("c/runs"))->path() / "run_var");
    }));
    const std::string run_dir = fs::directory_iterator(dir.file("c/runs"))->path().string();
    // The runner handed its lock to the run, which holds it alone.
    EXPECT_TRUE(lock_is_held(run_dir));

    auto second = run_program(campaign_args(dir, "run"), dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(has(second, "runs 0 done, 0 running, 1 running elsewhere, 0 failed of 1"))
        << second.err;
    EXPECT_FALSE(has(second, "failed (")) << second.err;
    first.send(SIGTERM);
    EXPECT_EQ(first.wait().status, 128 + SIGTERM);
    EXPECT_EQ(summary_of(run_dir)["status"], "interrupted");
}

// Past the first few, the runs left to another are counted, not named: a
// second runner on a big campaign printed a line for each.
TEST(campaign_attack, a_second_runner_names_the_first_few_runs_it_leaves_and_counts_the_rest) {
    temp_dir dir;
    std::string text = one_run_campaign(stub("--hang-after 3"));
    text.replace(text.find("seeds = \"1\""), 11, "seeds = \"1-7\"");
    write_file(dir.file("c.toml"), text);
    started_program first(campaign_args(dir, "run"), dir.path());
    ASSERT_TRUE(test_support::wait_until([&] {
        if (!fs::exists(dir.file("c/runs")))
            return false;
        int hanging = 0;
        for (const auto &entry : fs::directory_iterator(dir.file("c/runs")))
            hanging += fs::exists(entry.path() / "run_var") ? 1 : 0;
        return hanging == 7;
    }));

    auto second = run_program(campaign_args(dir, "run"), dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    std::size_t named = 0;
    for (const auto &line : lines_of(second.err))
        named += line.find(" is running elsewhere (") != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 5u) << second.err;
    EXPECT_TRUE(has(second, "\noptrun campaign: ... and 2 more runs are running elsewhere; "
                            "left to them\n"))
        << second.err;
    EXPECT_TRUE(has(second, "runs 0 done, 0 running, 7 running elsewhere, 0 failed of 7"))
        << second.err;
    first.send(SIGTERM);
    EXPECT_EQ(first.wait().status, 128 + SIGTERM);
}

TEST(campaign_attack, a_run_left_to_another_is_taken_up_once_its_folder_is_free) {
    temp_dir dir;
    // Two runs: one with the stand-in selector, one whose selector waits for
    // the file "go" and then crashes.
    std::string text = one_run_campaign();
    text.replace(text.find("selector_command"), std::string::npos,
                 "[[grid]]\nselector_command = ['" + stub() + "', 'while [ ! -e " + dir.file("go") +
                     " ]; do sleep 0.05; done; exec " + stub("--crash-after 1") + "']\n");
    write_file(dir.file("c.toml"), text);
    auto listed = run_program(campaign_args(dir, "commands"), dir.path());
    ASSERT_EQ(lines_of(listed.out).size(), 2u) << listed.err;
    // `optrun run --dir FOLDER ...`, the waiting run's line naming the file.
    std::string waiting, held;
    for (const auto &line : lines_of(listed.out)) {
        std::stringstream words(line);
        std::string word;
        for (int i = 0; i < 4; ++i)
            words >> word;
        (line.find("crash-after") != std::string::npos ? waiting : held) = word;
    }

    const int lock = open((held + "/campaign.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    started_program runner(campaign_args(dir, "run"), dir.path());
    ASSERT_TRUE(test_support::wait_until([&] {
        return fs::exists(waiting + "/run_cfg") &&
               read_file(dir.file("test_stderr.txt")).find("is running elsewhere") !=
                   std::string::npos;
    }));
    close(lock);
    write_file(dir.file("go"), "");
    auto ended = runner.wait();
    EXPECT_EQ(ended.status, 1) << ended.err;
    EXPECT_TRUE(has(ended, "runs 1 done, 0 running, 1 failed of 2")) << ended.err;
    EXPECT_EQ(summary_of(held)["status"], "done");
}

// A run left to another and since finished or stopped there no longer counts
// as running elsewhere: a second runner's line read "2 running, 69 running
// elsewhere" when 6 ran elsewhere.
TEST(campaign_attack, a_second_runners_line_counts_what_runs_elsewhere_now) {
    temp_dir dir;
    // Two runs: one whose folder the test holds, one whose selector waits
    // for the file "go" before it starts.
    std::string text = one_run_campaign();
    text.replace(text.find("selector_command"), std::string::npos,
                 "[[grid]]\nselector_command = ['" + stub() + "', 'while [ ! -e " + dir.file("go") +
                     " ]; do sleep 0.05; done; exec " + stub() + "']\n");
    write_file(dir.file("c.toml"), text);
    auto listed = run_program(campaign_args(dir, "commands"), dir.path());
    ASSERT_EQ(lines_of(listed.out).size(), 2u) << listed.err;
    std::string held_line, held;
    for (const auto &line : lines_of(listed.out))
        if (line.find("while [") == std::string::npos) {
            held_line = line;
            std::stringstream words(line);
            for (int i = 0; i < 4; ++i)
                words >> held;
        }

    const int lock = open((held + "/campaign.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    started_program runner(campaign_args(dir, "run"), dir.path());
    const auto line_shown = [&](const std::string &line) {
        return test_support::wait_until(
            [&] { return read_file(dir.file("test_stderr.txt")).find(line) != std::string::npos; });
    };
    EXPECT_TRUE(line_shown("runs 0 done, 1 running, 1 running elsewhere, 0 failed of 2"));
    // Elsewhere it is now run to its end, holding its folder meanwhile.
    close(lock);
    fs::create_directory(dir.file("elsewhere"));
    ASSERT_EQ(run_program(shell(held_line), dir.file("elsewhere")).status, 0);
    EXPECT_TRUE(line_shown("runs 1 done, 1 running, 0 failed of 2"))
        << read_file(dir.file("test_stderr.txt"));
    write_file(dir.file("go"), "");
    auto ended = runner.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_TRUE(has(ended, "runs 2 done, 0 running, 0 failed of 2")) << ended.err;
}

TEST(campaign_attack, commands_clears_nothing_and_a_line_run_again_keeps_the_finished_run) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign());
    const std::string run_dir = only_run_folder(dir);
    write_file(run_dir + "/stale.txt", "from a cut-off run");

    auto listed = run_program(campaign_args(dir, "commands"), dir.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto lines = lines_of(listed.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(fs::exists(run_dir + "/stale.txt"));

    // The run clears its own folder, under its lock.
    auto ran = run_program(shell(lines[0]), dir.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_FALSE(fs::exists(run_dir + "/stale.txt"));
    EXPECT_EQ(summary_of(run_dir)["status"], "done");

    // A line printed before the run finished finds it done and leaves it.
    const auto written = modified(run_dir + "/summary.json");
    auto late = run_program(shell(lines[0]), dir.path());
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_TRUE(has(late, "holds this run done already")) << late.err;
    EXPECT_EQ(modified(run_dir + "/summary.json"), written);
}

// What an attacker plants in a fresh campaign folder, with the files outside
// that must stay as they are.
struct planted_link {
    const char *name;
    std::function<void(const temp_dir &, const std::string &run_dir)> plant;
    int run_status;
    int commands_status;
    const char *refused;
};

TEST(campaign_attack, links_in_the_campaign_folder_are_refused_or_removed_never_followed) {
    const std::vector<planted_link> cases = {
        {"a run folder",
         [](const temp_dir &dir, const std::string &run_dir) {
             fs::remove_all(run_dir);
             fs::create_symlink(dir.file("outside"), run_dir);
         },
         1, 2, "is a symbolic link where a folder should be"},
        {"runs/",
         [](const temp_dir &dir, const std::string &) {
             fs::remove_all(dir.file("c/runs"));
             fs::create_symlink(dir.file("outside"), dir.file("c/runs"));
         },
         2, 2, "c/runs is a symbolic link where a folder should be"},
        {"a lock",
         [](const temp_dir &dir, const std::string &run_dir) {
             fs::remove(run_dir + "/campaign.lock");
             fs::create_symlink(dir.file("outside/planted.lock"), run_dir + "/campaign.lock");
         },
         1, 2, "campaign.lock is a symbolic link where a file should be"},
        {"a file in a run folder",
         [](const temp_dir &dir, const std::string &run_dir) {
             fs::create_symlink(dir.file("outside/keep.txt"), run_dir + "/summary.json");
         },
         0, 0, ""},
    };
    for (const auto &c : cases) {
        for (const char *command : {"run", "commands"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            temp_dir dir;
            write_file(dir.file("c.toml"), one_run_campaign());
            fs::create_directories(dir.file("outside"));
            write_file(dir.file("outside/keep.txt"), "not the campaign's");
            const std::string run_dir = only_run_folder(dir);
            c.plant(dir, run_dir);

            auto result = run_program(campaign_args(dir, command), dir.path());
            EXPECT_EQ(result.status,
                      std::string(command) == "run" ? c.run_status : c.commands_status)
                << result.err;
            EXPECT_TRUE(has(result, c.refused)) << result.err;
            std::vector<std::string> outside;
            for (const auto &entry : fs::directory_iterator(dir.file("outside")))
                outside.push_back(entry.path().filename().string());
            EXPECT_EQ(outside, std::vector<std::string>{"keep.txt"});
            EXPECT_EQ(read_file(dir.file("outside/keep.txt")), "not the campaign's");
        }
    }
}

TEST(campaign_attack, files_the_campaign_writes_replace_a_planted_link) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign());
    fs::create_directories(dir.file("outside"));
    write_file(dir.file("outside/keep.txt"), "not the campaign's");
    only_run_folder(dir);
    for (const char *name : {"campaign.sbatch", "campaign.csv"})
        fs::create_symlink(dir.file("outside/keep.txt"), dir.file("c/") + name);
    EXPECT_EQ(run_program(campaign_args(dir, "slurm"), dir.path()).status, 0);
    EXPECT_EQ(run_program({OPTRUN_BIN, "campaign", "collect", dir.file("c")}, dir.path()).status,
              0);
    EXPECT_EQ(read_file(dir.file("outside/keep.txt")), "not the campaign's");
    EXPECT_FALSE(fs::is_symlink(dir.file("c/campaign.sbatch")));
    EXPECT_FALSE(fs::is_symlink(dir.file("c/campaign.csv")));
}

// Orphans of a run end however they can; those left are ours to remove.
void end_orphans(const std::string &pid_file) {
    std::stringstream pids(test_support::file_exists(pid_file) ? read_file(pid_file) : "");
    for (pid_t pid; pids >> pid;)
        if (read_file("/proc/" + std::to_string(pid) + "/comm") == "sleep\n")
            kill(pid, SIGKILL);
}

TEST(campaign_attack, no_program_of_a_run_holds_its_lock_so_an_orphan_blocks_no_resume) {
    temp_dir dir;
    // A selector that lists its descriptors, leaves a grandchild in a
    // session of its own and crashes in the second generation.
    write_file(dir.file("c.toml"),
               one_run_campaign("ls -l /proc/self/fd > fds.txt; setsid sleep 300 "
                                "> /dev/null 2>&1 & echo $! >> " +
                                dir.file("orphans.txt") + "; exec " + stub("--crash-after 2")));
    auto first = run_program(campaign_args(dir, "run"), dir.path());
    EXPECT_EQ(first.status, 1) << first.err;
    const std::string run_dir = fs::directory_iterator(dir.file("c/runs"))->path().string();
    const std::string fds = read_file(run_dir + "/fds.txt");
    EXPECT_NE(fds.find("/proc/"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("campaign.lock"), std::string::npos) << fds;

    auto resumed = run_program(campaign_args(dir, "commands"), dir.path());
    end_orphans(dir.file("orphans.txt"));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(lines_of(resumed.out).size(), 1u) << resumed.err;
}

bool alive(pid_t pid) {
    const std::string stat = test_support::file_exists("/proc/" + std::to_string(pid) + "/stat")
                                 ? read_file("/proc/" + std::to_string(pid) + "/stat")
                                 : "";
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// optrun, and the guard that would end the selector command's programs with
// it, are killed -9; the command's selector and its child live on. The resume
// ends them before it clears the folder, and its result is a clean run's.
TEST(campaign_attack, programs_of_a_killed_attempt_never_share_the_resumed_run) {
    temp_dir dir;
    // A shell forks the selector rather than becoming it, so that it
    // outlives the shell as a selector a user's script starts would.
    write_file(dir.file("c.toml"),
               one_run_campaign("sleep 300 & echo $! >> " + dir.file("orphans.txt") +
                                "; exec sh -c \"" + stub() + " \\\"\\$1\\\"; true\" sh"));
    const std::string run_dir = only_run_folder(dir);
    auto listed = run_program(campaign_args(dir, "commands"), dir.path());
    started_program attempt(shell(lines_of(listed.out).at(0)), dir.path());
    ASSERT_TRUE(offspring_passed(run_dir));
    const pid_t guard = process_named(dir.path(), "selector-guard");
    const pid_t selector = process_named(run_dir, "optrun_stub_sel");
    ASSERT_GT(guard, 0);
    ASSERT_GT(selector, 0);
    // optrun, held still, cannot stop the command when the guard goes first.
    attempt.send(SIGSTOP);
    kill(guard, SIGKILL);
    attempt.send(SIGKILL);
    attempt.wait();
    const pid_t orphan = std::stoi(read_file(dir.file("orphans.txt")));
    ASSERT_TRUE(alive(selector) && alive(orphan));

    auto resumed = run_program(campaign_args(dir, "run"), dir.path());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_FALSE(alive(selector));
    EXPECT_FALSE(alive(orphan));
    EXPECT_EQ(summary_of(run_dir)["status"], "done");
    end_orphans(dir.file("orphans.txt"));

    temp_dir clean;
    write_file(clean.file("c.toml"), read_file(dir.file("c.toml")));
    ASSERT_EQ(run_program(campaign_args(clean, "run"), clean.path()).status, 0);
    EXPECT_EQ(
        read_file(run_dir + "/result.txt"),
        read_file(clean.file("c/runs/" + fs::path(run_dir).filename().string()) + "/result.txt"));
}

TEST(campaign_attack, input_nested_deep_is_refused_with_its_file_and_line) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign());
    ASSERT_EQ(run_program(campaign_args(dir, "run"), dir.path()).status, 0);
    const std::string run_dir = fs::directory_iterator(dir.file("c/runs"))->path().string();
    std::string summary = read_file(run_dir + "/summary.json");
    summary.insert(summary.rfind('}'),
                   ",\n\"deep\": " + std::string(500000, '[') + std::string(500000, ']'));
    write_file(run_dir + "/summary.json", summary);

    auto collected = run_program({OPTRUN_BIN, "campaign", "collect", dir.file("c")}, dir.path());
    EXPECT_EQ(collected.status, 0) << collected.err;
    const std::string where = run_dir + "/summary.json:";
    EXPECT_TRUE(has(collected, where)) << collected.err;
    EXPECT_TRUE(has(collected, "nested deeper than 64 levels; counted unfinished"))
        << collected.err;
    // The run is done again from scratch.
    auto resumed = run_program(campaign_args(dir, "run"), dir.path());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(summary_of(run_dir)["status"], "done");

    for (const std::string &alpha : {std::string(200000, '(') + "1" + std::string(200000, ')'),
                                     std::string(400000, '-') + "1"}) {
        temp_dir deep;
        std::string text = one_run_campaign();
        text.replace(text.find("alpha = 1"), 9, "alpha = \"" + alpha + "\"");
        write_file(deep.file("c.toml"), text);
        auto refused = run_program(campaign_args(deep, "commands"), deep.path());
        EXPECT_EQ(refused.status, 2) << refused.err.substr(0, 400);
        EXPECT_TRUE(has(refused, "c.toml:5: alpha:")) << refused.err.substr(0, 400);
        EXPECT_TRUE(has(refused, "nested deeper than 100 levels")) << refused.err.substr(0, 400);
        EXPECT_LT(refused.err.size(), 400u);
    }
}

TEST(campaign_attack, first_starts_at_once_each_install_the_campaign_file_or_compare_with_it) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign());
    // A scratch name shared by every writer would be taken by this.
    fs::create_directories(dir.file("c/campaign.toml.tmp"));
    std::vector<std::unique_ptr<started_program>> starts;
    for (int i = 0; i < 8; ++i)
        starts.push_back(std::make_unique<started_program>(
            campaign_args(dir, i % 2 ? "commands" : "slurm"), dir.path()));
    for (auto &start : starts) {
        auto result = start->wait();
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(read_file(dir.file("c/campaign.toml")), read_file(dir.file("c.toml")));
    for (const auto &entry : fs::directory_iterator(dir.file("c")))
        EXPECT_EQ(entry.path().filename().string().find(".campaign.toml.scratch"),
                  std::string::npos);
}

// How many processes wait for the flock on `path`, as /proc/locks lists them.
int waiting_for_lock(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    int waiting = 0;
    for (const auto &line : lines_of(read_file("/proc/locks")))
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            ++waiting;
    return waiting;
}

// Both extensions are made to look at once: each waits for the campaign's
// lock, which the test holds until both do.
TEST(campaign_attack, two_extensions_at_once_are_decided_one_after_the_other) {
    temp_dir dir;
    write_file(dir.file("c.toml"), one_run_campaign());
    ASSERT_EQ(run_program(campaign_args(dir, "commands"), dir.path()).status, 0);
    const std::string seeds = one_run_campaign();
    write_file(dir.file("seeds.toml"),
               std::string(seeds).replace(seeds.find("seeds = \"1\""), 11, "seeds = \"1-3\""));
    write_file(dir.file("selector.toml"), seeds + "[[grid]]\nmaxgen = [100, 200]\n");
    const int lock = open(dir.file("c/campaign.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::vector<std::unique_ptr<started_program>> extensions;
    for (const char *file : {"seeds.toml", "selector.toml"})
        extensions.push_back(std::make_unique<started_program>(
            std::vector<std::string>{OPTRUN_BIN, "campaign", "commands", dir.file(file), "--dir",
                                     dir.file("c")},
            dir.path()));
    EXPECT_TRUE(test_support::wait_until(
        [&] { return waiting_for_lock(dir.file("c/campaign.lock")) == 2; }));
    close(lock);
    std::vector<finished> ends;
    for (auto &extension : extensions)
        ends.push_back(extension->wait());
    // The one that came second finds the other's runs missing from its file and refuses.
    const int first = ends[0].status == 0 ? 0 : 1;
    const finished &second = ends[1 - first];
    EXPECT_EQ(ends[first].status, 0) << ends[first].err;
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_TRUE(has(second, "no longer has")) << second.err;
    EXPECT_EQ(read_file(dir.file("c/campaign.toml")),
              read_file(dir.file(first == 0 ? "seeds.toml" : "selector.toml")));
}

TEST(campaign_attack, a_run_folder_that_cannot_be_made_is_a_refusal) {
    temp_dir dir;
    for (const std::string &folder : {dir.file(std::string(300, 'x')), std::string("/proc/x")}) {
        auto refused = run_program({OPTRUN_BIN, "run", "--dir", folder, "--maxgen", "5",
                                    "--selector-command", stub(), "--quiet"},
                                   dir.path());
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_TRUE(has(refused, "the run was not started")) << refused.err;
        EXPECT_TRUE(has(refused, "cannot be made (")) << refused.err;
    }
}

// A shell in a mount namespace of its own with a small tmpfs at `mount`, or
// nothing when this machine allows none.
std::optional<std::vector<std::string>> on_full_disk(const std::string &mount,
                                                     const std::string &script) {
    if (run_program({"/usr/bin/unshare", "-rm", "/bin/true"}, "/").status != 0)
        return std::nullopt;
    return std::vector<std::string>{"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                                    "mount -t tmpfs -o size=256k tmpfs '" + mount +
                                        "' || exit 99; " + script};
}

TEST(campaign_attack, a_full_disk_is_named_with_the_file_it_stopped) {
    temp_dir dir;
    fs::create_directories(dir.file("disk"));
    write_file(dir.file("c.toml"), one_run_campaign());
    const std::string fill = "cat /dev/zero > disk/fill 2>/dev/null; ";
    const std::string optrun = std::string("'") + OPTRUN_BIN + "'";
    auto single = on_full_disk(dir.file("disk"), fill + "exec " + optrun +
                                                     " run --dir disk/run --quiet --maxgen 5 "
                                                     "--selector-command '" +
                                                     stub() + "'");
    if (!single)
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    auto alone = run_program(*single, dir.path());
    ASSERT_NE(alone.status, 99) << alone.err;
    EXPECT_EQ(alone.status, 1) << alone.err;
    EXPECT_TRUE(has(alone, "cannot write disk/run/run_cfg (No space left on device)")) << alone.err;

    auto runner = on_full_disk(dir.file("disk"), optrun +
                                                     " campaign commands c.toml --dir "
                                                     "disk/c > /dev/null && " +
                                                     fill + "exec " + optrun +
                                                     " campaign run c.toml --dir disk/c");
    auto campaign = run_program(*runner, dir.path());
    EXPECT_EQ(campaign.status, 1) << campaign.err;
    EXPECT_TRUE(has(campaign, "optrun.log is empty: the disk holding it is full (No space left "
                              "on device)"))
        << campaign.err;

    // The direct engine quotes the variator's log line, file and reason, as
    // the protocol engine does: the disk is left room for the run's start
    // but not for its result file.
    auto direct = on_full_disk(dir.file("disk"),
                               "head -c 236k /dev/zero > disk/fill; exec " + optrun +
                                   " run --engine direct --dir disk/direct --quiet --maxgen 3 "
                                   "--alpha 200 --mu 200 --lambda 200 --length 512");
    auto failed = run_program(*direct, dir.path());
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_TRUE(has(failed, "the variator failed: error in state 4; its error log says: couldn't "
                            "write result file result.txt: No space left on device"))
        << failed.err;
}

} // namespace
