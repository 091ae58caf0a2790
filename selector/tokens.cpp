#include "selector/tokens.h"

#include "selector/exchange_error.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace selector {

namespace {

std::optional<int> whole_int(const std::string &token) {
    int value = 0;
    const char *end = token.data() + token.size();
    auto [stop, error] = std::from_chars(token.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// strtod reads both the variator's three-digit exponents and plain decimals;
// infinities and NaN are refused because they break dominance.
std::optional<double> whole_finite_real(const std::string &token) {
    char *stop = nullptr;
    const double value = std::strtod(token.c_str(), &stop);
    if (token.empty() || *stop != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// White space as a C stream skips it; a population file has hundreds of
// thousands of tokens, which a string stream would read one by one.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Counted first, so the list is allocated once rather than grown.
std::size_t count_tokens(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        count += !is_space(text[i]) && (i == 0 || is_space(text[i - 1]));
    }
    return count;
}

} // namespace

token_reader::token_reader(std::string file, std::string_view text) : file_(std::move(file)) {
    tokens_.reserve(count_tokens(text));
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            tokens_.emplace_back(text.substr(start, i - start));
        }
    }
}

const std::string &token_reader::take(std::string_view what) {
    if (next_ >= tokens_.size()) {
        fail_at(next_, what);
    }
    return tokens_[next_++];
}

int token_reader::next_int(std::string_view what) {
    const std::optional<int> value = whole_int(take(what));
    if (!value) {
        fail(what);
    }
    return *value;
}

double token_reader::next_real(std::string_view what) {
    const std::optional<double> value = whole_finite_real(take(what));
    if (!value) {
        fail(what);
    }
    return *value;
}

void token_reader::expect_word(std::string_view word) {
    std::string quoted(1, '"');
    quoted.append(word).push_back('"');
    if (take(quoted) != word) {
        fail(quoted);
    }
}

void token_reader::expect_end() {
    if (next_ < tokens_.size()) {
        fail_at(next_, "the end of the file");
    }
}

void token_reader::fail(std::string_view expected) const {
    fail_at(next_ - 1, expected);
}

void token_reader::fail_at(std::size_t index, std::string_view expected) const {
    std::string found = index < tokens_.size()
                            ? "\"" + tokens_[index] + "\" (token " + std::to_string(index + 1) + ")"
                            : "the end of the file";
    throw exchange_error(file_ + ": expected " + std::string(expected) + ", found " + found);
}

std::optional<int> leading_int(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    if (text[start] == '+') {
        ++start;
    }
    int value = 0;
    auto [stop, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

} // namespace selector
