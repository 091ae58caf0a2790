// Outputs compared with digests recorded by an earlier build: a whole run's
// files are too large to keep as fixtures, but one line per file ("name size
// fnv1a-64") shows which file changed. Set RECORD_DIGESTS=1 to write the
// fixture afresh instead of comparing.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// "name size digest\n" for `text`.
std::string digest_line(const std::string &name, std::string_view text);

// Compares `lines` with the fixture file, or records them when asked; the
// answer is empty when they agree, else the first line that differs.
std::string compare_with_recorded(const std::string &fixture_path, const std::string &lines);

} // namespace test_support
