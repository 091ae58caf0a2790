// The last lines of a log, for failure messages.
#pragma once

#include <ostream>
#include <string>

namespace optrun {

// Prints nothing when the file is missing or empty, and says so, without
// reading it, when a link, FIFO or folder stands in its place.
void print_log_tail(std::ostream &out, const std::string &path, std::size_t lines = 10);

} // namespace optrun
