// Objective vectors as the selector reads them from any variator: doubles,
// all minimised.
#pragma once

#include <vector>

namespace pareto {

using objective_vector = std::vector<double>;
using objective_set = std::vector<objective_vector>;

} // namespace pareto
