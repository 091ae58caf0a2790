// The selector's side of the protocol: follow the state file, answer each
// population the variator writes with an archive and parents, and end when
// the variator has finished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace selector {

struct run_options {
    std::string algorithm = "nsga2";
    std::uint64_t seed = 1;
    double kappa = 0.05; // ibea only
    double poll = 0.01;
    // After this many var files the selector asks the variator to end.
    std::optional<std::uint64_t> generations;
    std::string base;
};

// Runs until the variator writes state 5 after the selector has answered
// an initial population, and returns the exit status 0.
// Throws exchange_error for a file that is complete but wrong; the
// exchange files are then left as they were.
int run_selector(const run_options &options);

} // namespace selector
