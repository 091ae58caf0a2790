// The variator's common parameter reader.
#include "fuzz/fuzz_support.h"
#include "fuzz/variator_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_variator_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_support::write_input(files.cfg, data, size);
    alpha = mu = lambda = dimension = 0;
    try {
        load_common_parameters();
        fuzz_support::require(alpha > 0 && mu > 0 && lambda > 0 && dimension > 0,
                              "accepted parameters are above 0");
    } catch (const failed_check &) {
    }
    return 0;
}
