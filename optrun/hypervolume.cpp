#include "optrun/hypervolume.h"

#include <algorithm>
#include <stdexcept>

namespace optrun {

namespace {

// Coordinates shifted by one, so the reference point is the origin.
using grid_point = std::vector<std::uint64_t>;

std::uint64_t checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw std::overflow_error("hypervolume does not fit 64 bits");
    return product;
}

std::uint64_t checked_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw std::overflow_error("hypervolume does not fit 64 bits");
    return sum;
}

bool weakly_dominates(const grid_point &a, const grid_point &b, std::size_t dims) {
    for (std::size_t i = 0; i < dims; ++i)
        if (a[i] < b[i])
            return false;
    return true;
}

// Dropping dominated points keeps the slices small; duplicates go too.
std::vector<grid_point> non_dominated(std::vector<grid_point> points, std::size_t dims) {
    std::sort(points.begin(), points.end(), std::greater<>());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<grid_point> kept;
    for (const auto &point : points) {
        bool dominated = std::any_of(kept.begin(), kept.end(), [&](const grid_point &other) {
            return weakly_dominates(other, point, dims);
        });
        if (!dominated)
            kept.push_back(point);
    }
    return kept;
}

// Slices along the last coordinate: between two consecutive levels the
// cross-section is the (dims-1)-volume of the points that reach that level.
std::uint64_t sliced_volume(std::vector<grid_point> points, std::size_t dims) {
    if (points.empty())
        return 0;
    if (dims == 1) {
        std::uint64_t top = 0;
        for (const auto &point : points)
            top = std::max(top, point[0]);
        return top;
    }
    points = non_dominated(std::move(points), dims);
    const std::size_t last = dims - 1;
    std::sort(points.begin(), points.end(),
              [last](const grid_point &a, const grid_point &b) { return a[last] > b[last]; });
    std::uint64_t volume = 0;
    std::vector<grid_point> reaching;
    for (std::size_t i = 0; i < points.size();) {
        const std::uint64_t level = points[i][last];
        while (i < points.size() && points[i][last] == level)
            reaching.push_back(points[i++]);
        const std::uint64_t below = i < points.size() ? points[i][last] : 0;
        volume = checked_add(volume, checked_mul(level - below, sliced_volume(reaching, last)));
    }
    return volume;
}

} // namespace

std::uint64_t hypervolume(const std::vector<count_vector> &points) {
    if (points.empty())
        return 0;
    const std::size_t dims = points.front().size();
    std::vector<grid_point> shifted;
    shifted.reserve(points.size());
    for (const auto &point : points) {
        if (point.size() != dims)
            throw std::invalid_argument("points of different dimensions");
        grid_point grid(dims);
        for (std::size_t i = 0; i < dims; ++i) {
            if (point[i] < 0)
                throw std::invalid_argument("negative count");
            grid[i] = static_cast<std::uint64_t>(point[i]) + 1;
        }
        shifted.push_back(std::move(grid));
    }
    return sliced_volume(std::move(shifted), dims);
}

std::uint64_t front_hypervolume(int block_length, int dim) {
    const auto l = static_cast<std::uint64_t>(block_length);
    const std::uint64_t per_block = checked_mul(l + 1, l + 2) / 2;
    std::uint64_t volume = 1;
    for (int block = 0; block < dim / 2; ++block)
        volume = checked_mul(volume, per_block);
    return volume;
}

} // namespace optrun
