// Hostile names end to end: campaign and run folders, and a selector
// command, holding blanks, quotes, $(), backticks, '#', '%', '\', line breaks
// or a leading '-'. Each reaches no shell unquoted (the marker file that
// their `touch` would make never appears), every file stays in its folder,
// and the printed commands, run by bash and by GNU parallel, start exactly
// the runs of the campaign.
#include "program_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using namespace optrun_test;
using nlohmann::json;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;
namespace fs = std::filesystem;

const std::vector<std::string> small_runs = {"semo-dim2-length8-alpha1-mu1-lambda1-maxgen30-seed1",
                                             "semo-dim2-length8-alpha1-mu1-lambda1-maxgen30-seed2"};
const char *small_campaign = "name = \"small\"\nseeds = \"1-2\"\n[defaults]\nselector = \"semo\"\n"
                             "length = 8\nalpha = 1\nmu = 1\nlambda = 1\nmaxgen = 30\n";

// A scratch folder with the marker that any executed `touch` would make.
struct scene {
    temp_dir dir;
    std::string marker = dir.file("PWNED");
    std::string touch = "$(touch " + marker + ") `touch " + marker + "`";

    // Folder names relative to dir; each makes its own nested folders.
    std::vector<std::string> folders(bool with_line_break) const {
        std::vector<std::string> names = {"it's \"a\" " + touch + " x;y \\ %j #z &", "-rf " + touch,
                                          "--quiet"};
        if (with_line_break)
            names.push_back("two\nlines " + touch);
        return names;
    }

    // The names directly in dir, apart from the test's own output files.
    std::set<std::string> top_level() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("test_std", 0) != 0)
                names.insert(name);
        }
        return names;
    }

    std::set<std::string> expected_top_level(const std::vector<std::string> &made) const {
        std::set<std::string> names = {"small.toml"};
        for (const auto &folder : made)
            names.insert(folder.substr(0, folder.find('/')));
        return names;
    }
};

std::vector<std::string> folders_in(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code none;
    for (const auto &entry : fs::directory_iterator(dir, none))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> campaign(const std::string &command, const std::string &folder) {
    return {OPTRUN_BIN, "campaign", command, "small.toml", "--dir=" + folder};
}

// campaign.csv's status column, run by run, as `campaign collect` writes it.
std::map<std::string, std::string> collected(const scene &s, const std::string &folder) {
    auto collect = run_program({OPTRUN_BIN, "campaign", "collect", "--", folder}, s.dir.path());
    EXPECT_EQ(collect.status, 0) << collect.err;
    std::map<std::string, std::string> status;
    std::istringstream csv(read_file(s.dir.file(folder + "/campaign.csv")));
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
        // The status lies after the settings; the folder name is the first cell.
        const std::string run = line.substr(0, line.find(','));
        status[run] = line.find(",done,") != std::string::npos ? "done" : "not done";
    }
    return status;
}

void expect_runs_done(const scene &s, const std::string &folder) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(folders_in(s.dir.file(folder + "/runs")), small_runs);
    const std::map<std::string, std::string> all_done = {{small_runs[0], "done"},
                                                         {small_runs[1], "done"}};
    EXPECT_EQ(collected(s, folder), all_done);
}

TEST(hostile_names, campaign_run_and_collect_keep_to_the_folder) {
    scene s;
    write_file(s.dir.file("small.toml"), small_campaign);
    const auto folders = s.folders(true);
    for (const auto &folder : folders) {
        auto run = run_program(campaign("run", folder), s.dir.path(), std::chrono::seconds(90));
        ASSERT_EQ(run.status, 0) << folder << "\n" << run.err;
        expect_runs_done(s, folder);
    }
    EXPECT_FALSE(fs::exists(s.marker));
    EXPECT_EQ(s.top_level(), s.expected_top_level(folders));
}

TEST(hostile_names, printed_commands_start_exactly_the_campaign_in_bash_and_parallel) {
    const bool have_parallel = fs::exists("/usr/bin/parallel");
    scene s;
    write_file(s.dir.file("small.toml"), small_campaign);
    std::vector<std::string> made;
    for (const auto &folder : s.folders(false)) {
        for (const std::string shell : {"bash", "parallel"}) {
            if (shell == "parallel" && !have_parallel)
                continue;
            const std::string campaign_folder = folder + "/" + shell;
            made.push_back(campaign_folder);
            auto commands = run_program(campaign("commands", campaign_folder), s.dir.path());
            ASSERT_EQ(commands.status, 0) << commands.err;
            EXPECT_EQ(std::count(commands.out.begin(), commands.out.end(), '\n'), 2)
                << commands.out;
            write_file(s.dir.file("commands.txt"), commands.out);
            const std::string line = shell == "bash" ? "bash commands.txt"
                                                     : "parallel -j 2 --halt now,fail=1 "
                                                       "< commands.txt";
            auto ran = run_program({"/bin/sh", "-c", line}, s.dir.path(), std::chrono::seconds(90));
            ASSERT_EQ(ran.status, 0) << commands.out << ran.err;
            fs::remove(s.dir.file("commands.txt"));
            expect_runs_done(s, campaign_folder);
        }
    }
    EXPECT_FALSE(fs::exists(s.marker));
    EXPECT_EQ(s.top_level(), s.expected_top_level(made));
    if (!have_parallel)
        GTEST_SKIP() << "GNU parallel is not installed; bash alone was tried";
}

