#include "selector/exchange_loop.h"

#include "selector/algorithm.h"
#include "selector/end_request.h"
#include "selector/exchange_files.h"
#include "selector/state_watch.h"
#include "selector/turn_report.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

namespace selector {

namespace {

// States of the protocol that concern the selector.
constexpr int state_initial_written = 1;
constexpr int state_selection_written = 2;
constexpr int state_offspring_written = 3;
constexpr int state_variator_finished = 5;
constexpr int state_end_requested = 7;

class exchange_loop {
  public:
    exchange_loop(const run_options &options, const common_parameters &parameters)
        : options_(options), parameters_(parameters), names_(names_for_base(options.base)),
          algorithm_(make_algorithm(options.algorithm, static_cast<std::size_t>(parameters.alpha),
                                    options.seed, options.kappa)) {}

    int run();

  private:
    bool take_initial_population();
    bool take_offspring();
    void check_offspring_identities(const std::vector<individual> &offspring) const;
    void remember_objectives(const std::vector<individual> &population);
    void hand_over();
    void end_with_announced_archive();

    run_options options_;
    common_parameters parameters_;
    exchange_names names_;
    std::unique_ptr<selection_algorithm> algorithm_;
    std::uint64_t var_files_read_ = 0;
    bool run_started_ = false;
    // Only for the turn report: the objectives of everyone the archive may name.
    std::map<int, std::vector<double>> objectives_;
    std::vector<int> announced_;
};

int exchange_loop::run() {
    // The watch starts before the first reading, so no change can slip by
    // between a reading and the wait that follows it.
    state_watch watch({names_.sta, names_.ini, names_.var}, options_.poll);
    for (;;) {
        const int state = read_state(names_.sta);
        // Until the initial population is answered, a 3 or a 5 can only be
        // left over from an earlier run in the same folder.
        if (state == state_variator_finished && run_started_) {
            return 0;
        }
        bool acted = false;
        bool population_awaited = false;
        if (state == state_initial_written) {
            acted = take_initial_population();
            population_awaited = !acted;
        } else if (state == state_offspring_written && run_started_) {
            acted = take_offspring();
            population_awaited = !acted;
        }
        if (acted) {
            watch.expect_own_rename(names_.arc);
            watch.expect_own_rename(names_.sta);
        } else if (population_awaited) {
            watch.wait(); // the state is there, its population file not yet whole
        } else {
            watch.wait_for_first();
        }
    }
}

// False while the ini file is not complete; it is read again at the next pass.
bool exchange_loop::take_initial_population() {
    auto initial = read_population(names_.ini, parameters_.alpha, parameters_.dim);
    if (!initial) {
        return false;
    }
    write_consumed(names_.ini);
    algorithm_->start(*initial);
    var_files_read_ = 0;
    run_started_ = true;
    announced_.clear();
    objectives_.clear();
    remember_objectives(*initial);
    hand_over();
    return true;
}

bool exchange_loop::take_offspring() {
    auto offspring = read_population(names_.var, parameters_.lambda, parameters_.dim);
    if (!offspring) {
        return false;
    }
    check_offspring_identities(*offspring);
    write_consumed(names_.var);
    ++var_files_read_;
    if (end_requested()) {
        end_with_announced_archive();
        return true;
    }
    algorithm_->add_offspring(*offspring);
    remember_objectives(*offspring);
    hand_over();
    return true;
}

// The archive is still in the variator's population, so a new individual
// cannot carry the identity of an archive member.
void exchange_loop::check_offspring_identities(const std::vector<individual> &offspring) const {
    const std::vector<int> ids = algorithm_->archive_ids();
    const std::unordered_set<int> archive(ids.begin(), ids.end());
    for (const individual &child : offspring) {
        if (archive.count(child.id) > 0) {
            throw exchange_error(names_.var + ": identity \"" + std::to_string(child.id) +
                                 "\" names an archive member, not a new individual");
        }
    }
}

void exchange_loop::remember_objectives(const std::vector<individual> &population) {
    if (options_.report_fd < 0)
        return;
    // Identities are reused: only the archive and the newest individuals count.
    std::map<int, std::vector<double>> kept;
    for (int id : announced_)
        kept[id] = std::move(objectives_[id]);
    for (const individual &one : population)
        kept[one.id] = one.objectives;
    objectives_ = std::move(kept);
}

// The arc file goes first and the state last: the variator acts on the
// state alone, and it prunes to the archive before it copies the parents.
void exchange_loop::hand_over() {
    // A request that came during this turn still finds the announced
    // archive whole in the variator's population.
    if (end_requested() && !announced_.empty()) {
        end_with_announced_archive();
        return;
    }
    announced_ = algorithm_->archive_ids();
    if (options_.report_fd >= 0)
        write_turn_report(options_.report_fd,
                          turn_report_line(var_files_read_ + 1, announced_, objectives_));
    write_identity_list(names_.arc, announced_);
    if (end_requested()) {
        write_state(names_.sta, state_end_requested);
        return;
    }
    if (options_.generations && var_files_read_ >= *options_.generations) {
        write_state(names_.sta, state_end_requested);
        return;
    }
    write_identity_list(names_.sel,
                        algorithm_->choose_parents(static_cast<std::size_t>(parameters_.mu)),
                        list_reader::after_next_state);
    write_state(names_.sta, state_selection_written);
}

void exchange_loop::end_with_announced_archive() {
    if (announced_.empty()) {
        hand_over();
        return;
    }
    write_identity_list(names_.arc, announced_);
    write_state(names_.sta, state_end_requested);
}

} // namespace

int run_selector(const run_options &options) {
    const common_parameters parameters = read_common_parameters(names_for_base(options.base).cfg);
    exchange_loop loop(options, parameters);
    listen_for_end_request();
    return loop.run();
}

} // namespace selector
