// What the selector knows of an individual: the identity the variator gave
// it and its objective values, all minimised.
#pragma once

#include <vector>

namespace selector {

struct individual {
    int id = -1;
    std::vector<double> objectives;
};

} // namespace selector
