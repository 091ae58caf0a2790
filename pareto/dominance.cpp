#include "pareto/dominance.h"

#include <cstddef>

namespace pareto {

bool weakly_dominates(const objective_vector &a, const objective_vector &b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i]) {
            return false;
        }
    }
    return true;
}

bool dominates(const objective_vector &a, const objective_vector &b) {
    bool better_somewhere = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i]) {
            return false;
        }
        if (a[i] < b[i]) {
            better_somewhere = true;
        }
    }
    return better_somewhere;
}

} // namespace pareto
