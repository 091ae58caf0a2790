// optrun: the front end that runs a whole optimisation (selector and
// variator together) and analyses result files.
#include "optrun/report.h"
#include "optrun/run.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <map>

namespace {

constexpr const char *hypervolume_note =
    "Hypervolume: the counts are maximised and the reference point is -1 in every count; it is\n"
    "exact for 2 to 8 objectives and reported as a fraction of the whole front's hypervolume,\n"
    "((block_length + 1)(block_length + 2) / 2)^(dim / 2).\n";

// The variator and the selector are installed beside optrun.
std::string program_dir() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

void add_run_options(CLI::App &run, optrun::run_settings &s) {
    // A later option wins, so `make run RUN_ARGS=...` can override any default.
    run.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto *selector = run.add_option("--selector", s.selector, "our selector")
                         ->check(CLI::IsMember({"semo", "femo", "nsga2"}))
                         ->capture_default_str();
    run.add_option("--selector-command", s.selector_command,
                   "any other selector; started through the shell with the file base appended")
        ->excludes(selector);
    run.add_option("--alpha", s.alpha, "size of the initial population")->capture_default_str();
    run.add_option("--mu", s.mu, "parents per generation")->capture_default_str();
    run.add_option("--lambda", s.lambda, "offspring per generation (equal to mu)")
        ->capture_default_str();
    run.add_option("--dim", s.dim, "objectives, two per block (even)")->capture_default_str();
    run.add_option("--length", s.length, "bits per individual")->capture_default_str();
    run.add_option("--maxgen", s.maxgen, "generation limit")->capture_default_str();
    run.add_option("--seed", s.seed, "variator seed")->capture_default_str();
    run.add_option("--selector-seed", s.selector_seed, "seed of our selector")
        ->capture_default_str();
    run.add_option("--mutation", s.mutation, "none, one-bit or per-bit")
        ->transform(CLI::CheckedTransformer(optrun::mutation_names))
        ->default_str("one-bit");
    run.add_option("--mutation-probability", s.mutation_probability,
                   "probability that a child is mutated")
        ->capture_default_str();
    run.add_option("--bit-probability", s.bit_probability,
                   "per-bit flip probability of per-bit mutation (default 1/length)");
    run.add_option("--recombination", s.recombination, "none, one-point or uniform")
        ->transform(CLI::CheckedTransformer(optrun::recombination_names))
        ->default_str("none");
    run.add_option("--recombination-probability", s.recombination_probability,
                   "probability that a pair is recombined")
        ->capture_default_str();
    run.add_option("--poll", s.poll, "seconds between looks at the state file (at least 0.01)")
        ->capture_default_str();
    run.add_option("--timeout", s.timeout,
                   "seconds without any exchange-file activity before a program that uses no "
                   "CPU time counts as hung; inf for never (at most 1e9 otherwise)")
        ->capture_default_str();
    run.add_flag("--until-front", s.until_front,
                 "end the run as soon as the kept population covers the whole Pareto front");
    run.add_option("--dir", s.dir, "run folder (default: a new folder runs/DATE-TIME-seedN)");
    run.add_flag("--quiet", s.quiet, "no progress display");
}

void add_report_options(CLI::App &report, optrun::report_request &r) {
    report.add_option("RESULT_FILE", r.result_file, "result file to analyse")->required();
    report.add_option("--length", r.length, "bits per individual")->required();
    report.add_option("--dim", r.dim, "objectives, two per block")->capture_default_str();
    report.add_option("--plot", r.plot, "SVG plot to write (empty for none)")
        ->capture_default_str();
    report.add_flag("--json", r.json, "print the analysis as JSON");
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Runs a whole optimisation over bit strings and analyses its front."};
    app.require_subcommand(1);
    app.footer(hypervolume_note);
    optrun::run_settings settings;
    auto *run = app.add_subcommand("run", "run an optimisation: selector and variator together");
    add_run_options(*run, settings);
    run->footer(hypervolume_note);
    optrun::report_request request;
    auto *report = app.add_subcommand("report", "analyse a result file and plot its front");
    add_report_options(*report, request);
    report->footer(hypervolume_note);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::ParseError &error) {
        app.exit(error);
        return 2;
    }
    if (run->parsed())
        return optrun::run_optimisation(settings, program_dir());
    return optrun::report_front(request);
}
