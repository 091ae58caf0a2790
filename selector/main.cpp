// Command line of the selector; everything else lives in the library.
#include "selector/algorithm.h"
#include "selector/exchange_error.h"
#include "selector/exchange_loop.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <csignal>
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

CLI::Validator above_zero() {
    return CLI::Validator(
        [](std::string &text) {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value) || !(value > 0) || !std::isfinite(value)) {
                return std::string("expected a number above 0, found " + text);
            }
            return std::string();
        },
        "NUMBER");
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Selection half of a two-process optimisation run: follows the state file "
                 "BASEsta and answers each population the variator writes with an archive "
                 "(BASEarc) and parents (BASEsel)."};
    selector::run_options options;
    std::uint64_t generations = 0;
    app.add_option("--algorithm", options.algorithm, "semo, femo, nsga2, spea2, ibea or sms-emoa")
        ->check(CLI::IsMember(selector::algorithm_names()))
        ->capture_default_str();
    auto *kappa_option = app.add_option("--kappa", options.kappa, "fitness scaling factor of ibea")
                             ->check(above_zero())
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
    app.add_option("BASE", options.base, "file-name base shared with the variator")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? 0 : exit_bad_options;
    }
    if (*kappa_option && options.algorithm != "ibea") {
        std::cerr << "selector: --kappa applies to --algorithm ibea only\n";
        return exit_bad_options;
    }
    if (*generations_option) {
        options.generations = generations;
    }
    // A file size limit then fails a write like a full disk, which is
    // reported, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return selector::run_selector(options);
    } catch (const selector::exchange_error &e) {
        std::cerr << "selector: " << e.what() << "\n";
        return exit_bad_file;
    }
}
