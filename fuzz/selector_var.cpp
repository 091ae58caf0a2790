// The selector's reader of the var file: 2 individuals with two objectives.
#include "fuzz/selector_population_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::enter_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    check_population_reader("f_var", 2, data, size);
    return 0;
}
