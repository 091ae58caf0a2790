#include "tests/support/recorded_digests.h"

#include "tests/support/test_support.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace test_support {

namespace {

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

std::string digest_line(const std::string &name, std::string_view text) {
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016" PRIx64, fnv1a(text));
    return name + " " + std::to_string(text.size()) + " " + digest + "\n";
}

std::string compare_with_recorded(const std::string &fixture_path, const std::string &lines) {
    const char *record = std::getenv("RECORD_DIGESTS");
    if (record != nullptr && std::string(record) == "1") {
        write_file(fixture_path, lines);
        return {};
    }
    std::istringstream expected(read_file(fixture_path));
    std::istringstream actual(lines);
    for (;;) {
        std::string want;
        std::string got;
        const bool more_wanted = static_cast<bool>(std::getline(expected, want));
        const bool more_got = static_cast<bool>(std::getline(actual, got));
        if (!more_wanted && !more_got) {
            return {};
        }
        if (want != got) {
            return "recorded \"" + want + "\", now \"" + got + "\"";
        }
    }
}

} // namespace test_support
