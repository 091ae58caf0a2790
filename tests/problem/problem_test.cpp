// The bit-string problem: local parameters, the generator's draws, evaluation
// and the variation operators, with fixtures checked by hand from the
// generator's arithmetic.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "problem/variator_user.h"
#include "tests/support/test_support.h"

using test_support::read_file;
using test_support::write_file;

namespace {

const char *const valid_parameters = "seed 1\n"
                                     "length 8\n"
                                     "maxgen 10\n"
                                     "outputfile out.txt\n"
                                     "mutation_type 1\n"
                                     "recombination_type 2\n"
                                     "mutation_probability 0.5\n"
                                     "recombination_probability 0.25\n"
                                     "bit_turn_probability 0.125\n";

// Every test works in a fresh folder with the common parameters of a small run.
class problem_test : public ::testing::Test {
  protected:
    void SetUp() override {
        alpha = 3;
        mu = 2;
        lambda = 2;
        dimension = 2;
        length = 8;
        block_length = 8;
        mutation_type = recombination_type = 0;
        mutation_probability = recombination_probability = bit_turn_probability = 0;
        local_parameter_file = "params";
        global_population = population{};
    }
    void TearDown() override { clear_population(); }

    test_support::temp_dir dir;
    test_support::working_dir cwd{dir.path()};
};

individual *from_bits(const std::string &bits) {
    individual *ind = allocate_individual(static_cast<int>(bits.size()));
    std::fill(ind->objectives, ind->objectives + dimension, 0.0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        ind->bits[i] = bits[i] - '0';
    }
    return ind;
}

std::string bits_of(const individual *ind) {
    std::string bits;
    for (int i = 0; i < ind->length; ++i) {
        bits += static_cast<char>('0' + ind->bits[i]);
    }
    return bits;
}

std::vector<double> objectives_of(const individual *ind) {
    return std::vector<double>(ind->objectives, ind->objectives + dimension);
}

// ---- Generator -----------------------------------------------------------------

TEST_F(problem_test, seed_one_draws_the_known_sequence) {
    seed_random(1);
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i) {
        draws.push_back(random_below(32768)); // r * 32768 / 32768 is the raw draw
    }
    EXPECT_EQ(draws, (std::vector<int>{41, 18467, 6334, 26500, 19169}));

    seed_random(1);
    EXPECT_EQ(random_below(2), 0);
    EXPECT_DOUBLE_EQ(random_fraction(1), 18467.0 / 32768);
    EXPECT_EQ(random_below(65536), 2 * 6334); // above 32768 only even values occur
}

TEST_F(problem_test, negative_seed_is_taken_as_unsigned) {
    seed_random(-1); // state 0xFFFFFFFF
    EXPECT_EQ(random_below(32768), 35);
    EXPECT_EQ(random_below(32768), 29739);
}

TEST_F(problem_test, first_individual_of_seed_one) {
    seed_random(1);
    individual *ind = make_random_individual();
    EXPECT_EQ(bits_of(ind), "01011001");
    EXPECT_EQ(objectives_of(ind), (std::vector<double>{8, 8}));
    release_individual(ind);
}

// ---- Local parameters ----------------------------------------------------------

TEST_F(problem_test, reads_all_nine_parameters_and_reseeds) {
    write_file("params", valid_parameters);
    seed_random(99);
    ASSERT_EQ(load_local_parameters(), 0);
    EXPECT_EQ(seed, 1);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(maxgen, 10);
    EXPECT_EQ(outputfile, "out.txt");
    EXPECT_EQ(mutation_type, 1);
    EXPECT_EQ(recombination_type, 2);
    EXPECT_DOUBLE_EQ(mutation_probability, 0.5);
    EXPECT_DOUBLE_EQ(recombination_probability, 0.25);
    EXPECT_DOUBLE_EQ(bit_turn_probability, 0.125);
    EXPECT_EQ(block_length, 8);
    EXPECT_EQ(random_below(32768), 41);
}

TEST_F(problem_test, block_length_follows_length_and_dimension) {
    struct case_t {
        int length, dimension, block_length;
    };
    for (case_t c : {case_t{10, 4, 5}, case_t{10, 2, 10}, case_t{12, 4, 6}, case_t{8, 16, 1}}) {
        std::string text = valid_parameters;
        text.replace(text.find("length 8"), 8, "length " + std::to_string(c.length));
        write_file("params", text);
        dimension = c.dimension;
        ASSERT_EQ(load_local_parameters(), 0) << c.length << " " << c.dimension;
        EXPECT_EQ(block_length, c.block_length) << c.length << " " << c.dimension;
    }
}

