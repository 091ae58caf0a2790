// Pareto dominance between objective vectors of equal length, minimising.
#pragma once

#include "pareto/objectives.h"

namespace pareto {

// a is no worse than b in every objective (equal vectors included).
bool weakly_dominates(const objective_vector &a, const objective_vector &b);

// a is no worse than b in every objective and better in at least one.
bool dominates(const objective_vector &a, const objective_vector &b);

} // namespace pareto
