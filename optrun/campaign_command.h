// `optrun campaign run|task|slurm|commands|collect`.
#pragma once

#include <CLI/CLI.hpp>

namespace optrun {

// Registers the `campaign` group and its subcommands on `app` and returns the
// group, so further campaign subcommands can join it. Each subcommand does its
// work in its callback during parsing and, when its exit status is not 0,
// ends with CLI::RuntimeError(status), which main turns into the exit status.
CLI::App *add_campaign_commands(CLI::App &app);

} // namespace optrun