// The token semantics of formatted input: a value that is not a number is read
// as the next name, a missing ninth value is the end of the file.
TEST_F(problem_test, malformed_parameter_files_stop_with_the_condition) {
    struct case_t {
        const char *from, *to, *condition;
    };
    const case_t cases[] = {
        {"length 8\nmaxgen 10", "maxgen 10\nlength 8", "strcmp\\(str, \"length\"\\) == 0"},
        {"seed 1", "seed x", "strcmp\\(str, \"length\"\\) == 0"},
        {"maxgen 10", "maxgen ten", "strcmp\\(str, \"outputfile\"\\) == 0"},
        {"bit_turn_probability 0.125\n", "bit_turn_probability\n", "result != EOF"},
        {"mutation_type 1\nrecombination_type 2\nmutation_probability 0.5\n"
         "recombination_probability 0.25\nbit_turn_probability 0.125\n",
         "", "strcmp\\(str, \"mutation_type\"\\) == 0"},
        {"length 8", "length 9", "!\\(length \\* 2 % dimension\\)"},
    };
    for (const case_t &c : cases) {
        std::string text = valid_parameters;
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        write_file("params", text);
        if (std::string(c.from) == "length 8" && std::string(c.to) == "length 9") {
            dimension = 4;
        }
        EXPECT_EXIT(load_local_parameters(), ::testing::ExitedWithCode(3),
                    std::string("^Assertion failed: ") + c.condition +
                        ", file variator_user.cpp, line [0-9]+\n$")
            << c.to;
        dimension = 2;
    }
}

TEST_F(problem_test, missing_file_and_odd_dimension_stop) {
    EXPECT_EXIT(load_local_parameters(), ::testing::ExitedWithCode(3),
                "^Assertion failed: fp != NULL, file variator_user.cpp, line [0-9]+\n$");
    write_file("params", valid_parameters);
    dimension = 3;
    EXPECT_EXIT(load_local_parameters(), ::testing::ExitedWithCode(3),
                "^Assertion failed: !\\(dimension % 2\\), file variator_user.cpp");
}

TEST_F(problem_test, values_left_out_keep_their_previous_value) {
    write_file("params", valid_parameters);
    ASSERT_EQ(load_local_parameters(), 0);
    std::string text = valid_parameters;
    text.replace(text.find("0.125"), 5, "often");
    text.replace(text.find("maxgen 10"), 9, "maxgen");
    write_file("params", text);
    maxgen = 77;
    ASSERT_EQ(load_local_parameters(), 0);
    EXPECT_DOUBLE_EQ(bit_turn_probability, 0.125);
    EXPECT_EQ(maxgen, 77);
}

TEST_F(problem_test, refusals_are_logged_and_build_nothing) {
    struct case_t {
        const char *from, *to, *message;
    };
    const std::string long_name(128, 'r');
    const case_t cases[] = {
        {"length 8", "length 0", "length must be above 0"},
        {"length 8", "length -4", "length must be above 0"},
        {"out.txt", long_name.c_str(), "outputfile name longer than 127 characters"},
        {"seed 1", "seed 4294967297", "seed does not fit in 32 bits"},
    };
    for (const case_t &c : cases) {
        std::string text = valid_parameters;
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        write_file("params", text);
        std::remove(log_file);
        EXPECT_EQ(load_local_parameters(), 1) << c.to;
        EXPECT_NE(read_file(log_file).find(std::string(": ") + c.message + "\n"), std::string::npos)
            << read_file(log_file);
    }
}

TEST_F(problem_test, mu_different_from_lambda_is_refused) {
    write_file("params", valid_parameters);
    lambda = 3;
    EXPECT_EQ(load_local_parameters(), 1);
    EXPECT_NE(read_file(log_file).find(" in file variator_user.cpp at line "), std::string::npos);
    EXPECT_NE(read_file(log_file).find(": can't handle mu != lambda\n"), std::string::npos);
}

// ---- Evaluation ------------------------------------------------------------------

