// An outside selector on the real exchange files, with the variator's own
// driver in optrun (--engine direct) and as its own program (--engine
// protocol): for the same settings, seeds and selector command, the result
// file, front.svg, progress.csv and summary.json agree byte for byte apart
// from the timings, the engine's name and the command line; and each fault
// of the selector is named alike.
#include "program_runner.h"
#include "run_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace optrun_test;
using nlohmann::json;
using test_support::read_file;
using test_support::temp_dir;

const std::string selector = SELECTOR_BIN;
const std::string python_semo =
    "/usr/bin/python3 " + std::string(SOURCE_DIR) + "/examples/python_selector/semo.py";

struct run_case {
    const char *name;
    std::string command;
    std::vector<std::string> options;
    const char *ended_by;
};

// Every algorithm of our selector and the kit's example; 2 and 4
// objectives; the front's end, the generation limit and the selector's own.
const std::vector<run_case> cases = {
    {"semo_front",
     selector + " --algorithm semo",
     {"--until-front", "--maxgen", "5000"},
     "front found"},
    {"femo_four_objectives",
     selector + " --algorithm femo",
     {"--dim", "4", "--length", "16", "--maxgen", "300"},
     "generation limit"},
    {"nsga2",
     selector + " --algorithm nsga2",
     {"--alpha", "12", "--mu", "6", "--lambda", "6", "--maxgen", "300"},
     "generation limit"},
    {"spea2_four_objectives",
     selector + " --algorithm spea2",
     {"--alpha", "8", "--mu", "4", "--lambda", "4", "--length", "12", "--dim", "4", "--maxgen",
      "300"},
     "generation limit"},
    {"ibea",
     selector + " --algorithm ibea --seed 3",
     {"--alpha", "6", "--mu", "6", "--lambda", "6", "--length", "12", "--maxgen", "300"},
     "generation limit"},
    {"sms_emoa",
     selector + " --algorithm sms-emoa",
     {"--alpha", "10", "--mu", "3", "--lambda", "3", "--length", "10", "--maxgen", "300"},
     "generation limit"},
    {"selector_asks_the_end",
     selector + " --algorithm nsga2 --generations 120",
     {"--alpha", "8", "--mu", "4", "--lambda", "4", "--maxgen", "1000"},
     "selector"},
    {"python_semo_front",
     python_semo,
     {"--length", "16", "--until-front", "--maxgen", "5000"},
     "front found"},
    {"python_semo_four_objectives",
     python_semo + " --seed 4",
     {"--dim", "4", "--length", "12", "--maxgen", "150"},
     "generation limit"},
    {"python_semo_asks_the_end",
     python_semo + " --generations 60",
     {"--maxgen", "1000"},
     "selector"},
    // Each problem beside the block problem, to its whole front, through the
    // same files: an outside selector needs no change for any of them.
    {"python_semo_oneminmax_front",
     python_semo,
     {"--problem", "oneminmax", "--length", "12", "--until-front", "--maxgen", "5000"},
     "front found"},
    {"semo_cocz_four_objectives_front",
     selector + " --algorithm semo",
     {"--problem", "cocz", "--dim", "4", "--length", "16", "--until-front", "--maxgen", "5000"},
     "front found"},
    {"gsemo_ojzj_jump_2_front",
     selector + " --algorithm semo",
     {"--problem", "ojzj", "--jump", "2", "--length", "10", "--mutation", "per-bit",
      "--until-front", "--maxgen", "20000"},
     "front found"},
};

run_files run_with(const std::string &engine, const std::string &command,
                   const std::vector<std::string> &options, const temp_dir &dir) {
    const std::string run_dir = dir.file(engine);
    std::vector<std::string> argv = {OPTRUN_BIN, "run",     "--engine",           engine, "--dir",
                                     run_dir,    "--quiet", "--selector-command", command};
    argv.insert(argv.end(), options.begin(), options.end());
    return files_of(run_program(argv, dir.path(), std::chrono::minutes(10)), run_dir);
}

void PrintTo(const run_case &c, std::ostream *out) {
    *out << c.name;
}

class direct_outside_test : public ::testing::TestWithParam<run_case> {};

