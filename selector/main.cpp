// Command line of the selector; everything else lives in the library.
#include "selector/algorithm.h"
#include "selector/exchange_files.h"
#include "selector/exchange_loop.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

constexpr int exit_bad_options = 2;
constexpr int exit_bad_file = 3;

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Selection half of a two-process optimisation run: follows the state file "
                 "BASEsta and answers each population the variator writes with an archive "
                 "(BASEarc) and parents (BASEsel)."};
    selector::run_options options;
    std::uint64_t generations = 0;
    app.add_option("--algorithm", options.algorithm, "semo, femo or nsga2")
        ->check(CLI::IsMember(selector::algorithm_names()))
        ->capture_default_str();
    app.add_option("--seed", options.seed, "seed of the random generator")->capture_default_str();
    app.add_option("--poll", options.poll, "seconds between readings when no change is noticed")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    auto *generations_option = app.add_option(
        "--generations", generations, "ask the variator to end after this many var files");
    app.add_option("BASE", options.base, "file-name base shared with the variator")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : exit_bad_options;
    }
    if (*generations_option) {
        options.generations = generations;
    }
    try {
        return selector::run_selector(options);
    } catch (const selector::exchange_error &e) {
        std::cerr << "selector: " << e.what() << "\n";
        return exit_bad_file;
    }
}
