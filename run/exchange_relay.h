// optrun between the variator and an outside selector. Each program has its
// own exchange files in the run folder: the variator those of
// `variator_base`, the selector those of `exchange_base`. When one program
// hands over (writes a state the other acts on), the relay reads the files
// that state announces, passes them and then the state to the other side,
// and consumes them on the writer's side, exactly as the other program
// would: towards the variator it behaves as a selector, towards the selector
// as a variator. So it reads every population, archive and selection once,
// in order, and knows the generation of each for certain, whatever the load.
//
// Whose write a state is, is told from its value and from what the relay
// wrote itself, never from the order of file events: the events only wake it,
// and only the writes of the two state files do.
// The variator writes 0, 1, 3, 4, 5 and 9; a selector 2, 7, 8 and 11; any
// other value is passed on as it is, as the other program would have read it.
#pragma once

#include "analysis/front.h"
#include "analysis/summary.h"
#include "posix/held_files.h"
#include "posix/write_watch.h"
#include "run/exchange_observation.h"
#include "run/kept_population.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace optrun {

class exchange_relay {
  public:
    // Told each archive the selector keeps, in order; true ends the run
    // there: the variator is handed that archive and state 7 instead of the
    // selection, and the selector then sees the run end as at the limit.
    using archive_observer = std::function<bool(const kept_population &)>;

    exchange_relay(std::string dir, int dim, int count_top, int mu, archive_observer observe);
    ~exchange_relay();
    exchange_relay(const exchange_relay &) = delete;
    exchange_relay &operator=(const exchange_relay &) = delete;

    // The selector's files as the variator leaves them at its start: "0" in
    // the four lists and state 0. Throws std::runtime_error naming the file.
    void reset_selector_side();

    // Readable when a state file was written; -1 without inotify (then
    // look again every few milliseconds).
    int fd() const { return wake_.fd(); }
    // The longest a wait may last before take() is called again: the states
    // are looked at now and then even without a word from the files.
    static constexpr std::chrono::milliseconds look_interval{100};
    const std::string &inotify_refusal() const { return wake_.refusal(); }

    // Passes across whatever either program handed over since the last call.
    void take();
    // No more passing: optrun ends the run itself from here on.
    void hold() { held_ = true; }

    // 1 once the initial population is passed, +1 per var file.
    // The protocol engine counts within the variator program's 32 bits.
    int generation() const { return static_cast<int>(observation_.generation()); }
    const std::vector<int> &initial_ids() const { return observation_.initial_ids(); }
    // The variator's state as last read, and the last readable one.
    int variator_state() const { return variator_state_; }
    int last_readable_variator_state() const { return last_readable_variator_state_; }
    // The selector asked the variator to end (state 7).
    bool end_requested() const { return end_requested_; }
    // The last state or file written by either program.
    std::chrono::steady_clock::time_point last_change() const { return last_change_; }
    // Archives that could not be read or evaluated, and why, first cause first;
    // the causes include selections the variator refuses, which cost no archive.
    int archives_missed() const { return observation_.archives_missed(); }
    std::vector<std::string> misses() const;
    // A file could not be passed: the run cannot go on; and whose fault that
    // is: "optrun", or the program that writes the file at fault.
    const std::string &failure() const { return failure_; }
    const std::string &failure_program() const { return failure_program_; }
    // Waiting on one program alone since the last handover, and why.
    const std::optional<run_failure> &stall() const { return stall_; }

  private:
    struct side_state {
        int last_written = -2;
        int last_handled = -2;
    };
    // The five files of one side, in the order the variator resets them.
    struct side_files {
        held_files::id var, sel, ini, arc, sta;
    };
    side_files hold_side(const char *base);
    bool take_variator_state();
    bool take_selector_state(bool written);
    void pass_initial_population();
    void pass_offspring();
    void pass_selection(bool again);
    void pass_end_request();
    void pass_state_to_selector(int state);
    void pass_state_to_variator(int state);
    std::string read(held_files::id file);
    void write(held_files::id file, const std::string &text);
    void check_written(bool written, held_files::id file);
    // A link, FIFO or folder at the file's name: its writer's fault.
    bool check_refused(held_files::id file);
    // A handover is progress only the first time since the last new
    // generation; the second is a loop, and stalls the run on its writer.
    void note_handover(const char *writer, int state);
    const char *writer_of(held_files::id file) const;

    std::string dir_;
    exchange_observation observation_;
    archive_observer observe_;
    named_write_watch wake_;
    held_files files_;
    side_files variator_files_;
    side_files selector_files_;
    bool held_ = false;
    std::chrono::steady_clock::time_point last_look_;
    bool ended_here_ = false;
    side_state variator_side_;
    side_state selector_side_;
    int variator_state_ = -1;
    int last_readable_variator_state_ = -1;
    bool end_requested_ = false;
    // The selection last passed, to pass again when the selector rewrites it
    // while the variator still refuses it.
    std::string passed_sel_;
    std::string passed_arc_;
    std::string failure_;
    std::string failure_program_ = "optrun";
    std::optional<run_failure> stall_;
    // An event of the selector's state file not yet matched by a state read
    // from it: a write in place may be read half-way, as nothing.
    bool selector_write_unread_ = false;
    // The selector's state file as last read, for a rewrite no event told of.
    std::optional<file_stamp> selector_state_stamp_;
    std::set<std::pair<std::string, int>> handed_since_generation_;
    int newest_generation_ = 0;
    int last_selector_handover_ = -2;
    std::chrono::steady_clock::time_point last_change_;
};

} // namespace optrun
