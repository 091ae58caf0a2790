// The variator's selection reader, with room for mu = 2 parents and a guard.
#include "fuzz/fuzz_support.h"
#include "fuzz/variator_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_variator_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_support::write_input(files.sel, data, size);
    mu = lambda = 2;
    int ids[3] = {-7, -7, -7};
    int result = 1;
    try {
        result = load_selection(ids);
    } catch (const failed_check &) {
    }
    fuzz_support::require(ids[2] == -7, "nothing is written past the parent array");
    if (result == 0) {
        fuzz_support::require(ids[0] != -7 && ids[1] != -7, "every parent is set");
    }
    return 0;
}
