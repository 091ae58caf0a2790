#include "run/exchange_relay.h"

#include "run/exchange_file_views.h"
#include "run/run_files.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

namespace optrun {

namespace {

using namespace protocol_state;

// The wake watch follows both state files, and the selector's var file
// only while an answer waits for it; its news are bits in that order.
constexpr unsigned variator_sta_in_watch = 1u << 0;
constexpr unsigned selector_sta_in_watch = 1u << 1;
constexpr std::size_t selector_var_index = 2;
constexpr unsigned selector_var_in_watch = 1u << selector_var_index;

std::string state_file_of(const char *base) {
    return std::string(base) + "sta";
}

} // namespace

exchange_relay::exchange_relay(std::string dir, int dim, int count_top, int mu,
                               archive_observer observe)
    : dir_(std::move(dir)), observation_(dim, count_top, mu), observe_(std::move(observe)),
      wake_(dir_, {state_file_of(variator_base), state_file_of(exchange_base)},
            {std::string(exchange_base) + "var"}),
      files_(dir_), variator_files_(hold_side(variator_base)),
      selector_files_(hold_side(exchange_base)), last_change_(std::chrono::steady_clock::now()) {}

exchange_relay::~exchange_relay() = default;

exchange_relay::side_files exchange_relay::hold_side(const char *base) {
    const std::string prefix = base;
    return {files_.add(prefix + "var"), files_.add(prefix + "sel"), files_.add(prefix + "ini"),
            files_.add(prefix + "arc"), files_.add(prefix + "sta")};
}

// As a program reads a file: whole, and nothing when it is missing.
std::string exchange_relay::read(held_files::id file) {
    auto text = files_.read(file);
    if (!text && check_refused(file))
        return "";
    return text.value_or("");
}

const char *exchange_relay::writer_of(held_files::id file) const {
    for (auto f : {selector_files_.var, selector_files_.sel, selector_files_.ini,
                   selector_files_.arc, selector_files_.sta})
        if (f == file)
            return "selector";
    return "variator";
}

bool exchange_relay::check_refused(held_files::id file) {
    if (files_.refused(file).empty())
        return false;
    if (failure_.empty()) {
        failure_ = files_.path(file) + " " + files_.refused(file) +
                   " where an exchange file should be; refused (it is the " + writer_of(file) +
                   "'s to write)";
        failure_program_ = writer_of(file);
    }
    return true;
}

// Each file is written before the state that announces it, so no reader
// meets it half-way.
void exchange_relay::write(held_files::id file, const std::string &text) {
    if (failure_.empty())
        check_written(files_.write(file, text), file);
}

void exchange_relay::check_written(bool written, held_files::id file) {
    if (!written && check_refused(file))
        return;
    if (!written && failure_.empty())
        failure_ = "could not pass " + files_.path(file) + " on (" +
                   std::strerror(errno ? errno : EIO) + ")";
}

void exchange_relay::reset_selector_side() {
    for (auto file :
         {selector_files_.var, selector_files_.sel, selector_files_.ini, selector_files_.arc})
        write(file, "0");
    pass_state_to_selector(start);
    if (!failure_.empty())
        throw std::runtime_error(failure_);
}

// Only the writes of the state files wake the relay, and it then reads the
// states written, which say all: what each program did, and whether a state
// is the relay's own. The look_interval is for a write no event told of.
void exchange_relay::take() {
    const auto now = std::chrono::steady_clock::now();
    auto news = wake_.drain();
    if (held_ || !failure_.empty())
        return;
    const bool look_anyway = wake_.fd() < 0 || now >= last_look_ + look_interval;
    if (!news.any() && !look_anyway)
        return;
    last_look_ = now;
    // A state passed on may be answered at once; the events of the relay's
    // own writes are taken with each round, so they wake no one later.
    unsigned to_read = look_anyway ? ~0u : news.written;
    for (int round = 0; round < 8 && to_read != 0 && failure_.empty(); ++round) {
        if (news.replaced & variator_sta_in_watch)
            files_.forget(variator_files_.sta);
        if (news.replaced & selector_sta_in_watch)
            files_.forget(selector_files_.sta);
        bool passed = false;
        if (to_read & variator_sta_in_watch)
            passed = take_variator_state();
        if (to_read & (selector_sta_in_watch | selector_var_in_watch))
            passed = take_selector_state(news.written & selector_sta_in_watch) || passed;
        if (!passed)
            break;
        news = wake_.drain();
        to_read = news.written;
    }
}

// True when the variator handed something over.
bool exchange_relay::take_variator_state() {
    const int state = parse_state(read(variator_files_.sta));
    variator_state_ = state;
    if (state != unreadable)
        last_readable_variator_state_ = state;
    auto &side = variator_side_;
    if (state == unreadable || state == side.last_written || state == side.last_handled)
        return false;
    side.last_handled = state;
    note_handover("variator", state);
    // What the variator wrote before this state is there to be read now.
    files_.refresh();
    if (state == initial_written)
        pass_initial_population();
    else if (state == offspring_written)
        pass_offspring();
    else
        pass_state_to_selector(state);
    return true;
}

// True when the selector handed something over. `written`: an event says
// the selector wrote. The same state written again is no progress: a
// selector that does nothing else is stalled there.
bool exchange_relay::take_selector_state(bool written) {
    const int state = parse_state(read(selector_files_.sta));
    auto &side = selector_side_;
    // Without events (no inotify, or a look no event announced) a rewrite
    // shows in the file's stamp.
    const auto stamp = files_.stamp(selector_files_.sta);
    const bool restamped = selector_state_stamp_ && stamp && *stamp != *selector_state_stamp_;
    selector_state_stamp_ = stamp;
    // A rewrite read half-way (the file cut to nothing, the number not yet
    // there) is still a rewrite, told by the first state read after it.
    selector_write_unread_ = selector_write_unread_ || written || restamped;
    if (state == unreadable || ended_here_)
        return false;
    written = std::exchange(selector_write_unread_, false);
    // (Its rewrite of the relay's own last state reads as silence: the
    // events of the relay's writes cannot be told from the selector's. A
    // selection written again is an answer the variator refused, retried,
    // which the hang watch judges by the variator's log.)
    if (written && state == side.last_handled && state != side.last_written &&
        state != selection_written && !stall_)
        stall_ = run_failure{"selector", "wrote state " + std::to_string(state) +
                                             " again and again, which hands nothing over"};
    if (state == side.last_written)
        return false;
    files_.refresh();
    // A selection written again, its offspring consumed, is an answer for
    // one the variator refused: a sign of life, judged by the variator's log.
    if (written && state == selection_written && state == side.last_handled &&
        consumed(read(selector_files_.var)))
        last_change_ = std::chrono::steady_clock::now();
    if (state == side.last_handled) {
        // The variator refuses the answer and retries at once; it would read
        // a rewritten one at its next try.
        if (state == selection_written && variator_state_ == selection_written)
            pass_selection(true);
        return false;
    }
    // The variator makes no offspring before its var file is consumed; the
    // selector that answers first is woken for until it consumes it.
    const bool waits_for_var = state == selection_written && !consumed(read(selector_files_.var));
    wake_.follow(selector_var_index, waits_for_var);
    if (waits_for_var) {
        stall_ = run_failure{"selector", "wrote state 2 without consuming run_var, which the "
                                         "variator waits for before it makes offspring"};
        return false;
    }
    side.last_handled = state;
    note_handover("selector", state);
    if (state == selection_written)
        pass_selection(false);
    else if (state == protocol_state::end_requested)
        pass_end_request();
    else
        pass_state_to_variator(state);
    return true;
}

void exchange_relay::note_handover(const char *writer, int state) {
    if (generation() > newest_generation_) {
        newest_generation_ = generation();
        handed_since_generation_.clear();
    }
    const bool selector = std::string(writer) == "selector";
    if (selector)
        last_selector_handover_ = state;
    if (!handed_since_generation_.insert({writer, state}).second) {
        // The variator only answers: its loop follows a selector state that
        // is no answer of a selector's (0, 6, 11, ...), and that is the fault.
        const bool answering_odd_state = !selector && last_selector_handover_ >= 0 &&
                                         last_selector_handover_ != selection_written &&
                                         last_selector_handover_ != protocol_state::end_requested;
        const int looped = answering_odd_state ? last_selector_handover_ : state;
        if (!stall_)
            stall_ = run_failure{answering_odd_state ? "selector" : writer,
                                 "wrote state " + std::to_string(looped) +
                                     " again and again without a new generation"};
        return;
    }
    stall_.reset();
    last_change_ = std::chrono::steady_clock::now();
}

// The selector may wait for the close of its state file; the variator
// reads its own only now and then, so the held file is enough there.
void exchange_relay::pass_state_to_selector(int state) {
    if (failure_.empty())
        check_written(files_.write_state_and_close(selector_files_.sta, std::to_string(state)),
                      selector_files_.sta);
    selector_side_.last_written = state;
    selector_side_.last_handled = -2;
}

void exchange_relay::pass_state_to_variator(int state) {
    if (failure_.empty())
        check_written(files_.write_state(variator_files_.sta, std::to_string(state)),
                      variator_files_.sta);
    variator_side_.last_written = state;
    variator_side_.last_handled = -2;
}

// A selector reads the initial population and marks it consumed.
void exchange_relay::pass_initial_population() {
    const std::string text = read(variator_files_.ini);
    observation_.take_initial_population(text);
    write(variator_files_.ini, "0");
    write(selector_files_.ini, text);
    pass_state_to_selector(initial_written);
}

// Then the variator's own order: the var file, its lists cleared, state 3.
void exchange_relay::pass_offspring() {
    const std::string text = read(variator_files_.var);
    observation_.take_offspring(text);
    write(variator_files_.var, "0");
    write(selector_files_.var, text);
    write(selector_files_.sel, "0");
    write(selector_files_.arc, "0");
    pass_state_to_selector(offspring_written);
}

void exchange_relay::pass_selection(bool again) {
    const std::string arc = read(selector_files_.arc);
    const std::string sel = read(selector_files_.sel);
    if (again && arc == passed_arc_ && sel == passed_sel_)
        return;

    if (!again) {
        const auto kept = observation_.take_archive(arc);
        observation_.take_selection(sel);
        if (kept && observe_(*kept)) {
            // The run ends with this archive: the variator writes its result from it.
            ended_here_ = true;
            write(variator_files_.arc, arc);
            pass_state_to_variator(protocol_state::end_requested);
            return;
        }
    }
    passed_arc_ = arc;
    passed_sel_ = sel;
    write(variator_files_.arc, arc);
    write(variator_files_.sel, sel);
    if (!again)
        pass_state_to_variator(selection_written);
}

void exchange_relay::pass_end_request() {
    const std::string arc = read(selector_files_.arc);
    end_requested_ = true;
    if (auto kept = observation_.take_archive(arc))
        observe_(*kept);
    write(variator_files_.arc, arc);
    pass_state_to_variator(protocol_state::end_requested);
}

std::vector<std::string> exchange_relay::misses() const {
    return observation_.misses();
}

} // namespace optrun
