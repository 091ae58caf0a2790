#include "pareto/dominance.h"

#include <cstddef>

namespace pareto {

bool weakly_dominates(const std::vector<double> &a, const std::vector<double> &b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i]) {
            return false;
        }
    }
    return true;
}

bool dominates(const std::vector<double> &a, const std::vector<double> &b) {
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
