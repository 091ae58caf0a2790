// How a run is brought to its end: on request (a stop signal, the front
// found), by a rescue (the selector died and the variator still holds the
// population), or at once (a second signal). The variator is asked to end
// only while it waits for the selector, never during its own turn, and it is
// handed back the archive it last pruned to, so that its result file holds it.
#pragma once

#include "analysis/summary.h"
#include "posix/process.h"
#include "run/archive_follower.h"
#include "run/settings.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace optrun {

// What the ending asks of the session that follows the run.
class run_follower {
  public:
    using clock = std::chrono::steady_clock;
    virtual ~run_follower() = default;
    // Sleeps until something happens or `until`, and takes in what did.
    virtual void wait_and_take(clock::time_point until) = 0;
    // The state file as last seen written, and the last readable state.
    virtual int state_if_written() = 0;
    virtual int last_readable_state() = 0;
    // Fixes the generation count (optrun now writes exchange files itself)
    // and says which archive the variator must hold, if one is known.
    virtual std::optional<archive_to_keep> settle() = 0;
    // Ends the progress line before a message.
    virtual void end_display() = 0;
    // Whether the variator has written its initial population: before, it
    // has not yet reset the exchange files, and a state written then is lost.
    virtual bool population_made() = 0;
};

class run_ending {
  public:
    run_ending(const run_settings &settings, child_process &selector, child_process &variator,
               run_follower &follower);

    // Stops the selector, then asks the variator to end once its turn is over.
    std::optional<run_failure> end_on_request(const std::string &why);
    // The selector died: the variator is asked to end so that its population is kept.
    void rescue_population(const run_failure &failure);
    // Waits for the selector to end after the variator; `stopped_by_us`
    // excuses any exit status.
    std::optional<run_failure> wait_for_selector_end(bool stopped_by_us);
    // Nothing when the variator ended well; called once it has ended.
    std::optional<run_failure> variator_failure() const;
    // After state 5 the result is whole; a selector that then had to be
    // stopped (it lingered, or lost its guard) costs nothing but a warning.
    bool lingered_after_the_end(const run_failure &failure) const;
    // True once both programs were stopped at once: on a second stop
    // signal, or on a request before the variator had a population to keep.
    bool ended_at_once() const { return ended_at_once_ || stopped_in_start_up_; }

  private:
    bool forced() const;
    std::optional<run_failure> wait_for_turn_to_end();
    std::optional<run_failure> ask_variator_to_end();
    std::optional<run_failure> wait_for_variator_end();
    bool wait_end(child_process &child, run_follower::clock::time_point deadline);
    void end_at_once();
    std::string state_file() const;

    const run_settings &s_;
    child_process &selector_;
    child_process &variator_;
    run_follower &follower_;
    bool ended_at_once_ = false;
    bool stopped_in_start_up_ = false;
    // The selector was stopped while it was waited for: its guard had ended.
    std::optional<run_failure> unguarded_;
};

} // namespace optrun
