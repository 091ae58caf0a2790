// The variator's selection reader, with room for mu = 2 parents and a guard.
#include "fuzz/fuzz_support.h"
#include "fuzz/variator_check.h"

namespace {

struct reading {
    int ids[3];
    int result = 1;
};

// Any fill value is also an identity a file may hold, so the file is read
// twice with different fills: a parent left unset keeps its fill and the two
// readings differ there, while one read from the file is the same in both.
reading read_selection(int fill) {
    reading r{{fill, fill, fill}};
    try {
        r.result = load_selection(r.ids);
    } catch (const failed_check &) {
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    prepare_variator_harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_support::write_input(files.sel, data, size);
    mu = lambda = 2;
    const reading first = read_selection(-7);
    const reading second = read_selection(-8);
    fuzz_support::require(first.ids[2] == -7 && second.ids[2] == -8,
                          "nothing is written past the parent array");
    if (first.result == 0) {
        fuzz_support::require(first.ids[0] == second.ids[0] && first.ids[1] == second.ids[1],
                              "every parent is set");
    }
    return 0;
}
