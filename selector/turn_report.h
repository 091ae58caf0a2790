// The archive of every turn, written as one line to a descriptor the caller
// opened (a pipe from optrun), so that whoever watches the run sees every
// archive even when the variator consumes the arc file at once:
//
//   GENERATION COUNT ID OBJ... ID OBJ...\n
//
// with the `dim` objective values after each identity, in shortest
// round-trip form. Generation 1 answers the initial population.
#pragma once

#include "selector/individual.h"

#include <map>
#include <string>
#include <vector>

namespace selector {

// The text of one line, ending in a line break.
std::string turn_report_line(unsigned long long generation, const std::vector<int> &archive,
                             const std::map<int, std::vector<double>> &objectives);

// Writes the whole line; throws exchange_error when the reader has gone.
void write_turn_report(int fd, const std::string &line);

} // namespace selector
