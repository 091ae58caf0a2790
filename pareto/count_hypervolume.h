// Exact hypervolume of a set of count vectors in integer arithmetic, for
// the analysis of result files. Counts are maximised and the reference
// point is -1 in every count, so a point with counts c dominates the box
// from -1 to c, of volume prod(c_i + 1).
#pragma once

#include <cstdint>
#include <vector>

namespace pareto {

// Volume of the union of the boxes; points may repeat or dominate each other.
// Throws std::invalid_argument for a negative count or mixed dimensions,
// std::overflow_error when the volume does not fit 64 bits.
std::uint64_t count_hypervolume(const std::vector<std::vector<int>> &points);

} // namespace pareto
