// Running the real selector, alone or against the real variator, in a
// fresh temporary folder.
#pragma once

#include "tests/support/test_support.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace selector_tests {

// No test waits longer than this for a program to end; then it is killed.
constexpr std::chrono::seconds run_deadline{60};

std::vector<std::string> selector_command(const std::vector<std::string> &options);

struct pair_setup {
    std::string cfg = "alpha 1 mu 1 lambda 1 dim 2";
    int length = 8;
    int maxgen = 50;
    int seed = 1;
    int mutation_type = 1;
    int recombination_type = 0;
    double recombination_probability = 0;
    std::vector<std::string> selector_options;
};

struct pair_result {
    std::optional<int> variator_exit, selector_exit;
    std::string result_file; // the variator's outputfile
    std::string final_state;
    std::string diagnostics; // error log and standard error of both, for failure messages
};

// Writes the cfg and parameter files, starts the variator and the selector
// with base run_ and waits for both to end.
pair_result run_pair(const test_support::temp_dir &dir, const pair_setup &setup);

// The bit strings of a result file's lines ("id count0 count1 ... bits").
std::vector<std::string> result_bit_strings(const std::string &result_file);

} // namespace selector_tests
