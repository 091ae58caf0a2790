// The global population's identity rules: reuse of released identities, the
// highest identity after discards, bounds of lookup and iteration, growth of
// the table and the two allocation failures.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/framework/test_problem.h"
#include "tests/framework/text_match.h"
#include "tests/support/test_support.h"

using test_support::read_file;

namespace {

class population_test : public ::testing::Test {
  protected:
    void SetUp() override {
        record_calls = false;
        refuse_allocation = nullptr;
        clear_population();
    }
    void TearDown() override {
        refuse_allocation = nullptr;
        clear_population();
    }

    // Fills an empty population with individuals 0, 1, ... under the same identities.
    std::vector<individual *> store(int count) {
        std::vector<individual *> stored;
        for (int i = 0; i < count; ++i) {
            individual *ind = make_individual(i);
            int identity = store_individual(ind);
            EXPECT_EQ(identity, i);
            stored.push_back(ind);
        }
        return stored;
    }

    std::vector<int> identities() {
        std::vector<int> ids;
        for (int id = first_identity(); id != -1; id = next_identity(id)) {
            ids.push_back(id);
        }
        return ids;
    }

    std::string log() { return read_file(dir.file("brenk_error.log")); }

    test_support::temp_dir dir;
    test_support::working_dir cwd{dir.path()};
};

bool has_one_entry(const std::string &log, const std::string &source, const std::string &message) {
    return matches_pattern(log, "{stamp} in file " + source + " at line {n}: " + message + "\n");
}

TEST_F(population_test, last_released_identity_is_reused_first) {
    std::vector<individual *> stored = store(3);
    EXPECT_EQ(discard_individual(0), 0);
    EXPECT_EQ(discard_individual(1), 0);
    EXPECT_TRUE(stored[0]->released);
    EXPECT_TRUE(stored[1]->released);
    EXPECT_FALSE(stored[2]->released);
    individual *a = make_individual(10);
    individual *b = make_individual(11);
    EXPECT_EQ(store_individual(a), 1);
    EXPECT_EQ(store_individual(b), 0);
    EXPECT_EQ(lookup_individual(1), a);
    EXPECT_EQ(lookup_individual(0), b);
    EXPECT_EQ(global_population.size, 3);
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_EQ(store_individual(make_individual(12)), 3);
}

TEST_F(population_test, discarding_the_highest_identity_lowers_it_by_one_only) {
    store(3);
    ASSERT_EQ(discard_individual(1), 0);
    ASSERT_EQ(discard_individual(2), 0);
    EXPECT_EQ(global_population.last_identity, 1); // slot 1 is empty, yet 1 stays the highest
    EXPECT_EQ(global_population.size, 1);
    ASSERT_EQ(global_population.free_identities.count, 1);
    EXPECT_EQ(global_population.free_identities.top->identity, 1);
    EXPECT_EQ(lookup_individual(1), nullptr);
    EXPECT_EQ(identities(), std::vector<int>{0});

    EXPECT_EQ(store_individual(make_individual(7)), 1);
    EXPECT_EQ(global_population.last_identity, 1);
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_EQ(store_individual(make_individual(8)), 2);
}

TEST_F(population_test, emptied_table_stays_and_hands_out_0_again) {
    // Either order of discarding leaves identity 0 next.
    for (std::vector<int> order : {std::vector<int>{0, 1}, std::vector<int>{1, 0}}) {
        store(2);
        for (int id : order) {
            ASSERT_EQ(discard_individual(id), 0);
        }
        EXPECT_EQ(global_population.size, 0);
        EXPECT_NE(global_population.slots, nullptr);
        EXPECT_EQ(first_identity(), -1);
        individual *ind = make_individual(5);
        EXPECT_EQ(store_individual(ind), 0);
        EXPECT_EQ(lookup_individual(0), ind);
        EXPECT_EQ(first_identity(), 0);
        clear_population();
    }
}

TEST_F(population_test, lookup_and_iteration_stay_within_the_identities_issued) {
    EXPECT_EQ(first_identity(), -1);
    EXPECT_EQ(next_identity(-1), -1);
    EXPECT_EQ(lookup_individual(0), nullptr);
    EXPECT_EQ(discard_individual(0), 1);

    std::vector<individual *> stored = store(4);
    ASSERT_EQ(discard_individual(1), 0);
    EXPECT_EQ(identities(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(next_identity(0), 2);
    EXPECT_EQ(next_identity(3), -1);
    EXPECT_EQ(next_identity(5), -1);
    EXPECT_EQ(next_identity(-2), -1);
    EXPECT_EQ(lookup_individual(-1), nullptr);
    EXPECT_EQ(lookup_individual(4), nullptr);
    EXPECT_EQ(lookup_individual(3), stored[3]);

    // A discarded identity is gone for lookup and for a second discard.
    EXPECT_EQ(lookup_individual(1), nullptr);
    EXPECT_EQ(discard_individual(1), 1);
    EXPECT_EQ(discard_individual(4), 1);
    EXPECT_EQ(discard_individual(-1), 1);
    EXPECT_EQ(global_population.size, 3);
    EXPECT_EQ(global_population.free_identities.count, 1);
}

TEST_F(population_test, storing_nothing_fails_and_changes_nothing) {
    EXPECT_EQ(store_individual(nullptr), -1);
    EXPECT_EQ(global_population.slots, nullptr);
    store(1);
    EXPECT_EQ(store_individual(nullptr), -1);
    EXPECT_EQ(global_population.size, 1);
    EXPECT_EQ(global_population.last_identity, 0);
}

TEST_F(population_test, identity_32200_doubles_the_table) {
    std::vector<individual *> stored = store(initial_capacity);
    EXPECT_EQ(global_population.capacity, initial_capacity);
    individual *ind = make_individual(-1);
    EXPECT_EQ(store_individual(ind), 32200);
    EXPECT_EQ(global_population.capacity, 2 * initial_capacity);
    EXPECT_EQ(lookup_individual(32200), ind);
    EXPECT_EQ(lookup_individual(0), stored[0]);
    EXPECT_EQ(lookup_individual(32199), stored[32199]);
    EXPECT_EQ(next_identity(32199), 32200);
    EXPECT_EQ(global_population.size, 32201);
}

TEST_F(population_test, failed_growth_leaves_the_population_as_it_was) {
    store(initial_capacity);
    ASSERT_EQ(discard_individual(5), 0);
    ASSERT_EQ(store_individual(make_individual(5)), 5); // a reused identity needs no growth
    individual **slots = global_population.slots.get();
    refuse_allocation = [](std::size_t) { return true; };
    individual *ind = make_individual(-1);
    EXPECT_EQ(store_individual(ind), -1);
    EXPECT_TRUE(has_one_entry(log(), "variator.cpp", "variator out of memory")) << log();
    EXPECT_EQ(global_population.slots.get(), slots);
    EXPECT_EQ(global_population.capacity, initial_capacity);
    EXPECT_EQ(global_population.size, initial_capacity);
    EXPECT_EQ(global_population.last_identity, initial_capacity - 1);
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_FALSE(ind->released);

    refuse_allocation = nullptr;
    EXPECT_EQ(store_individual(ind), 32200);
}

TEST_F(population_test, failed_first_table_stores_nothing) {
    refuse_allocation = [](std::size_t) { return true; };
    EXPECT_EQ(store_individual(make_individual(0)), -1);
    EXPECT_TRUE(has_one_entry(log(), "variator.cpp", "variator out of memory")) << log();
    EXPECT_EQ(global_population.slots, nullptr);
    EXPECT_EQ(global_population.size, 0);
    EXPECT_EQ(global_population.last_identity, -1);
    refuse_allocation = nullptr;
    EXPECT_EQ(store_individual(make_individual(0)), 0);
}

TEST_F(population_test, failed_push_empties_the_slot_but_keeps_size_and_individual) {
    std::vector<individual *> stored = store(3);
    refuse_allocation = [](std::size_t bytes) { return bytes == sizeof(free_identity_node); };
    EXPECT_EQ(discard_individual(0), 1);
    EXPECT_TRUE(
        has_one_entry(log(), "variator_internal.cpp", "Pushing a free identity to stack failed."))
        << log();
    EXPECT_EQ(lookup_individual(0), nullptr);
    EXPECT_EQ(global_population.size, 3);
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_FALSE(stored[0]->released);
    // The highest identity is never pushed, so it still goes.
    EXPECT_EQ(discard_individual(2), 0);
    EXPECT_TRUE(stored[2]->released);
    EXPECT_EQ(global_population.size, 2);
}

TEST_F(population_test, clearing_returns_to_the_initial_state) {
    // Never filled: nothing to do, nothing logged.
    EXPECT_EQ(clear_population(), 0);
    EXPECT_EQ(global_population.slots, nullptr);
    EXPECT_EQ(global_population.last_identity, -1);

    std::vector<individual *> stored = store(4);
    ASSERT_EQ(discard_individual(1), 0);
    EXPECT_EQ(clear_population(), 0);
    for (individual *ind : stored) {
        EXPECT_TRUE(ind->released);
    }
    EXPECT_EQ(global_population.slots, nullptr);
    EXPECT_EQ(global_population.size, 0);
    EXPECT_EQ(global_population.capacity, 0);
    EXPECT_EQ(global_population.last_identity, -1);
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_EQ(global_population.free_identities.top, nullptr);
    EXPECT_EQ(store_individual(make_individual(0)), 0);
    EXPECT_EQ(log(), "");
}

TEST_F(population_test, iteration_may_discard_the_current_identity) {
    store(6);
    ASSERT_EQ(discard_individual(2), 0);
    std::vector<int> visited;
    for (int id = first_identity(); id != -1; id = next_identity(id)) {
        visited.push_back(id);
        ASSERT_EQ(discard_individual(id), 0);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(global_population.size, 0);
    EXPECT_EQ(first_identity(), -1);
}

TEST_F(population_test, moving_the_population_hands_over_its_free_identities) {
    store(3);
    ASSERT_EQ(discard_individual(0), 0);
    ASSERT_EQ(discard_individual(1), 0);
    population taken = std::move(global_population);
    EXPECT_EQ(global_population.free_identities.top, nullptr);
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_EQ(taken.free_identities.count, 2);
    global_population = std::move(taken);
    EXPECT_EQ(pop_free_identity(), 1);
    // The reset the driver does at start-up; the sanitizer build sees any node
    // that it loses.
    global_population = population{};
    EXPECT_EQ(global_population.free_identities.top, nullptr);
    EXPECT_EQ(global_population.last_identity, -1);
    EXPECT_EQ(store_individual(make_individual(0)), 0);
}

TEST_F(population_test, free_identity_stack_is_last_in_first_out) {
    EXPECT_EQ(pop_free_identity(), -1);
    EXPECT_EQ(push_free_identity(4), 0);
    EXPECT_EQ(push_free_identity(7), 0);
    EXPECT_EQ(global_population.free_identities.count, 2);
    EXPECT_EQ(pop_free_identity(), 7);
    EXPECT_EQ(pop_free_identity(), 4);
    EXPECT_EQ(pop_free_identity(), -1);
    push_free_identity(1);
    push_free_identity(2);
    drop_free_identities();
    EXPECT_EQ(global_population.free_identities.count, 0);
    EXPECT_EQ(global_population.free_identities.top, nullptr);
}

} // namespace
