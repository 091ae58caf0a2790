#include "framework/read_sizes.h"

#include <algorithm>
#include <vector>

namespace {

struct read_size {
    std::string path;
    std::uintmax_t size;
};

// A pass reads four files at most: a search beats any map.
std::vector<read_size> sizes_this_pass;

} // namespace

void forget_read_sizes() {
    sizes_this_pass.clear();
}

static std::vector<read_size>::iterator find_size(const std::string &path) {
    return std::find_if(sizes_this_pass.begin(), sizes_this_pass.end(),
                        [&path](const read_size &s) { return s.path == path; });
}

void note_read_size(const std::string &path, std::uintmax_t size) {
    auto it = find_size(path);
    if (it != sizes_this_pass.end()) {
        it->size = size;
    } else {
        sizes_this_pass.push_back({path, size});
    }
}

std::optional<std::uintmax_t> take_read_size(const std::string &path) {
    auto it = find_size(path);
    if (it == sizes_this_pass.end()) {
        return std::nullopt;
    }
    std::uintmax_t size = it->size;
    sizes_this_pass.erase(it);
    return size;
}

bool read_turn_file(const std::string &path, std::string &text) {
    if (!read_text_file(path, text, read_end::short_read)) {
        return false;
    }
    note_read_size(path, text.size());
    return true;
}

bool rewrite_turn_file(const std::string &path, std::string_view text, rewrite_view view) {
    return rewrite_file(path, text, view, take_read_size(path));
}
