// The end-of-run summary, printed for people and written as summary.json.
#pragma once

#include "optrun/analysis.h"
#include "optrun/settings.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace optrun {

struct run_outcome {
    int generations = 0;
    double elapsed_seconds = 0.0;
    // "generation limit", "interrupted" or "selector".
    std::string ended_by;
    std::string selector_status;
    std::string variator_status;
};

inline constexpr const char *reference_point_note =
    "counts maximised, reference point -1 in every count";

// The settings object of summary.json; a campaign compares it to tell a finished run.
nlohmann::json settings_json(const run_settings &settings);
nlohmann::json analysis_json(const front_analysis &analysis);
nlohmann::json summary_json(const run_settings &settings, const run_outcome &outcome,
                            const std::optional<front_analysis> &analysis);

std::string analysis_text(const front_analysis &analysis);
std::string outcome_text(const run_outcome &outcome);

// Throws std::runtime_error when the file cannot be written.
void write_json(const nlohmann::json &json, const std::string &path);

} // namespace optrun
