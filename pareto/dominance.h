// Pareto dominance between objective vectors of equal length, minimising.
#pragma once

#include <vector>

namespace pareto {

// a is no worse than b in every objective (equal vectors included).
bool weakly_dominates(const std::vector<double> &a, const std::vector<double> &b);

// a is no worse than b in every objective and better in at least one.
bool dominates(const std::vector<double> &a, const std::vector<double> &b);

} // namespace pareto
