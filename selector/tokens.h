// Whitespace-separated tokens of one exchange file, read in order. Every
// complaint names the file and the token, so a user can find the fault.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selector {

class token_reader {
  public:
    token_reader(std::string file, std::string_view text);

    bool empty() const { return tokens_.empty(); }
    const std::string &first() const { return tokens_.front(); }
    const std::string &last() const { return tokens_.back(); }

    // Each consumes one token and throws exchange_error, saying what was
    // expected, when it is missing or is not of that kind.
    int next_int(std::string_view what);
    double next_real(std::string_view what);
    void expect_word(std::string_view word);

    // Throws unless every token has been consumed.
    void expect_end();

    // Throws exchange_error about the token consumed last.
    [[noreturn]] void fail(std::string_view expected) const;

  private:
    [[noreturn]] void fail_at(std::size_t index, std::string_view expected) const;
    const std::string &take(std::string_view what);

    std::string file_;
    std::vector<std::string> tokens_;
    std::size_t next_ = 0;
};

// The integer at the start of `text` after white space, as a C stream
// would read it ("7 and more" gives 7), or nothing.
std::optional<int> leading_int(std::string_view text);

} // namespace selector
