// Whole-text matching for messages that carry a timestamp or a line number.
#pragma once

#include <string_view>

// True when `text` is exactly `pattern`, where "{stamp}" stands for a log
// timestamp (dd.mm.yyyy hh:mm:ss) and "{n}" for one or more digits; every
// other character stands for itself.
inline bool matches_pattern(std::string_view text, std::string_view pattern) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t t = 0;
    std::size_t p = 0;
    while (p < pattern.size()) {
        if (pattern.substr(p, 7) == "{stamp}") {
            for (char shape : std::string_view("00.00.0000 00:00:00")) {
                if (t == text.size() || (shape == '0' ? !digit(text[t]) : text[t] != shape)) {
                    return false;
                }
                ++t;
            }
            p += 7;
        } else if (pattern.substr(p, 3) == "{n}") {
            std::size_t start = t;
            while (t < text.size() && digit(text[t])) {
                ++t;
            }
            if (t == start) {
                return false;
            }
            p += 3;
        } else {
            if (t == text.size() || text[t] != pattern[p]) {
                return false;
            }
            ++t;
            ++p;
        }
    }
    return t == text.size();
}
