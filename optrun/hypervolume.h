// Exact hypervolume of a set of count vectors in integer arithmetic.
// Counts are maximised and the reference point is -1 in every count, so a
// point with counts c dominates the box from -1 to c, of volume prod(c_i + 1).
#pragma once

#include "optrun/front.h"

#include <cstdint>
#include <vector>

namespace optrun {

inline constexpr int max_hypervolume_dim = 8;

// Volume of the union of the boxes; points may repeat or dominate each other.
// Throws std::invalid_argument for a negative count or mixed dimensions,
// std::overflow_error when the volume does not fit 64 bits.
std::uint64_t hypervolume(const std::vector<count_vector> &points);

// ((block_length + 1)(block_length + 2) / 2)^(dim / 2), the whole front's volume.
std::uint64_t front_hypervolume(int block_length, int dim);

} // namespace optrun
