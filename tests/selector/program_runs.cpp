#include "program_runs.h"

#include <algorithm>
#include <sstream>

namespace selector_tests {

using test_support::read_file;
using test_support::write_file;

std::vector<std::string> selector_command(const std::vector<std::string> &options) {
    std::vector<std::string> argv{SELECTOR_BIN};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

namespace {

std::string parameter_file(const pair_setup &s) {
    std::ostringstream text;
    text << "seed " << s.seed << "\nlength " << s.length << "\nmaxgen " << s.maxgen
         << "\noutputfile out.txt\nmutation_type " << s.mutation_type << "\nrecombination_type "
         << s.recombination_type << "\nmutation_probability 1\nrecombination_probability "
         << s.recombination_probability << "\nbit_turn_probability " << 1.0 / s.length << "\n";
    return text.str();
}

std::optional<int> wait_within(test_support::child_process &child,
                               std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return child.wait_exit(std::max(left, std::chrono::milliseconds(0)));
}

} // namespace

pair_result run_pair(const test_support::temp_dir &dir, const pair_setup &setup) {
    write_file(dir.file("run_cfg"), setup.cfg);
    write_file(dir.file("params.txt"), parameter_file(setup));
    const auto deadline = std::chrono::steady_clock::now() + run_deadline;
    pair_result r;
    {
        test_support::child_process variator({VARIATOR_BIN, "params.txt", "run_", "0.01"},
                                             dir.path(), "variator.out", "variator.err");
        std::vector<std::string> options = setup.selector_options;
        options.push_back("run_");
        test_support::child_process selector(selector_command(options), dir.path(), "selector.out",
                                             "selector.err");
        r.selector_exit = wait_within(selector, deadline);
        r.variator_exit = wait_within(variator, deadline);
    } // both are killed here if still running
    r.result_file = read_file(dir.file("out.txt"));
    r.final_state = read_file(dir.file("run_sta"));
    r.diagnostics = "error log:\n" + read_file(dir.file("brenk_error.log")) +
                    "\nvariator stderr:\n" + read_file(dir.file("variator.err")) +
                    "\nselector stderr:\n" + read_file(dir.file("selector.err"));
    return r;
}

std::vector<std::string> result_bit_strings(const std::string &result_file) {
    std::vector<std::string> bits;
    std::istringstream lines(result_file);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t last_space = line.find_last_of(' ');
        bits.push_back(line.substr(last_space + 1));
    }
    return bits;
}

} // namespace selector_tests