TEST_F(problem_test, evaluation_counts_leading_ones_and_trailing_zeros_per_block) {
    struct case_t {
        int dimension;
        const char *bits;
        std::vector<double> objectives;
    };
    const case_t cases[] = {
        {2, "11010100", {6, 6}},       {4, "11110000", {0, 4, 4, 0}},
        {2, "11111111", {0, 8}},       {2, "00000000", {8, 0}},
        {4, "10010110", {3, 4, 4, 3}}, {8, "10011000", {1, 1, 2, 2, 1, 1, 2, 0}},
    };
    for (const case_t &c : cases) {
        dimension = c.dimension;
        block_length = 2 * 8 / c.dimension;
        individual *ind = from_bits(c.bits);
        evaluate_individual(ind);
        EXPECT_EQ(objectives_of(ind), c.objectives) << c.bits;
        release_individual(ind);
    }
}

TEST_F(problem_test, objective_of_stored_discarded_and_out_of_range) {
    individual *ind = from_bits("11010100");
    evaluate_individual(ind);
    int id = store_individual(ind);
    EXPECT_EQ(objective_of(id, 1), 6.0);
    EXPECT_EXIT(objective_of(id, 2), ::testing::ExitedWithCode(3),
                "^Assertion failed: 0 <= i && i < dimension, file variator_user.cpp");
    EXPECT_EXIT(objective_of(id, -1), ::testing::ExitedWithCode(3), "0 <= i && i < dimension");
    discard_individual(id);
    EXPECT_EQ(objective_of(id, 0), -1.0);
}

TEST_F(problem_test, clone_copies_bits_and_objectives_without_drawing) {
    individual *source = from_bits("11010100");
    source->objectives[0] = 42; // not re-evaluated
    seed_random(1);
    individual *copy = clone_individual(source);
    EXPECT_EQ(bits_of(copy), "11010100");
    EXPECT_EQ(objectives_of(copy), (std::vector<double>{42, 0}));
    EXPECT_EQ(random_below(32768), 41);
    EXPECT_EQ(clone_individual(nullptr), nullptr);
    release_individual(copy);
    release_individual(source);
}

// ---- Operators -----------------------------------------------------------------------

TEST_F(problem_test, operators_on_a_known_pair) {
    individual *a = from_bits("11111111");
    individual *b = from_bits("00000000");
    seed_random(777777); // first draw 16793: cut 4
    ASSERT_EQ(swap_prefix(a, b), 0);
    EXPECT_EQ(bits_of(a), "00001111");
    EXPECT_EQ(bits_of(b), "11110000");

    std::fill(a->bits, a->bits + 8, 1);
    std::fill(b->bits, b->bits + 8, 0);
    seed_random(12345); // coin draws 0 1 1 1 0 1 1 0
    ASSERT_EQ(swap_uniform(a, b), 0);
    EXPECT_EQ(bits_of(a), "10001001");
    EXPECT_EQ(bits_of(b), "01110110");

    std::fill(a->bits, a->bits + 8, 0);
    seed_random(99999); // first draw 31681: position 7
    ASSERT_EQ(flip_one_bit(a), 0);
    EXPECT_EQ(bits_of(a), "00000001");

    std::fill(a->bits, a->bits + 8, 0);
    bit_turn_probability = 0.25; // fractions .1008 .2509 .8194 .4284 .0461 .1943 .2397 .6519
    seed_random(1000);
    ASSERT_EQ(flip_each_bit(a), 0);
    EXPECT_EQ(bits_of(a), "10001110");

    bit_turn_probability = 1;
    ASSERT_EQ(flip_each_bit(a), 0);
    EXPECT_EQ(bits_of(a), "01110001");
    EXPECT_EQ(flip_one_bit(nullptr), 1);
    EXPECT_EQ(flip_each_bit(nullptr), 1);
    release_individual(a);
    release_individual(b);
}

TEST_F(problem_test, bit_turn_probability_zero_never_flips) {
    individual *a = from_bits("01010101");
    seed_random(3);
    ASSERT_EQ(flip_each_bit(a), 0);
    EXPECT_EQ(bits_of(a), "01010101");
    release_individual(a);
}

TEST(draws_below, counts_the_draws_whose_fraction_is_below_the_probability) {
    const double probabilities[] = {-1,
                                    0,
                                    1e-320,
                                    1.0 / 32768,
                                    0.001,
                                    0.5,
                                    0.3,
                                    1.0 / 3,
                                    32767.0 / 32768,
                                    0.99999,
                                    1,
                                    2,
                                    std::numeric_limits<double>::quiet_NaN()};
    for (double p : probabilities) {
        int expected = 0;
        for (int r = 0; r < 32768; ++r) {
            expected += r / 32768.0 < p ? 1 : 0;
        }
        EXPECT_EQ(draws_below(p), expected) << p;
    }
}

