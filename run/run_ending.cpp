#include "run/run_ending.h"

#include "posix/stop_signals.h"
#include "posix/whole_file.h"
#include "run/exchange_file_views.h"
#include "run/hang_watch.h"
#include "run/run_files.h"

#include <filesystem>
#include <iostream>

namespace optrun {

namespace {

using std::chrono::milliseconds;
using clock_type = run_follower::clock;

constexpr const char *selector_lingered = "did not end after the variator finished";

bool variator_waits_in(int state) {
    return state == protocol_state::initial_written || state == protocol_state::offspring_written ||
           state == protocol_state::unreadable;
}

bool selector_turn_in(int state) {
    return state == protocol_state::initial_written || state == protocol_state::offspring_written;
}

// An arc file as the variator reads it: the count, the identities, END.
std::string id_list_text(const std::vector<int> &ids) {
    std::string text = std::to_string(ids.size()) + "\n";
    for (int id : ids)
        text += std::to_string(id) + "\n";
    return text + "END";
}

} // namespace

run_ending::run_ending(const run_settings &settings, child_process &selector,
                       child_process &variator, run_follower &follower)
    : s_(settings), selector_(selector), variator_(variator), follower_(follower) {}

std::string run_ending::state_file() const {
    return s_.dir + "/" + variator_exchange_base(s_) + "sta";
}

bool run_ending::forced() const {
    return stop_signal_count() >= 2;
}

// The selector goes first so that it cannot take a turn while the variator
// is asked to end; the variator then ends in state 1 or 3, its waiting states.
std::optional<run_failure> run_ending::end_on_request(const std::string &why) {
    follower_.end_display();
    if (!s_.quiet && !why.empty())
        std::cerr << "optrun: " << why << "\n";
    selector_.stop();
    if (auto failed = wait_for_turn_to_end())
        return failed;
    if (ended_at_once() || variator_.ended())
        return ended_at_once() ? std::nullopt : variator_failure();
    return wait_for_variator_end();
}

void run_ending::rescue_population(const run_failure &failure) {
    follower_.end_display();
    if (!s_.quiet)
        std::cerr << "optrun: the selector " << failure.what
                  << "; asking the variator to end so that its population is kept\n";
    if (wait_for_turn_to_end())
        return;
    if (!variator_.ended())
        wait_for_variator_end();
}

bool run_ending::lingered_after_the_end(const run_failure &failure) const {
    const bool stopped_by_us =
        failure.what == selector_lingered || (unguarded_ && failure.what == unguarded_->what);
    return failure.program == "selector" && stopped_by_us && variator_.succeeded() &&
           std::filesystem::exists(s_.dir + "/" + result_file_name);
}

std::optional<run_failure> run_ending::variator_failure() const {
    if (variator_.succeeded())
        return std::nullopt;
    return run_failure{"variator", variator_.status_text()};
}

std::optional<run_failure> run_ending::wait_for_turn_to_end() {
    const auto deadline = after(clock_type::now(), s_.timeout);
    while (!variator_.ended()) {
        if (forced()) {
            end_at_once();
            return std::nullopt;
        }
        // Nothing to keep yet, and a state 7 written now would be reset.
        if (!follower_.population_made()) {
            stopped_in_start_up_ = true;
            variator_.stop();
            return std::nullopt;
        }
        const int state = read_state(state_file());
        if (state == protocol_state::finishing || state == protocol_state::finished)
            return std::nullopt;
        // An empty state file means the selector was stopped while rewriting it;
        // the variator waits then as it does in 1 and 3. Once the selector is
        // gone nobody else writes it, whichever turn was seen last.
        if (state == protocol_state::unreadable && selector_.ended())
            return ask_variator_to_end();
        const int turn = follower_.last_readable_state();
        if (variator_waits_in(state) && follower_.state_if_written() == state &&
            selector_turn_in(turn))
            return ask_variator_to_end();
        if (clock_type::now() > deadline) {
            variator_.stop();
            return run_failure{"variator",
                               "did not finish its turn (state " + std::to_string(state) + ")"};
        }
        // Only folder events wake optrun when the variator's state changes.
        const auto step = milliseconds(s_.selector_command.empty() ? 10 : 100);
        follower_.wait_and_take(std::min(deadline, clock_type::now() + step));
    }
    return std::nullopt;
}

// The variator clears the archive list after every generation, and it writes
// the result from that list; so an archive it still holds is put back first,
// or the run would end without a result. The variator waits and reads
// neither file before the state says 7, so each is written whole under a
// scratch name and renamed into place.
std::optional<run_failure> run_ending::ask_variator_to_end() {
    const auto archive = follower_.settle();
    const std::string arc = s_.dir + "/" + variator_exchange_base(s_) + "arc";
    auto text = read_whole_file(arc);
    const bool arc_holds_list = text && parse_id_list(*text);
    try {
        if (archive && (!arc_holds_list || archive->replaces_any))
            write_whole_file(arc, id_list_text(archive->ids));
        else if (!arc_holds_list)
            std::cerr << "optrun: the last archive was not seen, so the run ends without a "
                         "result file\n";
        write_whole_file(state_file(), std::to_string(protocol_state::end_requested));
    } catch (const std::exception &error) {
        variator_.stop();
        return run_failure{"variator", std::string("could not be asked to end: ") + error.what()};
    }
    return std::nullopt;
}

bool run_ending::wait_end(child_process &child, clock_type::time_point deadline) {
    while (!child.ended()) {
        if (forced())
            return false;
        if (clock_type::now() > deadline)
            return false;
        if (auto unguarded = child.stop_if_unguarded()) {
            unguarded_ = run_failure{child.name(), *unguarded};
            return true;
        }
        follower_.wait_and_take(std::min(deadline, clock_type::now() + milliseconds(1000)));
    }
    return true;
}

std::optional<run_failure> run_ending::wait_for_variator_end() {
    if (wait_end(variator_, after(clock_type::now(), s_.timeout)))
        return variator_failure();
    if (forced()) {
        end_at_once();
        return std::nullopt;
    }
    variator_.stop();
    return run_failure{"variator", "did not end after state 7"};
}

std::optional<run_failure> run_ending::wait_for_selector_end(bool stopped_by_us) {
    if (!wait_end(selector_, after(clock_type::now(), s_.timeout))) {
        if (forced()) {
            end_at_once();
            return std::nullopt;
        }
        selector_.stop();
        return run_failure{"selector", selector_lingered};
    }
    if (unguarded_)
        return unguarded_;
    // A selector optrun stopped may end as it likes.
    if (!stopped_by_us && !selector_.succeeded())
        return run_failure{"selector", selector_.status_text()};
    return std::nullopt;
}

// A second stop signal: no more waiting for turns.
void run_ending::end_at_once() {
    ended_at_once_ = true;
    follower_.end_display();
    if (!s_.quiet)
        std::cerr << "optrun: stopping both programs at once\n";
    selector_.stop(milliseconds(0));
    variator_.stop(milliseconds(0));
}

} // namespace optrun
