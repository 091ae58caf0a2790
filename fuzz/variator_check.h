// The variator's readers end the process on a failed checked condition; the
// harnesses turn that into an exception so that the next input can follow.
#pragma once

#include "framework/variator.h"
#include "fuzz/fuzz_support.h"

struct failed_check {
    const char *condition;
};

[[noreturn]] inline void throw_failed_check(const char *condition) {
    throw failed_check{condition};
}

inline void intercept_checks() {
    intercept_failed_check = throw_failed_check;
}

// Every variator harness works in a scratch folder on the files f_cfg, f_sel, ...
inline void prepare_variator_harness() {
    fuzz_support::enter_scratch_folder();
    intercept_checks();
    derive_file_names("f_");
}
