// The real variator against the real selector, each run in its own folder.
#include "program_runs.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using selector_tests::pair_result;
using selector_tests::pair_setup;
using selector_tests::result_bit_strings;
using selector_tests::run_pair;
using test_support::temp_dir;

void expect_clean_end(const pair_result &r) {
    EXPECT_EQ(r.selector_exit, 0) << r.diagnostics;
    EXPECT_EQ(r.variator_exit, 0) << r.diagnostics;
    EXPECT_EQ(r.final_state, "5") << r.diagnostics;
    EXPECT_FALSE(r.result_file.empty()) << r.diagnostics;
}

// The counts of each result line ("id count0 count1 bits").
std::vector<std::vector<int>> result_counts(const std::string &result_file, int dim) {
    std::vector<std::vector<int>> counts;
    std::istringstream lines(result_file);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int id = 0;
        fields >> id;
        counts.emplace_back(dim);
        for (int &c : counts.back()) {
            fields >> c;
        }
    }
    return counts;
}

TEST(end_to_end, semo_with_one_bit_mutation_finds_all_nine_pareto_optimal_points) {
    temp_dir dir;
    pair_setup setup;
    setup.maxgen = 600; // seed 1 needs about 300
    setup.selector_options = {"--algorithm", "semo"};
    const pair_result r = run_pair(dir, setup);
    expect_clean_end(r);

    // Leading ones and trailing zeros are in conflict only on 1...10...0.
    std::set<std::string> front;
    for (int ones = 0; ones <= 8; ++ones) {
        front.insert(std::string(ones, '1') + std::string(8 - ones, '0'));
    }
    const std::vector<std::string> found = result_bit_strings(r.result_file);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), front) << r.result_file;
    EXPECT_EQ(found.size(), 9u) << r.result_file;
}

TEST(end_to_end, femo_and_nsga2_complete_runs_with_archives_of_their_kind) {
    struct run_case {
        std::string algorithm, cfg;
        int mutation_type, recombination_type;
    };
    const run_case cases[] = {
        {"femo", "alpha 1 mu 1 lambda 1 dim 2", 1, 0},
        {"femo", "alpha 6 mu 4 lambda 4 dim 4", 2, 2},
        {"nsga2", "alpha 10 mu 10 lambda 10 dim 2", 2, 1},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.algorithm + " " + c.cfg);
        temp_dir dir;
        pair_setup setup;
        setup.cfg = c.cfg;
        setup.length = 16;
        setup.maxgen = 40;
        setup.mutation_type = c.mutation_type;
        setup.recombination_type = c.recombination_type;
        setup.recombination_probability = 0.5;
        setup.selector_options = {"--algorithm", c.algorithm, "--seed", "5"};
        const pair_result r = run_pair(dir, setup);
        expect_clean_end(r);
        const int dim = c.cfg.back() - '0';
        const auto counts = result_counts(r.result_file, dim);
        if (c.algorithm == "nsga2") {
            EXPECT_EQ(counts.size(), 10u) << "the archive holds alpha";
            continue;
        }
        // Counts are maximised: no line may be as good as another everywhere.
        for (std::size_t i = 0; i < counts.size(); ++i) {
            for (std::size_t j = 0; j < counts.size(); ++j) {
                bool no_worse = true;
                for (int m = 0; m < dim; ++m) {
                    no_worse = no_worse && counts[i][m] >= counts[j][m];
                }
                EXPECT_FALSE(i != j && no_worse) << "line " << i << " covers line " << j << "\n"
                                                 << r.result_file;
            }
        }
    }
}

TEST(end_to_end, spea2_ibea_and_sms_emoa_find_the_whole_front_of_length_16) {
    // One block of 16 bits has 17 Pareto-optimal strings; four places per
    // front point, as the quick start runs nsga2.
    std::set<std::string> front;
    for (int ones = 0; ones <= 16; ++ones) {
        front.insert(std::string(ones, '1') + std::string(16 - ones, '0'));
    }
    for (const char *algorithm : {"spea2", "ibea", "sms-emoa"}) {
        SCOPED_TRACE(algorithm);
        temp_dir dir;
        pair_setup setup;
        setup.cfg = "alpha 68 mu 68 lambda 68 dim 2";
        setup.length = 16;
        setup.maxgen = 200;
        setup.selector_options = {"--algorithm", algorithm};
        const pair_result r = run_pair(dir, setup);
        expect_clean_end(r);
        const std::vector<std::string> found = result_bit_strings(r.result_file);
        EXPECT_EQ(found.size(), 68u) << "the archive holds alpha";
        std::set<std::string> missing = front;
        for (const std::string &bits : found) {
            missing.erase(bits);
        }
        EXPECT_TRUE(missing.empty()) << missing.size() << " missing\n" << r.result_file;
    }
}

TEST(end_to_end, generations_option_ends_the_run_through_state_7) {
    temp_dir dir;
    pair_setup setup;
    // Far beyond the deadline: only the selector's request can end this run.
    setup.maxgen = 1000000;
    setup.selector_options = {"--algorithm", "semo", "--generations", "5"};
    expect_clean_end(run_pair(dir, setup));
}

TEST(end_to_end, runs_are_reproducible_from_the_two_seeds) {
    pair_setup setup;
    setup.cfg = "alpha 10 mu 10 lambda 10 dim 2";
    setup.length = 32;
    setup.maxgen = 30;
    setup.mutation_type = 2;
    setup.recombination_type = 2;
    setup.recombination_probability = 1;
    auto run_with_seed = [&](const std::string &seed) {
        temp_dir dir;
        setup.selector_options = {"--seed", seed};
        const pair_result r = run_pair(dir, setup);
        expect_clean_end(r);
        return r.result_file;
    };
    const std::string first = run_with_seed("3");
    EXPECT_EQ(run_with_seed("3"), first);
    EXPECT_NE(run_with_seed("4"), first) << "the selector's seed must matter";
}

} // namespace
