#include "selector/random.h"

namespace selector {

std::uint64_t random_source::next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::size_t random_source::below(std::size_t n) {
    // Rejecting the lowest 2^64 mod n raw values leaves a range that is a
    // whole multiple of n, so the remainder carries no bias.
    const std::uint64_t bound = n;
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        std::uint64_t r = next();
        if (r >= threshold) {
            return static_cast<std::size_t>(r % bound);
        }
    }
}

} // namespace selector
