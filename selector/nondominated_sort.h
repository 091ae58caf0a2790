// Fast non-dominated sorting and crowding distance over a set of objective
// vectors, the two measures by which nsga2 ranks individuals.
#pragma once

#include <cstddef>
#include <vector>

namespace selector {

using objective_set = std::vector<std::vector<double>>;

// The fronts of `points`, best first, each a list of indices into `points`
// in ascending order. Front 0 holds the points no other point dominates;
// front k the points dominated only by points of earlier fronts.
std::vector<std::vector<std::size_t>> sort_into_fronts(const objective_set &points);

// The crowding distance of every member of `front` (indices into `points`),
// in the order of `front`. A front's boundary members in any objective get
// infinity, so the extremes of a front are always kept first.
std::vector<double> crowding_distances(const objective_set &points,
                                       const std::vector<std::size_t> &front);

} // namespace selector
