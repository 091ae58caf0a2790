// The direct engine computes the very run the two programs make: for the
// same settings and seeds, the result file, progress.csv and summary.json
// agree byte for byte apart from the timings, the engine's name and the
// command line. Each case runs the real optrun twice in a temporary folder.
#include "program_runner.h"
#include "run_files.h"
#include "tests/support/recorded_digests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace optrun_test;
using nlohmann::json;
using test_support::read_file;
using test_support::temp_dir;

struct run_case {
    const char *name;
    // The options, separated by single spaces.
    const char *options;
    const char *ended_by;
};

// Every selector, ibea's kappa and nsga2's fair selection; 2, 4 and 6
// objectives; every mutation and recombination; alpha apart from mu, an odd
// mu; the front's end and the generation limit.
// clang-format off
const std::vector<run_case> cases = {
    {"semo_one_bit_front", "--selector semo --alpha 1 --mu 1 --lambda 1 --length 14 --maxgen 20000 --until-front --seed 5 --selector-seed 9", "front found"},
    {"gsemo_per_bit_six_objectives", "--selector semo --alpha 1 --mu 1 --lambda 1 --length 12 --dim 6 --mutation per-bit --maxgen 3000 --seed 11", "generation limit"},
    {"femo_four_objectives_front", "--selector femo --alpha 1 --mu 1 --lambda 1 --length 16 --dim 4 --maxgen 20000 --until-front --seed 3 --selector-seed 4", "front found"},
    {"nsga2_per_bit_one_point", "--selector nsga2 --alpha 12 --mu 6 --lambda 6 --length 16 --mutation per-bit --bit-probability 0.1 --recombination one-point --recombination-probability 0.7 --maxgen 2000 --seed 2", "generation limit"},
    {"spea2_four_objectives_uniform", "--selector spea2 --alpha 8 --mu 4 --lambda 4 --length 12 --dim 4 --mutation-probability 0.5 --recombination uniform --recombination-probability 0.5 --maxgen 2000 --selector-seed 7", "generation limit"},
    {"ibea_six_objectives", "--selector ibea --alpha 6 --mu 6 --lambda 6 --length 12 --dim 6 --mutation per-bit --recombination uniform --recombination-probability 1 --maxgen 1500 --seed 8", "generation limit"},
    {"sms_emoa_odd_mu_recombination_only_front", "--selector sms-emoa --alpha 10 --mu 3 --lambda 3 --length 10 --mutation none --recombination one-point --recombination-probability 1 --maxgen 3000 --until-front --seed 4", "generation limit"},
    {"nsga2_six_objectives", "--selector nsga2 --alpha 20 --mu 10 --lambda 10 --length 6 --dim 6 --mutation per-bit --recombination uniform --recombination-probability 0.5 --maxgen 2000 --until-front", "generation limit"},
    {"ibea_kappa", "--selector ibea --kappa 0.5 --alpha 6 --mu 6 --lambda 6 --length 12 --mutation per-bit --maxgen 1200 --seed 3", "generation limit"},
    {"nsga2_fair_selection_one_point", "--selector nsga2 --fair-selection --alpha 10 --mu 10 --lambda 10 --length 12 --recombination one-point --recombination-probability 0.5 --maxgen 1500 --seed 6 --selector-seed 2", "generation limit"},
    {"nsga2_alpha_above_mu_front", "--selector nsga2 --alpha 40 --mu 10 --lambda 10 --length 32 --mutation per-bit --recombination one-point --recombination-probability 0.3 --maxgen 20000 --until-front", "front found"},
};
// clang-format on