TEST_P(direct_outside_test, equals_the_protocol_engine_run) {
    const run_case &c = GetParam();
    temp_dir dir;
    const run_files protocol = run_with("protocol", c.command, c.options, dir);
    const run_files direct = run_with("direct", c.command, c.options, dir);
    ASSERT_EQ(protocol.status, 0) << protocol.err;
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(protocol.summary["ended_by"], c.ended_by);
    EXPECT_FALSE(direct.result.empty());
    EXPECT_EQ(direct.result, protocol.result);
    EXPECT_EQ(direct.progress, protocol.progress);
    EXPECT_EQ(direct.plot, protocol.plot);
    EXPECT_EQ(summary_without_times(direct.summary).dump(1),
              summary_without_times(protocol.summary).dump(1));
    EXPECT_EQ(direct.summary["settings"]["engine"], "direct");
}

INSTANTIATE_TEST_SUITE_P(cases, direct_outside_test, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct fault_case {
    const char *name;
    std::string command;
    // What the summary says of either engine's run.
    const char *status;
    const char *failed_program;
};

// A selector that writes a file by the shell, in the run folder, after its
// first turn of our selector's own files.
std::string shell_selector(const std::string &script) {
    return "/bin/sh -c '" + script + "'";
}

const std::vector<fault_case> faults = {
    {"dies", std::string(STUB_SELECTOR_BIN) + " --crash-after 3", "failed", "selector"},
    {"hangs", std::string(STUB_SELECTOR_BIN) + " --hang-after 3", "failed", "selector"},
    {"chooses_a_parent_it_does_not_hold", std::string(STUB_SELECTOR_BIN) + " --bad-parent-after 3",
     "failed", "variator"},
    // Renamed into place, so the hang watch never finds the file half-written.
    {"writes_garbage_as_state",
     shell_selector("while :; do echo garbage > g; mv g run_sta; sleep 0.01; done"), "failed",
     "selector"},
    {"never_consumes", shell_selector("sleep 1000"), "failed", "selector"},
};

void PrintTo(const fault_case &c, std::ostream *out) {
    *out << c.name;
}

class direct_outside_fault_test : public ::testing::TestWithParam<fault_case> {};

TEST_P(direct_outside_fault_test, ends_with_the_protocol_engines_named_outcome) {
    const fault_case &c = GetParam();
    temp_dir dir;
    const std::vector<std::string> options = {"--timeout", "2", "--maxgen", "1000"};
    const run_files protocol = run_with("protocol", c.command, options, dir);
    const run_files direct = run_with("direct", c.command, options, dir);
    EXPECT_EQ(protocol.status, 1) << protocol.err;
    EXPECT_EQ(direct.status, 1) << direct.err;
    for (const json &summary : {protocol.summary, direct.summary}) {
        EXPECT_EQ(summary["status"], c.status) << summary.dump(1);
        EXPECT_EQ(summary["failure"]["program"], c.failed_program) << summary.dump(1);
    }
    EXPECT_EQ(direct.summary["failure"]["what"], protocol.summary["failure"]["what"]);
    EXPECT_EQ(direct.summary["archives_not_seen"], protocol.summary["archives_not_seen"]);
}

INSTANTIATE_TEST_SUITE_P(faults, direct_outside_fault_test, ::testing::ValuesIn(faults),
                         [](const auto &info) { return std::string(info.param.name); });

// A link where one of the selector's files should be is the selector's
// doing: the run names it, and nothing is written through the link.
TEST(direct_outside, a_link_in_place_of_an_exchange_file_is_the_selectors_fault) {
    temp_dir dir;
    const std::string outside = dir.file("outside");
    test_support::write_file(outside, "kept");
    const std::string command =
        shell_selector("while [ \"$(cat run_sta 2>/dev/null)\" != 1 ]; do sleep 0.01; done; "
                       "rm -f run_sel; ln -s " +
                       outside + " run_sel; echo 2 > run_sta; sleep 100");
    const run_files direct = run_with("direct", command, {"--timeout", "5"}, dir);
    EXPECT_EQ(direct.status, 1) << direct.err;
    EXPECT_EQ(direct.summary["failure"]["program"], "selector") << direct.summary.dump(1);
    EXPECT_NE(direct.summary["failure"]["what"].get<std::string>().find("a link"),
              std::string::npos)
        << direct.summary.dump(1);
    EXPECT_EQ(read_file(outside), "kept");
}

} // namespace
