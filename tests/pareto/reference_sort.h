// The plain quadratic non-dominated sort (every pair compared, then fronts
// peeled off by dominator counts), kept as the reference the fast sort must
// agree with.
#pragma once

#include "pareto/nondominated_sort.h"

namespace pareto_tests {

std::vector<std::vector<std::size_t>>
reference_sort_into_fronts(const pareto::objective_set &points);

} // namespace pareto_tests
