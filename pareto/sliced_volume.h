// The exact hypervolume by slicing, shared by the integer counts of the
// analysis and the doubles of the selector. Points are extents from the
// origin (the reference point), every coordinate above 0, maximised: a
// point covers the box from the origin to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace pareto::detail {

template <class value> using extent_point = std::vector<value>;

template <class value>
bool covers(const extent_point<value> &a, const extent_point<value> &b, std::size_t dims) {
    for (std::size_t i = 0; i < dims; ++i) {
        if (a[i] < b[i]) {
            return false;
        }
    }
    return true;
}

// Dropping covered points keeps the slices small; duplicates go too.
template <class value>
std::vector<extent_point<value>> uncovered(std::vector<extent_point<value>> points,
                                           std::size_t dims) {
    std::sort(points.begin(), points.end(), std::greater<>());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<extent_point<value>> kept;
    for (const auto &point : points) {
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const auto &other) {
            return covers(other, point, dims);
        });
        if (!covered) {
            kept.push_back(point);
        }
    }
    return kept;
}

// The union of the anchored rectangles in the first two coordinates: by
// falling first coordinate, each point adds the strip above the highest
// second coordinate seen so far.
template <class value, class arithmetic>
value area_sweep(std::vector<extent_point<value>> points, const arithmetic &op) {
    std::sort(points.begin(), points.end(), [](const auto &a, const auto &b) {
        return a[0] != b[0] ? a[0] > b[0] : a[1] > b[1];
    });
    value area{};
    value highest{};
    for (const auto &p : points) {
        if (p[1] > highest) {
            area = op.add(area, op.mul(p[0], p[1] - highest));
            highest = p[1];
        }
    }
    return area;
}

// Slices along the last coordinate: between two consecutive levels the
// cross-section is the (dims-1)-volume of the points that reach that level.
template <class value, class arithmetic>
value sliced_volume(std::vector<extent_point<value>> points, std::size_t dims,
                    const arithmetic &op) {
    if (points.empty()) {
        return value{};
    }
    if (dims == 1) {
        value top{};
        for (const auto &point : points) {
            top = std::max(top, point[0]);
        }
        return top;
    }
    if (dims == 2) {
        return area_sweep(std::move(points), op);
    }
    points = uncovered(std::move(points), dims);
    const std::size_t last = dims - 1;
    std::sort(points.begin(), points.end(),
              [last](const auto &a, const auto &b) { return a[last] > b[last]; });
    value volume{};
    std::vector<extent_point<value>> reaching;
    for (std::size_t i = 0; i < points.size();) {
        const value level = points[i][last];
        while (i < points.size() && points[i][last] == level) {
            reaching.push_back(points[i++]);
        }
        const value below = i < points.size() ? points[i][last] : value{};
        volume = op.add(volume, op.mul(level - below, sliced_volume(reaching, last, op)));
    }
    return volume;
}

} // namespace pareto::detail