// ---- produce_offspring -----------------------------------------------------------------

class offspring_test : public problem_test {
  protected:
    // Stores parents from bit strings, evaluated, and returns their identities.
    std::vector<int> store_parents(const std::vector<std::string> &bits) {
        std::vector<int> ids;
        for (const std::string &b : bits) {
            individual *ind = from_bits(b);
            evaluate_individual(ind);
            ids.push_back(store_individual(ind));
        }
        return ids;
    }
    std::vector<int> offspring_of(const std::vector<int> &parents) {
        mu = lambda = static_cast<int>(parents.size());
        std::vector<int> offspring(parents.size(), -1);
        EXPECT_EQ(produce_offspring(parents.data(), offspring.data()), 0);
        return offspring;
    }
};

TEST_F(offspring_test, draws_recombine_then_mutate_then_evaluate) {
    std::vector<int> parents = store_parents({"11111111", "00000000"});
    recombination_type = 1;
    mutation_type = 1;
    recombination_probability = mutation_probability = 1;
    // Seed 99999 draws: .9668 (pair recombined), cut 3, .2278 (mutate), bit 5,
    // .5385 (mutate), bit 5.
    seed_random(99999);
    std::vector<int> offspring = offspring_of(parents);
    EXPECT_EQ(offspring, (std::vector<int>{2, 3}));
    EXPECT_EQ(bits_of(lookup_individual(2)), "00011011");
    EXPECT_EQ(bits_of(lookup_individual(3)), "11100100");
    EXPECT_EQ(objectives_of(lookup_individual(2)), (std::vector<double>{8, 8}));
    EXPECT_EQ(objectives_of(lookup_individual(3)), (std::vector<double>{5, 6}));
    EXPECT_EQ(bits_of(lookup_individual(0)), "11111111"); // parents unchanged
}

TEST_F(offspring_test, one_draw_per_pair_and_per_offspring_when_nothing_happens) {
    // mu 5: pairs (0,1) and (2,3), offspring 4 only mutated: 2 + 5 draws.
    std::vector<int> parents =
        store_parents({"11010100", "00000001", "11111111", "01000000", "10101010"});
    recombination_type = 1;
    mutation_type = 1;
    seed_random(1); // no draw of seed 1 is 0, so probability 0 never fires
    std::vector<int> offspring = offspring_of(parents);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        EXPECT_EQ(bits_of(lookup_individual(offspring[i])), bits_of(lookup_individual(parents[i])));
        EXPECT_EQ(objectives_of(lookup_individual(offspring[i])),
                  objectives_of(lookup_individual(parents[i])));
    }
    EXPECT_EQ(random_below(32768), 29358); // the eighth draw of seed 1
}

TEST_F(offspring_test, unknown_operator_types_are_logged_and_the_generation_goes_on) {
    std::vector<int> parents = store_parents({"11010100", "00000001", "11111111", "01000000"});
    recombination_type = 3;
    mutation_type = 0;
    recombination_probability = mutation_probability = 1;
    seed_random(1);
    std::vector<int> offspring = offspring_of(parents);
    std::string log = read_file(log_file);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find(": recombination failed!\n"), std::string::npos);
    EXPECT_EQ(bits_of(lookup_individual(offspring[0])), "11010100");
    EXPECT_EQ(random_below(32768), 11478); // 2 + 4 draws, none by the operators

    mutation_type = 5;
    recombination_probability = 0;
    std::remove(log_file);
    offspring_of(parents);
    log = read_file(log_file);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
    EXPECT_NE(log.find(": mutation failed!\n"), std::string::npos);
}

TEST_F(offspring_test, unknown_parent_fails_with_copying_message) {
    std::vector<int> parents = {0, 7};
    store_parents({"11010100"});
    mu = lambda = 2;
    std::vector<int> offspring(2, -1);
    EXPECT_EQ(produce_offspring(parents.data(), offspring.data()), 1);
    EXPECT_NE(read_file(log_file).find(": copying + adding failed\n"), std::string::npos);
    EXPECT_EQ(offspring[0], 1); // the copy already stored stays
}

} // namespace
