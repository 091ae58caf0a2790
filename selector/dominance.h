// Dominance comes from the shared Pareto library; the selector's own parts
// keep calling it by its selector name.
#pragma once

#include "pareto/dominance.h"

namespace selector {

using pareto::dominates;
using pareto::weakly_dominates;

} // namespace selector
