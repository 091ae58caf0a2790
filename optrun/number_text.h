// Numbers in messages as people write them: the shortest decimal that reads
// back as the same value (0.001, not 0.001000).
#pragma once

#include <string>

namespace optrun {

std::string number_text(double value);

} // namespace optrun
