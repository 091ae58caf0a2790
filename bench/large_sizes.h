// The largest sizes run only when asked: `--large` on a benchmark's command
// line (taken out before the library reads the rest).
#pragma once

#include <chrono>
#include <cstring>
#include <string>

namespace bench_support {

inline bool take_large_flag(int &argc, char **argv) {
    bool large = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            large = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return large;
}

// The median of three timings of `work`, in seconds: the bound each case
// is compared with, measured in the same run.
template <typename F> double median_seconds(F work) {
    double t[3];
    for (double &one : t) {
        const auto start = std::chrono::steady_clock::now();
        work();
        one = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (t[0] > t[1])
        std::swap(t[0], t[1]);
    if (t[1] > t[2])
        std::swap(t[1], t[2]);
    if (t[0] > t[1])
        std::swap(t[0], t[1]);
    return t[1];
}

} // namespace bench_support
