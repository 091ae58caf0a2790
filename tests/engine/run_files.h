// A finished run's files as two engines are compared on them: what may
// differ between two runs of one configuration (when, how long, how optrun
// was called and which engine computed it) is left out.
#pragma once

#include "program_runner.h"

#include <nlohmann/json.hpp>

#include <string>

namespace optrun_test {

struct run_files {
    int status = -1;
    std::string err;
    std::string result;
    std::string progress;
    std::string plot;
    nlohmann::json summary;
};

// progress.csv without its elapsed_seconds column.
std::string progress_without_times(const std::string &csv);

nlohmann::json summary_without_times(nlohmann::json summary);

// The run's exit, its messages and whatever files it left in `run_dir`.
run_files files_of(const finished &run, const std::string &run_dir);

} // namespace optrun_test
