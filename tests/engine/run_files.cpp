#include "run_files.h"

#include <filesystem>
#include <sstream>

namespace optrun_test {

std::string progress_without_times(const std::string &csv) {
    std::istringstream in(csv);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const auto second = line.find(',', line.find(',') + 1);
        const auto third = line.find(',', second + 1);
        out += line.substr(0, second + 1) + line.substr(third + 1) + "\n";
    }
    return out;
}

nlohmann::json summary_without_times(nlohmann::json summary) {
    for (const char *key : {"elapsed_seconds", "start_time", "command_line"})
        summary.erase(key);
    summary["settings"].erase("engine");
    return summary;
}

run_files files_of(const finished &run, const std::string &run_dir) {
    using test_support::read_file;
    run_files files;
    files.status = run.status;
    files.err = run.err;
    files.result = read_file(run_dir + "/result.txt");
    files.progress = progress_without_times(read_file(run_dir + "/progress.csv"));
    files.plot = read_file(run_dir + "/front.svg");
    if (std::filesystem::exists(run_dir + "/summary.json"))
        files.summary = summary_of(run_dir);
    return files;
}

} // namespace optrun_test
