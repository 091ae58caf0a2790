// The variator's readers end the process on a failed checked condition; the
// harnesses turn that into an exception so that the next input can follow.
#pragma once

#include "framework/variator.h"

struct failed_check {
    const char *condition;
};

[[noreturn]] inline void throw_failed_check(const char *condition) {
    throw failed_check{condition};
}

inline void intercept_checks() {
    intercept_failed_check = throw_failed_check;
}
