// The selector's reader of the ini file: 3 individuals with two objectives.
#include "fuzz/selector_population_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::enter_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    check_population_reader("f_ini", 3, data, size);
    return 0;
}
