// Command line of the selector; everything else lives in the library.
#include "selector/algorithm.h"
#include "selector/exchange_error.h"
#include "selector/exchange_loop.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

constexpr int exit_bad_options = 2;
constexpr int exit_bad_file = 3;

// The library's own positive-number check prints its whole range, which
// reads badly for a poll interval.
CLI::Validator seconds_above_zero() {
    return CLI::Validator(
        [](std::string &text) {
            double seconds = 0;
            if (!CLI::detail::lexical_cast(text, seconds) || !(seconds > 0)) {
                return std::string("expected seconds above 0, found " + text);
            }
            return std::string();
        },
        "SECONDS");
}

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
    // The checks matter for unsigned values: the parser would wrap "-1".
    app.add_option("--seed", options.seed, "seed of the random generator")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--poll", options.poll, "seconds between readings when no change is noticed")
        ->check(seconds_above_zero())
        ->capture_default_str();
    auto *generations_option = app.add_option("--generations", generations,
                                              "ask the variator to end after this many var files");
    generations_option->check(CLI::NonNegativeNumber);
    app.add_option("--report-fd", options.report_fd,
                   "open descriptor to which each turn's archive is written as one line: "
                   "generation, count, then each identity with its objectives")
        ->check(CLI::NonNegativeNumber);
    app.footer("Signals: SIGUSR1 ends the run at the next turn: the selector writes the archive it "
               "last announced to BASEarc and state 7, without taking in the offspring waiting "
               "in BASEvar, so the variator's result file holds exactly that archive.");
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
