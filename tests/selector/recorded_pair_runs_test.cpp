// Whole runs of the real variator and selector, compared with digests of
// result files recorded before either was made faster.
#include "program_runs.h"

#include "tests/support/recorded_digests.h"

#include <gtest/gtest.h>

namespace {

TEST(recorded_pair_runs, result_files_match_the_recorded_runs) {
    for (const std::string algorithm : {"semo", "femo", "nsga2"}) {
        for (const int dim : {2, 4}) {
            SCOPED_TRACE(algorithm + " dim " + std::to_string(dim));
            test_support::temp_dir dir;
            selector_tests::pair_setup setup;
            setup.cfg = "alpha 40 mu 40 lambda 40 dim " + std::to_string(dim);
            setup.length = 32;
            setup.maxgen = 30;
            setup.mutation_type = 2;
            setup.recombination_type = 2;
            setup.recombination_probability = 0.7;
            setup.selector_options = {"--algorithm", algorithm, "--seed", "9"};
            const selector_tests::pair_result r = selector_tests::run_pair(dir, setup);
            ASSERT_EQ(r.variator_exit, 0) << r.diagnostics;
            ASSERT_EQ(r.selector_exit, 0) << r.diagnostics;
            const std::string fixture = std::string(FIXTURE_DIR) + "/pair_" + algorithm + "_dim" +
                                        std::to_string(dim) + ".digests";
            EXPECT_EQ(test_support::compare_with_recorded(
                          fixture, test_support::digest_line("result", r.result_file)),
                      "");
        }
    }
}

} // namespace
