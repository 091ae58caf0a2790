// Whole generations of the real problem at a thousand individuals, compared
// with digests of the ini, var and result files recorded before the
// variation and the file writing were made faster: every draw and every byte
// must stay as it was. The test plays a selector that keeps about two thirds
// of each generation, so freed identities are reused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "problem/variator_user.h"
#include "tests/support/recorded_digests.h"
#include "tests/support/test_support.h"

namespace {

struct generation_case {
    const char *name;
    int size; // alpha = mu = lambda
    int dim;
    int length;
    int mutation_type;
    int recombination_type;
    double mutation_probability;
    double recombination_probability;
    double bit_turn_probability;
};

// Every operator, odd and even counts, and probabilities that leave some
// pairs and copies untouched.
const generation_case cases[] = {
    {"uniform_each_bit", 1000, 4, 1000, 2, 2, 1, 1, 0.001},
    {"one_point_one_bit", 999, 2, 200, 1, 1, 0.9, 0.6, 0},
    {"uniform_dense_flips", 999, 2, 96, 2, 2, 0.5, 0.8, 0.3},
    {"one_point_each_bit", 1000, 6, 90, 2, 1, 1, 1, 0.05},
};

std::string parameter_text(const generation_case &c) {
    return "seed 7\nlength " + std::to_string(c.length) + "\nmaxgen 100\noutputfile result.txt\n" +
           "mutation_type " + std::to_string(c.mutation_type) + "\nrecombination_type " +
           std::to_string(c.recombination_type) + "\nmutation_probability " +
           std::to_string(c.mutation_probability) + "\nrecombination_probability " +
           std::to_string(c.recombination_probability) + "\nbit_turn_probability " +
           std::to_string(c.bit_turn_probability) + "\n";
}

std::string identity_list(const std::vector<int> &ids) {
    std::string text = std::to_string(ids.size()) + "\n";
    for (int id : ids) {
        text += std::to_string(id) + "\n";
    }
    return text + "END";
}

// The identities of a population file, in file order.
std::vector<int> listed_identities(const std::string &text) {
    std::vector<int> ids;
    std::size_t line_start = text.find('\n') + 1;
    for (std::size_t end; (end = text.find('\n', line_start)) != std::string::npos;
         line_start = end + 1) {
        ids.push_back(std::stoi(text.substr(line_start, text.find(' ', line_start) - line_start)));
    }
    return ids;
}

// The scripted selector: an archive of about two thirds of the newest
// population, parents drawn from it by its own small generator.
void choose(const std::vector<int> &newest, std::uint32_t &state, std::vector<int> &archive,
            std::vector<int> &parents, int count) {
    archive.clear();
    for (std::size_t i = 0; i < newest.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) % 3 != 0 || archive.empty()) {
            archive.push_back(newest[i]);
        }
    }
    parents.clear();
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        parents.push_back(archive[(state >> 8) % archive.size()]);
    }
}

std::string run_generations(const generation_case &c, int generations) {
    test_support::temp_dir dir;
    test_support::working_dir cwd(dir.path());
    test_support::write_file("params", parameter_text(c));
    alpha = mu = lambda = c.size;
    dimension = c.dim;
    local_parameter_file = "params";
    derive_file_names("run_");
    global_population = population{};
    std::string digests;
    EXPECT_EQ(on_state_0(), 0);
    std::string newest = test_support::read_file("run_ini");
    digests += test_support::digest_line("ini", newest);
    std::uint32_t state = 11;
    std::vector<int> archive;
    std::vector<int> parents;
    for (int g = 0; g < generations; ++g) {
        choose(listed_identities(newest), state, archive, parents, c.size);
        test_support::write_file("run_arc", identity_list(archive));
        test_support::write_file("run_sel", identity_list(parents));
        test_support::write_file("run_var", "0");
        EXPECT_EQ(on_state_2(), 0);
        newest = test_support::read_file("run_var");
        digests += test_support::digest_line("var" + std::to_string(g + 1), newest);
    }
    test_support::write_file("run_arc", identity_list(listed_identities(newest)));
    EXPECT_EQ(on_state_4(), 0);
    digests += test_support::digest_line("result", test_support::read_file("result.txt"));
    clear_population();
    return digests;
}

TEST(recorded_generations, files_match_the_recorded_runs_byte_for_byte) {
    for (const generation_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fixture = std::string(FIXTURE_DIR) + "/" + c.name + ".digests";
        EXPECT_EQ(test_support::compare_with_recorded(fixture, run_generations(c, 4)), "");
    }
}

} // namespace
