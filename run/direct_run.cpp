#include "run/direct_run.h"

#include "framework/variator.h"
#include "posix/stop_signals.h"
#include "run/direct_selector.h"
#include "run/error_log.h"
#include "run/front_progress.h"
#include "run/problem_unit.h"
#include "run/progress.h"
#include "run/progress_datagram.h"
#include "run/run_files.h"
#include "run/run_folder_host.h"
#include "run/run_outcome.h"
#include "run/run_outputs.h"

#include <chrono>
#include <cstring>
#include <iostream>

namespace optrun {

using clock_type = std::chrono::steady_clock;

namespace {

class direct_session {
  public:
    explicit direct_session(const run_settings &settings)
        : s_(settings), problem_(problem_of(s_)), count_top_(count_top(problem_)),
          front_(s_.alpha, s_.lambda, s_.dim, problem_, s_.dir + "/progress.csv"),
          progress_(s_.quiet, s_.maxgen, front_size(problem_, s_.dim)), start_(clock_type::now()),
          sharer_(s_.progress_fd) {}

    int execute();

  private:
    bool observe(long long generation, const std::vector<int> &archive);
    void take_archive(long long generation, const std::vector<int> &archive);
    ending_facts facts_of(const in_process_outcome &made, std::optional<run_failure> failed) const;

    run_settings s_;
    problem_front problem_;
    int count_top_;
    front_progress front_;
    progress_display progress_;
    clock_type::time_point start_;
    std::vector<int> last_archive_;
    int interrupted_by_ = 0;
    bool front_end_asked_ = false;
    long long evaluations_unchecked_ = 0;
    progress_sharer sharer_;
};

// Counts as the report carries them: whole numbers read from the objectives.
void direct_session::take_archive(long long generation, const std::vector<int> &archive) {
    kept_population kept{generation, archive, std::vector<count_vector>()};
    kept.points->reserve(archive.size());
    for (int id : archive) {
        count_vector counts(static_cast<std::size_t>(s_.dim));
        for (int j = 0; j < s_.dim; ++j)
            counts[static_cast<std::size_t>(j)] =
                count_of_objective(objective_as_written(objective_of(id, j)), count_top_);
        kept.points->push_back(std::move(counts));
    }
    front_.take(kept);
}

// An archive with the same identities as the one before holds the same
// individuals (an archive member keeps its identity), so its figures cannot
// change and it needs no look.
bool direct_session::observe(long long generation, const std::vector<int> &archive) {
    if (archive != last_archive_ || generation == 1) {
        take_archive(generation, archive);
        last_archive_ = archive;
    }
    // The clock and the signals are looked at every 256 evaluations or so,
    // not every turn of a small generation.
    evaluations_unchecked_ += s_.lambda;
    if (evaluations_unchecked_ >= 256) {
        evaluations_unchecked_ = 0;
        progress_.update(generation, front_.archive_size(), front_.optimal());
        sharer_.share(generation);
        if (stop_signal() != 0 && interrupted_by_ == 0) {
            interrupted_by_ = stop_signal();
            progress_.finish();
            if (!s_.quiet)
                std::cerr << "optrun: stopping the run (" << strsignal(interrupted_by_) << ")\n";
            return true;
        }
    }
    if (s_.until_front && front_.front_found_generation() && !front_end_asked_) {
        front_end_asked_ = true;
        return true;
    }
    return false;
}

// What a run of the two programs would have seen: both ended, the variator
// well unless a hook or a checked condition failed; the partner's end
// request is state 7.
ending_facts direct_session::facts_of(const in_process_outcome &made,
                                      std::optional<run_failure> failed) const {
    ending_facts facts;
    facts.failed = std::move(failed);
    facts.interrupted_by = interrupted_by_;
    facts.front_end_asked = front_end_asked_;
    facts.end_requested = made.ended_by_partner;
    facts.variator_succeeded = !facts.failed;
    facts.generations = made.generations;
    facts.maxgen = s_.maxgen;
    return facts;
}

int direct_session::execute() {
    direct_selector partner(s_.selector, s_.alpha, s_.mu,
                            static_cast<std::uint64_t>(s_.selector_seed),
                            {.kappa = s_.kappa, .fair_selection = s_.fair_selection},
                            [this](long long generation, const std::vector<int> &archive) {
                                return observe(generation, archive);
                            });
    in_process_outcome made;
    std::optional<run_failure> failed;
    const run_folder_host folder(s_.dir, parameter_file_name);
    choose_problem_unit(s_.problem);
    try {
        in_process_host host = folder.host();
        // The unit reads at most 2^31 - 1 as its limit; the run's own may be longer.
        host.generation_limit = s_.maxgen;
        made = run_in_process(partner, cfg_text(s_), host);
    } catch (const failed_check &error) {
        failed = run_failure{"variator", error.what()};
    }
    progress_.finish();
    if (made.failed_state >= 0 && !failed) {
        // The variator's own words ("couldn't write result file result.txt: No
        // space left on device"), as the protocol engine quotes them.
        const std::string reason = last_logged_message(folder.folder());
        failed =
            run_failure{"variator", "error in state " + std::to_string(made.failed_state) +
                                        (reason.empty() ? "" : "; its error log says: " + reason)};
    }
    if (failed)
        std::cerr << "optrun: the variator failed: " << failed->what << "\n";
    const ending_facts facts = facts_of(made, failed);
    run_outcome outcome;
    classify_outcome(facts, outcome);
    outcome.elapsed_seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    outcome.selector_status = "exit status 0";
    outcome.variator_status = failed ? "exit status 1" : "exit status 0";
    outcome.front_found_generation = front_.front_found_generation();
    if (outcome.front_found_generation)
        outcome.front_found_evaluations =
            evaluations_up_to(*outcome.front_found_generation, s_.alpha, s_.lambda);
    front_.finish(outcome.generations);
    return write_run_outputs(s_, outcome, exit_status_of(facts));
}

} // namespace

int run_direct(const run_settings &settings) {
    return direct_session(settings).execute();
}

} // namespace optrun
