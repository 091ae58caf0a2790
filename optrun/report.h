// `optrun report`: the front analysis of any result file.
#pragma once

#include <string>

namespace optrun {

struct report_request {
    std::string result_file;
    int length = 0;
    int dim = 2;
    std::string plot = "front.svg";
    bool json = false;
};

// Exit status: 0, 1 for an unreadable file, 2 for impossible --length/--dim.
int report_front(const report_request &request);

} // namespace optrun