// A line break is one word to a shell but two lines to GNU parallel: the
// commands are refused, and nothing is printed, created or cleared.
TEST(hostile_names, a_line_break_stops_the_commands_and_the_slurm_script) {
    scene s;
    write_file(s.dir.file("small.toml"), small_campaign);
    const std::string folder = "two\nlines " + s.touch;
    for (const char *command : {"commands", "slurm"}) {
        auto refused = run_program(campaign(command, folder), s.dir.path());
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(refused.out, "") << command;
        EXPECT_NE(refused.err.find("holds a line break"), std::string::npos) << refused.err;
        EXPECT_EQ(folders_in(s.dir.file(folder + "/runs")), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(s.dir.file(folder + "/campaign.sbatch")));
    }
    EXPECT_FALSE(fs::exists(s.marker));
}

std::string toml_string(const std::string &text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += (c == '"' || c == '\\' ? "\\" : "") + std::string(1, c);
    }
    return quoted + "\"";
}

// A selector command is run by a shell, as its writer meant it: the words in
// its own quotes reach the selector as they are, never run as commands.
TEST(hostile_names, a_selector_command_reaches_the_selector_as_written) {
    scene s;
    const std::string quoted_stub = "'" + std::string(STUB_SELECTOR_BIN) + "'";
    const std::string hostile_word = "'it'\\''s \"a\" " + s.touch + " ; -x'";
    const std::vector<std::string> commands = {quoted_stub + " " + hostile_word,
                                               quoted_stub + " \\\n  " + hostile_word};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string toml =
            "name = \"c\"\n[defaults]\nselector_command = " + toml_string(commands[i]) +
            "\nlength = 8\nalpha = 1\nmu = 1\nlambda = 1\nmaxgen = 20\n";
        write_file(s.dir.file("c.toml"), toml);
        const std::string folder = "c" + std::to_string(i);
        // Through the printed command where it fits on a line, else through the runner.
        if (commands[i].find('\n') == std::string::npos) {
            auto printed = run_program(
                {OPTRUN_BIN, "campaign", "commands", "c.toml", "--dir", folder}, s.dir.path());
            ASSERT_EQ(printed.status, 0) << printed.err;
            write_file(s.dir.file("commands.txt"), printed.out);
            auto ran = run_program({"/bin/bash", "commands.txt"}, s.dir.path());
            ASSERT_EQ(ran.status, 0) << printed.out << ran.err;
        } else {
            auto ran = run_program({OPTRUN_BIN, "campaign", "run", "c.toml", "--dir", folder},
                                   s.dir.path());
            ASSERT_EQ(ran.status, 0) << ran.err;
        }
        const auto runs = folders_in(s.dir.file(folder + "/runs"));
        ASSERT_EQ(runs.size(), 1u);
        const json summary =
            json::parse(read_file(s.dir.file(folder + "/runs/" + runs[0] + "/summary.json")));
        EXPECT_EQ(summary["settings"]["selector_command"], commands[i]);
        EXPECT_EQ(summary["ended_by"], "generation limit");
    }
    EXPECT_FALSE(fs::exists(s.marker));
}

TEST(hostile_names, optrun_run_keeps_to_a_hostile_run_folder) {
    scene s;
    std::vector<std::string> made;
    for (const auto &folder : s.folders(true)) {
        made.push_back(folder);
        auto run = run_program({OPTRUN_BIN, "run", "--dir=" + folder, "--length", "8", "--alpha",
                                "1", "--mu", "1", "--lambda", "1", "--maxgen", "20",
                                "--selector-command", std::string(STUB_SELECTOR_BIN), "--quiet"},
                               s.dir.path());
        ASSERT_EQ(run.status, 0) << folder << "\n" << run.err;
        EXPECT_EQ(json::parse(read_file(s.dir.file(folder + "/summary.json")))["generations"], 20);
    }
    // A selector command that starts with '-' is a command to the shell, not its options.
    auto dashed = run_program(
        {OPTRUN_BIN, "run", "--dir=dashed", "--maxgen", "5", "--selector-command=-v", "--quiet"},
        s.dir.path());
    EXPECT_NE(dashed.status, 0);
    EXPECT_NE(read_file(s.dir.file("dashed/selector.log")).find("-v: not found"), std::string::npos)
        << read_file(s.dir.file("dashed/selector.log"));
    made.push_back("dashed");
    EXPECT_FALSE(fs::exists(s.marker));
    std::set<std::string> expected = s.expected_top_level(made);
    expected.erase("small.toml");
    EXPECT_EQ(s.top_level(), expected);
}

} // namespace
