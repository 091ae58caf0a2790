// The variator's state file reader.
#include "fuzz/fuzz_support.h"
#include "fuzz/variator_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_variator_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_support::write_input(files.sta, data, size);
    start_log_pass();
    try {
        load_state();
    } catch (const failed_check &) {
        fuzz_support::require(false, "reading the state checks nothing");
    }
    return 0;
}
