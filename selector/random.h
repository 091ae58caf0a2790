// The selector's own pseudo-random generator. Its sequence and its bounded
// draw are fixed here rather than taken from the standard library, whose
// distributions differ between implementations, so that a run is
// reproducible from its seed on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace selector {

// Seeds run from 0 to the largest 32-bit signed value, the range the
// variator's seed also has, so one seed can serve both programs.
inline constexpr std::uint64_t max_seed = 2147483647;

class random_source {
  public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}

    // The next 64 raw bits (splitmix64).
    std::uint64_t next();

    // A value in 0 to n - 1, every one equally likely; n must be above 0.
    std::size_t below(std::size_t n);

  private:
    std::uint64_t state_;
};

} // namespace selector
