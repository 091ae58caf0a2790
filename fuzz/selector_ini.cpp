// The selector's reader of the ini file: 3 individuals with two objectives.
#include "fuzz/fuzz_support.h"
#include "selector/exchange_files.h"

#include <set>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::enter_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_support::write_input("f_ini", data, size);
    try {
        auto population = selector::read_population("f_ini", 3, 2);
        if (population) {
            fuzz_support::require(population->size() == 3, "every individual is read");
            std::set<int> ids;
            for (const selector::individual &one : *population) {
                fuzz_support::require(one.objectives.size() == 2, "two objectives each");
                fuzz_support::require(one.id >= 0 && ids.insert(one.id).second,
                                      "identities are distinct and not negative");
            }
        }
    } catch (const selector::exchange_error &) {
    }
    return 0;
}