std::vector<std::string> words_of(const std::string &options) {
    std::istringstream in(options);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

run_files run_with(const std::string &engine, const run_case &c, const temp_dir &dir) {
    const std::string run_dir = dir.file(engine);
    std::vector<std::string> argv = {OPTRUN_BIN, "run",   "--engine", engine,
                                     "--dir",    run_dir, "--quiet"};
    const std::vector<std::string> options = words_of(c.options);
    argv.insert(argv.end(), options.begin(), options.end());
    return files_of(run_program(argv, dir.path(), std::chrono::minutes(12)), run_dir);
}

void PrintTo(const run_case &c, std::ostream *out) {
    *out << c.name;
}

class engines_test : public ::testing::TestWithParam<run_case> {};

TEST_P(engines_test, direct_run_equals_the_two_programs_run) {
    const run_case &c = GetParam();
    temp_dir dir;
    const run_files protocol = run_with("protocol", c, dir);
    const run_files direct = run_with("direct", c, dir);
    ASSERT_EQ(protocol.status, 0) << protocol.err;
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(protocol.summary["ended_by"], c.ended_by);
    EXPECT_GT(protocol.summary["generations"].get<int>(), 1000);
    EXPECT_EQ(direct.result, protocol.result);
    EXPECT_EQ(direct.progress, protocol.progress);
    EXPECT_EQ(direct.plot, protocol.plot);
    EXPECT_EQ(summary_without_times(direct.summary).dump(1),
              summary_without_times(protocol.summary).dump(1));
    EXPECT_EQ(direct.summary["settings"]["engine"], "direct");
    EXPECT_FALSE(protocol.summary["settings"].contains("engine"));
}

INSTANTIATE_TEST_SUITE_P(cases, engines_test, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// With --until-front the end is a function of the seeds alone: copies of one
// run made at once, each slowed by the others, all end at the generation the
// direct engine ends at, with the same progress and summary.
TEST(engines, concurrent_copies_of_one_until_front_run_end_where_the_direct_run_ends) {
    const run_case c = {"semo_default_sizes",
                        "--selector semo --length 14 --seed 5 --selector-seed 9 --maxgen 20000 "
                        "--until-front",
                        "front found"};
    temp_dir dir;
    const run_files direct = run_with("direct", c, dir);
    ASSERT_EQ(direct.status, 0) << direct.err;
    ASSERT_EQ(direct.summary["ended_by"], "front found");
    constexpr int copies = 24;
    std::vector<std::unique_ptr<started_program>> runs;
    for (int i = 0; i < copies; ++i) {
        std::vector<std::string> argv = {OPTRUN_BIN, "run", "--quiet", "--dir",
                                         dir.file("copy-" + std::to_string(i))};
        const std::vector<std::string> options = words_of(c.options);
        argv.insert(argv.end(), options.begin(), options.end());
        runs.push_back(std::make_unique<started_program>(argv, dir.path()));
    }
    for (int i = 0; i < copies; ++i) {
        const finished ended = runs[static_cast<std::size_t>(i)]->wait(std::chrono::minutes(5));
        ASSERT_EQ(ended.status, 0) << ended.err;
        const std::string run_dir = dir.file("copy-" + std::to_string(i));
        SCOPED_TRACE(run_dir);
        EXPECT_EQ(summary_without_times(summary_of(run_dir)).dump(1),
                  summary_without_times(direct.summary).dump(1));
        EXPECT_EQ(progress_without_times(read_file(run_dir + "/progress.csv")), direct.progress);
        EXPECT_EQ(read_file(run_dir + "/result.txt"), direct.result);
    }
}

// Direct runs are fast enough to record larger ones: their files, as digests.
TEST(direct_engine, runs_match_their_recorded_digests) {
    std::string lines;
    for (const run_case &c : cases) {
        temp_dir dir;
        const run_files direct = run_with("direct", c, dir);
        ASSERT_EQ(direct.status, 0) << c.name << ": " << direct.err;
        const std::string name = c.name;
        lines += test_support::digest_line(name + "/result.txt", direct.result);
        lines += test_support::digest_line(name + "/progress.csv", direct.progress);
        lines += test_support::digest_line(name + "/summary.json",
                                           summary_without_times(direct.summary).dump(1));
    }
    EXPECT_EQ(test_support::compare_with_recorded(std::string(FIXTURE_DIR) + "/direct_runs.digests",
                                                  lines),
              "");
}

// Ctrl-C ends a direct run as it ends a run of the two programs: with the
// archive last handed over as its result, and the signal's exit status.
TEST(direct_engine, a_stop_signal_ends_the_run_with_its_archive_kept) {
    temp_dir dir;
    const std::string run_dir = dir.file("run");
    started_program run({OPTRUN_BIN, "run", "--engine", "direct", "--dir", run_dir, "--quiet",
                         "--selector", "semo", "--alpha", "1", "--mu", "1", "--lambda", "1",
                         "--length", "64", "--maxgen", "2000000000"},
                        dir.path());
    // The first row of progress.csv comes with the initial population.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return read_file(run_dir + "/progress.csv").find("\n1,") != std::string::npos; }));
    run.send(SIGINT);
    const finished ended = run.wait();
    EXPECT_EQ(ended.status, 128 + SIGINT) << ended.err;
    const json summary = summary_of(run_dir);
    EXPECT_EQ(summary["status"], "interrupted");
    EXPECT_EQ(summary["ended_by"], "interrupted");
    EXPECT_GT(summary["generations"].get<int>(), 1);
    EXPECT_FALSE(read_file(run_dir + "/result.txt").empty());
}

// Each problem beside the block problem, its own variator program against the
// direct engine's problem unit, to the whole front: the block form, per-bit
// mutation to cross ojzj's gap, and NSGA-II with N = 4(n + 1) on OneMinMax.
// clang-format off
const std::vector<run_case> problem_cases = {
    {"oneminmax_gsemo", "--problem oneminmax --selector semo --alpha 1 --mu 1 --lambda 1 --length 16 --mutation per-bit --maxgen 20000 --until-front --seed 3", "front found"},
    {"oneminmax_nsga2", "--problem oneminmax --selector nsga2 --alpha 36 --mu 36 --lambda 36 --length 8 --mutation per-bit --maxgen 20000 --until-front", "front found"},
    {"cocz_femo_four_objectives", "--problem cocz --dim 4 --selector femo --alpha 1 --mu 1 --lambda 1 --length 16 --maxgen 20000 --until-front --seed 2", "front found"},
    {"ojzj_gsemo_jump_2", "--problem ojzj --jump 2 --selector semo --alpha 1 --mu 1 --lambda 1 --length 10 --mutation per-bit --maxgen 20000 --until-front --seed 4", "front found"},
};
// clang-format on

class problem_engines_test : public ::testing::TestWithParam<run_case> {};

TEST_P(problem_engines_test, both_engines_find_the_problems_front_alike) {
    const run_case &c = GetParam();
    temp_dir dir;
    const run_files protocol = run_with("protocol", c, dir);
    const run_files direct = run_with("direct", c, dir);
    ASSERT_EQ(protocol.status, 0) << protocol.err;
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(protocol.summary["ended_by"], c.ended_by);
    EXPECT_EQ(protocol.summary["front"]["coverage"], 1.0);
    EXPECT_EQ(protocol.summary["front"]["hypervolume"]["fraction"], 1.0);
    EXPECT_EQ(protocol.summary["settings"]["problem"], words_of(c.options)[1]);
    EXPECT_EQ(direct.result, protocol.result);
    EXPECT_EQ(direct.progress, protocol.progress);
    EXPECT_EQ(direct.plot, protocol.plot);
    EXPECT_EQ(summary_without_times(direct.summary).dump(1),
              summary_without_times(protocol.summary).dump(1));
}

INSTANTIATE_TEST_SUITE_P(problems, problem_engines_test, ::testing::ValuesIn(problem_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
