// The hypervolume of the analysis: the exact integer count path of the
// Pareto library, and the volume of the bit-string problem's whole front.
// Counts are maximised and the reference point is -1 in every count.
#pragma once

#include "optrun/front.h"
#include "pareto/count_hypervolume.h"

#include <cstdint>
#include <vector>

namespace optrun {

inline constexpr int max_hypervolume_dim = 8;

inline std::uint64_t hypervolume(const std::vector<count_vector> &points) {
    return pareto::count_hypervolume(points);
}

// ((block_length + 1)(block_length + 2) / 2)^(dim / 2), the whole front's volume.
std::uint64_t front_hypervolume(int block_length, int dim);

} // namespace optrun
