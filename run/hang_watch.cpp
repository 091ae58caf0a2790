#include "run/hang_watch.h"

#include "run/exchange_file_views.h"
#include "run/settings.h"

#include <cstdio>

namespace optrun {

namespace {

using namespace protocol_state;

// The state says whose turn it is, and so who is not answering; "" for a
// state neither program acts on. 9 (the variator's population cleared on a
// reset) waits for the selector.
std::string program_whose_turn(int state) {
    switch (state) {
    case initial_written:
    case offspring_written:
    case 9:
        return "selector";
    case start:
    case selection_written:
    case finishing:
    case end_requested:
    case 8:
    case 11:
        return "variator";
    default:
        return "";
    }
}

// In a state nobody acts on, the one to blame is its writer: the variator
// writes only its own few states, and an unreadable file was being written
// by the program whose turn it last was, unless the variator's writes are
// never seen half-done.
std::string writer_of(int state, int last_readable, bool variator_writes_seen_whole) {
    if (state == unreadable)
        return variator_writes_seen_whole || program_whose_turn(last_readable) == "selector"
                   ? "selector"
                   : "variator";
    return state == finished ? "variator" : "selector";
}

// What an unreadable state file holds, as the message quotes it.
std::string unreadable_state(const std::optional<std::string> &text) {
    if (!text)
        return "left no state file (it is missing or no regular file)";
    if (text->empty())
        return "left the state file empty";
    std::string shown;
    for (char c : text->substr(0, 20))
        shown += c >= 0x20 && c < 0x7f ? std::string(1, c) : std::string("?");
    return "left the state file holding \"" + shown + (text->size() > 20 ? "..." : "") +
           "\", which is no state";
}

run_failure nobody_acts(int state, int last_readable, const std::optional<std::string> &text,
                        bool variator_writes_seen_whole, double timeout) {
    char what[300];
    if (state == unreadable)
        std::snprintf(what, sizeof what, "%s%s, and nothing happened for %g s",
                      unreadable_state(text).c_str(),
                      last_readable < 0
                          ? ""
                          : (" (after state " + std::to_string(last_readable) + ")").c_str(),
                      timeout);
    else
        std::snprintf(what, sizeof what,
                      "left state %d, which neither program acts on, and nothing happened for %g s",
                      state, timeout);
    return {writer_of(state, last_readable, variator_writes_seen_whole), what};
}

// A refused answer, retried for ever, names the file the variator refused.
run_failure logged_failure(const std::string &message) {
    for (const char *file : {"sel file", "arc file"})
        if (message.find(file) != std::string::npos)
            return {"selector", std::string("the selector's ") + file + " was refused: " + message};
    return {"variator", "stuck, its error log says: " + message};
}

} // namespace

hang_watch::clock::time_point after(hang_watch::clock::time_point from, double seconds) {
    if (!(seconds <= max_finite_timeout))
        return hang_watch::clock::time_point::max();
    return from + std::chrono::duration_cast<hang_watch::clock::duration>(
                      std::chrono::duration<double>(seconds));
}

hang_watch::hang_watch(double timeout_seconds, clock::time_point start)
    : timeout_(timeout_seconds), last_activity_(start), quiet_since_(start),
      generation_since_(start) {}

void hang_watch::note_generation(long long generation, clock::time_point when) {
    if (generation <= generation_)
        return;
    generation_ = generation;
    generation_since_ = when;
}

// A refusal logged since the last generation, no generation for the whole
// timeout, and the selector still writing: its answers are refused again and
// again (the variator logs a repeated refusal once). A selector that went
// quiet after a refusal is left to the quiet spell's rules, and one whose
// answer was taken after a refusal makes a generation.
std::optional<run_failure> hang_watch::refused_for_the_timeout(clock::time_point now,
                                                               hang_probe &probe) {
    if (now < after(generation_since_, timeout_))
        return std::nullopt;
    const auto recently = now - std::chrono::duration_cast<clock::duration>(
                                    std::chrono::duration<double>(timeout_ / 2));
    if (last_activity_ < recently)
        return std::nullopt;
    const auto log = probe.last_log();
    if (!log || log->written <= generation_since_ || now < after(log->written, timeout_) ||
        log->message.find("out of memory") != std::string::npos)
        return std::nullopt;
    const std::string *message = &log->message;
    const run_failure named = logged_failure(*message);
    if (named.program == "selector")
        return named;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", timeout_);
    return run_failure{"selector",
                       std::string("gave answers the variator refused again and "
                                   "again for ") +
                           seconds +
                           " s, without a new generation; the variator's last word: " + *message};
}

void hang_watch::note_activity(clock::time_point when) {
    if (when <= last_activity_)
        return;
    last_activity_ = when;
    if (when > quiet_since_) {
        start_quiet_spell(when);
        busy_noted_ = false;
    }
}

void hang_watch::start_quiet_spell(clock::time_point from) {
    quiet_since_ = from;
    cpu_mark_.reset();
}

hang_watch::clock::time_point hang_watch::next_look() const {
    return after(quiet_since_, cpu_mark_ ? timeout_ : timeout_ / 2);
}

hang_verdict hang_watch::look(clock::time_point now, hang_probe &probe) {
    if (auto refused = refused_for_the_timeout(now, probe))
        return {refused, ""};
    if (now < after(quiet_since_, timeout_ / 2))
        return {};
    if (probe.moved_unseen()) {
        last_activity_ = now;
        start_quiet_spell(now);
        return {};
    }
    const int state = probe.state();
    const std::string program = program_whose_turn(state);
    if (!cpu_mark_) {
        cpu_mark_ = program.empty() ? 0 : probe.cpu_ticks(program);
        return {};
    }
    if (now < after(quiet_since_, timeout_))
        return {};
    // Logged since the last exchange: a refused answer, retried for ever.
    if (auto log = probe.last_log(); log && log->written > last_activity_)
        return {logged_failure(log->message), ""};
    if (program.empty()) {
        // What the file says is read once more to be quoted; a file rewritten
        // in place since it read as nothing is judged by what it holds now.
        const auto text = probe.state_text();
        const int now_state = state == unreadable && text ? parse_state(*text) : state;
        if (now_state != state && !program_whose_turn(now_state).empty())
            return {};
        return {nobody_acts(now_state, probe.last_readable_state(), text,
                            probe.variator_writes_seen_whole(), timeout_),
                ""};
    }
    if (probe.cpu_ticks(program) > *cpu_mark_) {
        hang_verdict busy{std::nullopt, busy_noted_ ? "" : program};
        busy_noted_ = true;
        start_quiet_spell(now);
        return busy;
    }
    char what[200];
    std::snprintf(what, sizeof what,
                  "stopped answering: nothing happened for %g s in state %d, and it used no CPU "
                  "time (stuck, not computing)",
                  timeout_, state);
    return {run_failure{program, what}, ""};
}

} // namespace optrun
