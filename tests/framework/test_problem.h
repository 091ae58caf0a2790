// A problem unit for testing the framework: an individual is one integer, and
// the state hooks are scripted from files in the working directory.
#pragma once

#include "framework/variator.h"

struct individual {
    int value = 0;
    bool released = false;
};

// Individuals live as long as the process, so a released one can still be
// inspected; release only marks it.
individual *make_individual(int value);

// When set (the default), every hook call and every release is appended as one
// line to the file "calls" in the working directory.
extern bool record_calls;
