// Archive synchronisation against a population of five: a refused archive
// discards nothing, an accepted one leaves a consistent population.
#include "fuzz/fuzz_support.h"
#include "fuzz/variator_check.h"
#include "problem/variator_user.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_variator_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_support::write_input(files.arc, data, size);
    dimension = 2;
    length = block_length = 8;
    seed_random(1);
    for (int i = 0; i < 5; ++i) {
        store_individual(make_random_individual());
    }
    int result = 1;
    try {
        result = sync_archive();
    } catch (const failed_check &) {
    }
    int stored = 0;
    for (int id = first_identity(); id != -1; id = next_identity(id)) {
        fuzz_support::require(lookup_individual(id) != nullptr, "iteration finds individuals");
        ++stored;
    }
    fuzz_support::require(stored == global_population.size, "the size counts the individuals");
    if (result != 0) {
        fuzz_support::require(stored == 5, "a refused archive discards nothing");
    } else {
        fuzz_support::require(stored > 0, "an accepted archive is not empty");
    }
    clear_population(); // nothing outlives the input, or the leak check would see it
    return 0;
}
