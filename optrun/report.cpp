#include "optrun/report.h"

#include "optrun/analysis.h"
#include "optrun/summary.h"
#include "optrun/svg_plot.h"

#include <iostream>

namespace optrun {

namespace {

std::string shape_problem(int length, int dim) {
    if (length <= 0)
        return "--length must be at least 1";
    if (dim <= 0 || dim % 2 != 0)
        return "--dim must be even and at least 2, every block gives two counts";
    if ((2 * length) % dim != 0)
        return "--length " + std::to_string(length) + " does not split into " +
               std::to_string(dim / 2) + " equal blocks; check --length and --dim";
    return "";
}

} // namespace

int report_front(const report_request &r) {
    if (auto problem = shape_problem(r.length, r.dim); !problem.empty()) {
        std::cerr << "optrun report: " << problem << "\n";
        return 2;
    }
    try {
        auto analysis =
            analyse_front(read_result_file(r.result_file, r.length, r.dim), r.length, r.dim);
        if (!r.plot.empty())
            write_front_svg(analysis, r.plot);
        if (r.json)
            std::cout << analysis_json(analysis).dump(2) << "\n";
        else
            std::cout << analysis_text(analysis)
                      << (r.plot.empty() ? "" : "plot:                   " + r.plot + "\n");
    } catch (const std::exception &error) {
        std::cerr << "optrun report: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace optrun
