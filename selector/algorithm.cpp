#include "selector/algorithm.h"

#include "selector/femo.h"
#include "selector/ibea.h"
#include "selector/nsga2.h"
#include "selector/semo.h"
#include "selector/sms_emoa.h"
#include "selector/spea2.h"

#include <stdexcept>

namespace selector {

std::vector<std::string> algorithm_names() {
    return {"semo", "femo", "nsga2", "spea2", "ibea", "sms-emoa"};
}

std::unique_ptr<selection_algorithm> make_algorithm(const std::string &name,
                                                    std::size_t archive_size, std::uint64_t seed,
                                                    double kappa) {
    if (name == "semo") {
        return std::make_unique<semo>(seed);
    }
    if (name == "femo") {
        return std::make_unique<femo>(seed);
    }
    if (name == "nsga2") {
        return std::make_unique<nsga2>(archive_size, seed);
    }
    if (name == "spea2") {
        return std::make_unique<spea2>(archive_size, seed);
    }
    if (name == "ibea") {
        return std::make_unique<ibea>(archive_size, kappa, seed);
    }
    if (name == "sms-emoa") {
        return std::make_unique<sms_emoa>(archive_size, seed);
    }
    throw std::invalid_argument("unknown algorithm " + name);
}

} // namespace selector
