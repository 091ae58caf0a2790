#include "optrun/analysis.h"

#include "optrun/hypervolume.h"
#include "pareto/count_hypervolume.h"

#include <set>

namespace optrun {

front_analysis analyse_front(const std::vector<result_entry> &entries, int length, int dim) {
    front_analysis a;
    a.length = length;
    a.dim = dim;
    a.block_length = 2 * length / dim;
    a.individuals = entries.size();
    std::set<count_vector> distinct;
    for (const auto &entry : entries)
        distinct.insert(entry.counts);
    a.points.assign(distinct.begin(), distinct.end());
    a.optimal_found = distinct_optimal(a.points, a.block_length).size();
    a.front_size = front_size(a.block_length, dim);
    a.coverage = static_cast<double>(a.optimal_found) / static_cast<double>(a.front_size);
    if (dim >= 2 && dim <= max_hypervolume_dim) {
        a.hypervolume = pareto::count_hypervolume(a.points);
        a.front_hypervolume = front_hypervolume(a.block_length, dim);
        a.hypervolume_fraction =
            static_cast<double>(*a.hypervolume) / static_cast<double>(*a.front_hypervolume);
    }
    return a;
}

} // namespace optrun
