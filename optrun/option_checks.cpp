#include "optrun/option_checks.h"

#include <cctype>

namespace optrun {

namespace {

// Digits from `at`; returns how many.
std::size_t digits_at(const std::string &text, std::size_t &at) {
    const std::size_t from = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    return at - from;
}

bool is_decimal_whole(const std::string &text) {
    std::size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
    return digits_at(text, at) > 0 && at == text.size();
}

bool is_decimal(const std::string &text) {
    std::size_t at = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t mantissa = digits_at(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits_at(text, at);
    }
    if (mantissa == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        if (digits_at(text, at) == 0)
            return false;
    }
    return at == text.size();
}

} // namespace

CLI::Validator decimal_whole_number(long long least, long long most) {
    const std::string range = std::to_string(least) + " to " + std::to_string(most);
    return CLI::Validator(
        [least, most, range](std::string &text) {
            // Nineteen digits always fit a long long.
            const bool fits = is_decimal_whole(text) && text.size() <= 19 &&
                              std::stoll(text) >= least && std::stoll(text) <= most;
            return fits ? std::string()
                        : "expected a whole number from " + range + " in decimal digits, found " +
                              text;
        },
        "");
}

CLI::Validator decimal_number() {
    return CLI::Validator(
        [](std::string &text) {
            return is_decimal(text) ? std::string() : "expected a decimal number, found " + text;
        },
        "");
}

CLI::Validator not_empty() {
    return CLI::Validator(
        [](std::string &text) {
            return text.empty() ? std::string("must not be empty (leave the option out instead)")
                                : std::string();
        },
        "");
}

} // namespace optrun
