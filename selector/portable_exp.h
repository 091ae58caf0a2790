// An exponential built from additions, multiplications and a power of two
// only, each rounded the same way by every IEEE machine, so that ibea's
// fitness, and so its choices, do not depend on the C library's exp.
#pragma once

namespace selector {

// e^x to within about ten units in the last place; 0 far below, infinity far above.
double portable_exp(double x);

} // namespace selector
