// The command line that starts one campaign run: `optrun run` with every
// setting spelled out, so that the run needs nothing but its arguments.
#pragma once

#include "optrun/settings.h"

#include <string>
#include <vector>

namespace optrun {

// `program run --dir <settings.dir> --quiet ...`; numbers round-trip exactly,
// so the summary's settings equal the campaign's.
std::vector<std::string> run_arguments(const run_settings &settings, const std::string &program);

// One word for a POSIX shell: unchanged when it is plainly safe, else in
// single quotes.
std::string shell_quote(const std::string &word);
std::string shell_line(const std::vector<std::string> &argv);

} // namespace optrun
