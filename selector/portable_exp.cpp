#include "selector/portable_exp.h"

#include <cmath>
#include <limits>

namespace selector {

double portable_exp(double x) {
    if (x < -746.0) {
        return 0.0;
    }
    if (x > 710.0) {
        return std::numeric_limits<double>::infinity();
    }
    // x = k ln 2 + r with |r| <= ln 2 / 2; ln 2 in two parts keeps r exact.
    constexpr double ln2_high = 6.93147180369123816490e-01;
    constexpr double ln2_low = 1.90821492927058770002e-10;
    constexpr double inverse_ln2 = 1.44269504088896338700e+00;
    const double k = std::nearbyint(x * inverse_ln2);
    const double r = (x - k * ln2_high) - k * ln2_low;
    // Taylor series to the 14th power: the first term left out is below 1e-19.
    double sum = 1.0;
    double term = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

} // namespace selector
