#include "run/direct_outside_run.h"

#include "analysis/block_shape.h"
#include "framework/in_process.h"
#include "posix/disk_space.h"
#include "posix/log_tail.h"
#include "posix/process.h"
#include "posix/stop_signals.h"
#include "posix/write_watch.h"
#include "run/archive_follower.h"
#include "run/error_log.h"
#include "run/exchange_file_views.h"
#include "run/exchange_observation.h"
#include "run/front_progress.h"
#include "run/hang_watch.h"
#include "run/problem_unit.h"
#include "run/program_argv.h"
#include "run/program_groups.h"
#include "run/progress.h"
#include "run/progress_datagram.h"
#include "run/run_files.h"
#include "run/run_folder_host.h"
#include "run/run_outcome.h"
#include "run/run_outputs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/times.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

namespace optrun {

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The selector's files, in the order the watch names them: the state file
// always, the others only while the variator retries a turn, since they are
// written before the state that announces them.
const std::vector<std::string> watched_files = {
    std::string(exchange_base) + "sta", std::string(exchange_base) + "var",
    std::string(exchange_base) + "sel", std::string(exchange_base) + "arc"};
const std::vector<std::string> state_file_alone(watched_files.begin(), watched_files.begin() + 1);
const std::vector<std::string> files_of_a_retry(watched_files.begin() + 1, watched_files.end());

// The states the driver acts on; in any other it waits.
bool acted_on(int state) {
    using namespace protocol_state;
    return state == start || state == selection_written || state == end_requested || state == 8 ||
           state == 11;
}

// The longest wait without a word from the files, as the relay looks.
constexpr milliseconds look_interval(100);
constexpr const char *selector_lingered = "did not end after the variator finished";

// Ends the variator's driver loop from inside a wait: the run is over,
// with this failure or none (stopped on request).
struct driver_stopped {
    std::optional<run_failure> failure;
};

// The variator program's "error in state N": it exits with status 1.
struct stopped_in_state {
    int state;
};

[[noreturn]] void throw_stopped_in_state(int state) {
    throw stopped_in_state{state};
}

// An arc file as the variator reads it: the count, the identities, END.
std::string id_list_text(const std::vector<int> &ids) {
    std::string text = std::to_string(ids.size()) + "\n";
    for (int id : ids)
        text += std::to_string(id) + "\n";
    return text + "END";
}

class direct_outside_session : hang_probe {
  public:
    direct_outside_session(const run_settings &settings, const std::string &program_dir)
        : s_(settings), program_dir_(program_dir), problem_(problem_of(s_)),
          folder_(s_.dir, parameter_file_name), observation_(s_.dim, count_top(problem_), s_.mu),
          watch_(s_.dir, state_file_alone, files_of_a_retry),
          front_(s_.alpha, s_.lambda, s_.dim, problem_, s_.dir + "/progress.csv"),
          archives_(front_, s_.until_front),
          progress_(s_.quiet, s_.maxgen, front_size(problem_, s_.dim)), start_(clock_type::now()),
          hang_(s_.timeout, start_), sharer_(s_.progress_fd) {
        if (!watch_.refusal().empty()) {
            warnings_.push_back("inotify is not available (" + watch_.refusal() +
                                "): optrun looks at the selector's files every 5 ms, which "
                                "keeps every count exact but costs time");
            if (!s_.quiet)
                std::cerr << "optrun: " << warnings_.back() << "\n";
        }
        if (s_.progress_fd >= 0)
            fcntl(s_.progress_fd, F_SETFD, FD_CLOEXEC);
        last_change_ = start_;
    }

    int execute();

  private:
    in_process_host host();
    // The host's hooks, called by the driver.
    void wait_for_selector();
    int state_read(int state);
    void state_to_write(int state);
    void state_written(int state);

    void start_selector();
    void wait_for_news(clock_type::time_point until);
    void look_around();
    void ask_variator_to_end();
    std::optional<run_failure> selector_failure();
    std::optional<run_failure> wait_for_selector_end(bool stopped_by_us);
    std::optional<run_failure> misplaced_file() const;
    std::string read_file(const std::string &name) const;
    int read_own_state() const { return parse_state(read_file(watched_files[0])); }
    int report_failure(const run_failure &f);
    int finish(std::optional<run_failure> failed);

    // For the hang watch.
    int state() override { return read_own_state(); }
    int last_readable_state() override { return last_readable_state_; }
    std::optional<std::string> state_text() override { return read_file(watched_files[0]); }
    long long cpu_ticks(const std::string &program) override;
    std::optional<log_entry> last_log() override;
    bool moved_unseen() override { return false; }
    bool variator_writes_seen_whole() override { return true; }

    run_settings s_;
    std::string program_dir_;
    problem_front problem_;
    run_folder_host folder_;
    exchange_observation observation_;
    named_write_watch watch_;
    front_progress front_;
    archive_follower archives_;
    progress_display progress_;
    clock_type::time_point start_;
    hang_watch hang_;
    progress_sharer sharer_;
    std::unique_ptr<child_process> selector_;
    std::vector<std::string> warnings_;
    clock_type::time_point last_change_;
    int interrupted_by_ = 0;
    bool end_requested_ = false;
    // Why the selector was stopped when it lost its guard after the variator finished.
    std::string unguarded_at_the_end_;
    // The variator was asked to end (state 7 written by optrun), and why.
    bool asked_to_end_ = false;
    std::optional<run_failure> ending_failure_;
    // What the driver last read, and whether it wrote a state since.
    int last_read_ = -2;
    bool wrote_since_read_ = true;
    bool answer_observed_ = false;
    bool retrying_ = false;
    int last_written_ = -1;
    int last_readable_state_ = protocol_state::unreadable;
    std::string variator_status_ = "not started";
};

in_process_host direct_outside_session::host() {
    in_process_host host = folder_.host();
    // The unit reads at most 2^31 - 1 as its limit; the run's own may be longer.
    host.generation_limit = s_.maxgen;
    host.stopped_in_state = throw_stopped_in_state;
    host.wait = [this](double) { wait_for_selector(); };
    host.state_read = [this](int state) { return state_read(state); };
    host.state_to_write = [this](int state) { state_to_write(state); };
    host.state_written = [this](int state) { state_written(state); };
    return host;
}

std::string direct_outside_session::read_file(const std::string &name) const {
    std::string text;
    if (std::FILE *file = folder_.host().open_file(name, "r")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

void direct_outside_session::start_selector() {
    child_options options;
    options.dir = s_.dir;
    options.log_path = s_.dir + "/selector.log";
    options.guard_group = true;
    try {
        selector_ =
            std::make_unique<child_process>("selector", selector_argv(s_, program_dir_), options);
        // So that a later attempt can end what outlives this one.
        record_program_group(s_.dir, selector_->pid());
    } catch (const std::exception &error) {
        throw driver_stopped{run_failure{"selector", error.what()}};
    }
}

// The variator writes its files, then the state; just before the state is
// the moment to look at what it wrote, as the relay looks when it passes
// them: the selector may consume them as soon as the state is there.
void direct_outside_session::state_to_write(int state) {
    if (state == protocol_state::initial_written)
        observation_.take_initial_population(read_file(std::string(exchange_base) + "ini"));
    else if (state == protocol_state::offspring_written)
        observation_.take_offspring(read_file(std::string(exchange_base) + "var"));
    if (state == protocol_state::initial_written || state == protocol_state::offspring_written)
        answer_observed_ = false;
}

void direct_outside_session::state_written(int state) {
    wrote_since_read_ = true;
    last_written_ = state;
    last_change_ = clock_type::now();
    last_readable_state_ = state;
    if (state == protocol_state::start && !selector_)
        start_selector();
}

// The selector's answer is observed once, when the variator takes it: state
// 2 with its offspring consumed, or state 7.
int direct_outside_session::state_read(int state) {
    // An answer written during the variator's own turn is not taken: the
    // variator program reads only its own file, which the relay writes in
    // turn alone, so it goes on as if it had not been written.
    const bool selectors_turn = last_written_ == protocol_state::initial_written ||
                                last_written_ == protocol_state::offspring_written;
    if ((state == protocol_state::selection_written || state == protocol_state::end_requested) &&
        !selectors_turn && !asked_to_end_)
        state = last_written_;
    const bool again = state == last_read_ && !wrote_since_read_;
    last_read_ = state;
    wrote_since_read_ = false;
    if (state != protocol_state::unreadable)
        last_readable_state_ = state;
    // The variator retries a refused answer (or waits for its offspring to
    // be consumed) at once; optrun waits for the selector's next write.
    if (again != retrying_)
        for (std::size_t file = 1; file < watched_files.size(); ++file)
            watch_.follow(file, again);
    retrying_ = again;
    if (again && acted_on(state))
        wait_for_selector();
    if (answer_observed_ || asked_to_end_)
        return state;
    if (state == protocol_state::selection_written &&
        consumed(read_file(std::string(exchange_base) + "var"))) {
        answer_observed_ = true;
        last_change_ = clock_type::now();
        const auto kept = observation_.take_archive(read_file(std::string(exchange_base) + "arc"));
        observation_.take_selection(read_file(std::string(exchange_base) + "sel"));
        // The run ends with this archive: the variator writes its result from it.
        if (kept && archives_.take(*kept))
            return protocol_state::end_requested;
    } else if (state == protocol_state::end_requested) {
        answer_observed_ = true;
        end_requested_ = true;
        last_change_ = clock_type::now();
        if (auto kept = observation_.take_archive(read_file(std::string(exchange_base) + "arc")))
            archives_.take(*kept);
    }
    return state;
}

// The driver waits for the selector: until one of its files is written, the
// selector ends, a signal comes or the hang watch or progress line is due.
void direct_outside_session::wait_for_selector() {
    watch_.drain();
    if (read_own_state() == last_read_ || asked_to_end_) {
        auto until = std::min(hang_.next_look(), clock_type::now() + look_interval);
        if (auto due = progress_.next_due())
            until = std::min(until, *due);
        if (watch_.fd() < 0 || selector_->end_fd() < 0)
            until = std::min(until, clock_type::now() + milliseconds(5));
        wait_for_news(until);
    }
    look_around();
}

void direct_outside_session::wait_for_news(clock_type::time_point until) {
    pollfd fds[4];
    nfds_t count = 0;
    for (int fd : {watch_.fd(), stop_signal_fd(),
                   selector_ && !selector_->ended() ? selector_->end_fd() : -1,
                   selector_ && !selector_->ended() ? selector_->guard_end_fd() : -1})
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    const auto left = std::chrono::ceil<milliseconds>(until - clock_type::now()).count();
    const int timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    if (poll(fds, count, timeout) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        // A state written is a sign of life, even the same again; a file
        // that holds no state is none.
        if (fds[i].fd == watch_.fd() && read_own_state() != protocol_state::unreadable)
            last_change_ = clock_type::now();
        if (fds[i].fd == stop_signal_fd())
            clear_stop_signal_fd();
        if (selector_ && fds[i].fd == selector_->end_fd())
            selector_->note_end_fd_ready();
        if (selector_ && fds[i].fd == selector_->guard_end_fd())
            selector_->note_guard_end_fd_ready();
    }
}

// What the session does at every wait of the variator: the progress line,
// the campaign's rate, a stop signal, the selector's end and the hang watch.
void direct_outside_session::look_around() {
    const long long generation = observation_.generation();
    progress_.update(generation, front_.archive_size(), front_.optimal());
    sharer_.share(generation);
    if (stop_signal_count() >= 2) {
        progress_.finish();
        if (!s_.quiet)
            std::cerr << "optrun: stopping both programs at once\n";
        selector_->stop(milliseconds(0));
        throw driver_stopped{std::nullopt};
    }
    if (asked_to_end_)
        return;
    if (stop_signal() != 0) {
        interrupted_by_ = stop_signal();
        progress_.finish();
        if (!s_.quiet)
            std::cerr << "optrun: stopping the run (" << strsignal(interrupted_by_) << ")\n";
        selector_->stop();
        ask_variator_to_end();
        return;
    }
    if (auto failed = selector_failure()) {
        // The variator still holds the population: it is asked to end so
        // that its result keeps it.
        progress_.finish();
        if (!s_.quiet)
            std::cerr << "optrun: the selector " << failed->what
                      << "; asking the variator to end so that its population is kept\n";
        ending_failure_ = failed;
        ask_variator_to_end();
        return;
    }
    hang_.note_activity(last_change_);
    hang_.note_generation(generation, clock_type::now());
    hang_probe &probe = *this;
    const hang_verdict verdict = hang_.look(clock_type::now(), probe);
    if (!verdict.busy.empty() && !s_.quiet) {
        progress_.finish();
        std::cerr << "optrun: the " << verdict.busy
                  << " is computing (its CPU time grows), not hung\n";
    }
    if (verdict.failure) {
        selector_->stop();
        throw driver_stopped{verdict.failure};
    }
}

std::optional<run_failure> direct_outside_session::selector_failure() {
    if (auto unguarded = selector_->stop_if_unguarded())
        return run_failure{"selector", *unguarded};
    if (!selector_->ended())
        return std::nullopt;
    if (!selector_->succeeded())
        return run_failure{"selector", selector_->status_text()};
    const int state = read_own_state();
    if (state != protocol_state::finishing && state != protocol_state::finished)
        return run_failure{"selector", "ended before the run was over (" +
                                           selector_->status_text() + ", state " +
                                           std::to_string(state) + ")"};
    return std::nullopt;
}

// The selector is stopped and the variator waits: it is handed the archive
// it last pruned to, or the covering one, and state 7, as the ending of a
// run of the two programs does.
void direct_outside_session::ask_variator_to_end() {
    asked_to_end_ = true;
    const auto keep = archives_.held_at(observation_.generation(), observation_.initial_ids());
    const std::string arc = std::string(exchange_base) + "arc";
    const bool arc_holds_list = parse_id_list(read_file(arc)).has_value();
    const folder_handle &folder = folder_.folder();
    try {
        if (keep && (!arc_holds_list || keep->replaces_any))
            folder.install_file(arc, id_list_text(keep->ids), true);
        else if (!arc_holds_list)
            std::cerr << "optrun: the last archive was not seen, so the run ends without a "
                         "result file\n";
        folder.install_file(watched_files[0], std::to_string(protocol_state::end_requested), true);
    } catch (const std::exception &error) {
        throw driver_stopped{
            run_failure{"variator", std::string("could not be asked to end: ") + error.what()}};
    }
}

long long direct_outside_session::cpu_ticks(const std::string &program) {
    if (program == "selector")
        return selector_ ? selector_->group_cpu_ticks() : 0;
    tms own{};
    times(&own);
    return static_cast<long long>(own.tms_utime + own.tms_stime);
}

std::optional<hang_probe::log_entry> direct_outside_session::last_log() {
    return last_log_entry(folder_.folder());
}

// A link, FIFO or folder where one of the selector's files should be is the
// selector's doing: the variator only writes regular files in place.
std::optional<run_failure> direct_outside_session::misplaced_file() const {
    for (const auto &name : watched_files) {
        struct stat st {};
        if (fstatat(folder_.folder().fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode))
            return run_failure{"selector",
                               "put " +
                                   std::string(S_ISLNK(st.st_mode)    ? "a link"
                                               : S_ISFIFO(st.st_mode) ? "a FIFO"
                                               : S_ISDIR(st.st_mode)  ? "a folder"
                                                                      : "a special file") +
                                   " where " + s_.dir + "/" + name + " should be"};
    }
    return std::nullopt;
}

std::optional<run_failure> direct_outside_session::wait_for_selector_end(bool stopped_by_us) {
    const auto deadline = after(clock_type::now(), s_.timeout);
    while (!selector_->ended()) {
        if (stop_signal_count() >= 2 || clock_type::now() > deadline) {
            selector_->stop(stop_signal_count() >= 2 ? milliseconds(0) : milliseconds(2000));
            return stop_signal_count() >= 2
                       ? std::nullopt
                       : std::optional(run_failure{"selector", selector_lingered});
        }
        if (auto unguarded = selector_->stop_if_unguarded()) {
            unguarded_at_the_end_ = *unguarded;
            return run_failure{"selector", *unguarded};
        }
        wait_for_news(std::min(deadline, clock_type::now() + milliseconds(1000)));
    }
    if (!stopped_by_us && !selector_->succeeded())
        return run_failure{"selector", selector_->status_text()};
    return std::nullopt;
}

int direct_outside_session::execute() {
    if (stop_signal() != 0) {
        interrupted_by_ = stop_signal();
        return finish(std::nullopt);
    }
    std::optional<run_failure> failed;
    bool driver_ended = false;
    const in_process_host hooks = host();
    variator_status_ = "exit status 0";
    choose_problem_unit(s_.problem);
    try {
        run_driver_in_process(hooks, exchange_base, s_.poll);
        driver_ended = true;
    } catch (const driver_stopped &stop) {
        failed = stop.failure;
        variator_status_ = "killed by signal 15 (Terminated)";
    } catch (const stopped_in_state &) {
        variator_status_ = "exit status 1";
        failed = misplaced_file();
        if (!failed)
            failed = run_failure{"variator", variator_status_};
    } catch (const failed_check &error) {
        variator_status_ = "exit status 3";
        failed = misplaced_file();
        if (!failed)
            failed = run_failure{"variator", variator_status_};
    } catch (const std::exception &error) {
        variator_status_ = "exit status 1";
        failed = run_failure{"variator", error.what()};
    }
    if (driver_ended && ending_failure_)
        failed = ending_failure_;
    progress_.finish();
    if (selector_ && !failed && stop_signal_count() < 2) {
        const bool stopped_by_us = interrupted_by_ != 0 || archives_.end_asked();
        failed = wait_for_selector_end(stopped_by_us);
        const bool stopped_at_the_end =
            failed && (failed->what == selector_lingered || failed->what == unguarded_at_the_end_);
        if (stopped_at_the_end && std::filesystem::exists(s_.dir + "/" + result_file_name)) {
            warnings_.push_back("the selector " + failed->what + "; optrun stopped it");
            std::cerr << "optrun: the selector " << failed->what
                      << "; it was stopped, and the result is complete\n";
            failed.reset();
        }
    }
    if (failed)
        return report_failure(*failed);
    return finish(std::nullopt);
}

int direct_outside_session::report_failure(const run_failure &f) {
    if (selector_)
        selector_->stop();
    std::cerr << "optrun: the " << f.program << " failed: " << f.what << "\n";
    if (const auto full = full_disk_reason(s_.dir))
        std::cerr << "optrun: the disk holding " << s_.dir << " is full (" << *full
                  << "): the logs below may be cut short\n";
    print_log_tail(std::cerr, s_.dir + "/" + error_log_name);
    if (f.program == "selector")
        print_log_tail(std::cerr, s_.dir + "/selector.log");
    std::cerr << "optrun: the run folder " << s_.dir << " keeps all files of the run\n";
    finish(f);
    return 1;
}

int direct_outside_session::finish(std::optional<run_failure> failed) {
    ending_facts facts;
    facts.failed = failed;
    facts.interrupted_by = interrupted_by_;
    facts.front_end_asked = archives_.end_asked();
    facts.end_requested = end_requested_;
    facts.variator_succeeded = variator_status_ == "exit status 0";
    facts.generations = observation_.generation();
    facts.maxgen = s_.maxgen;
    run_outcome outcome;
    classify_outcome(facts, outcome);
    outcome.elapsed_seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    outcome.selector_status = selector_ ? selector_->status_text() : "not started";
    outcome.variator_status = variator_status_;
    outcome.front_found_generation = front_.front_found_generation();
    if (outcome.front_found_generation)
        outcome.front_found_evaluations =
            evaluations_up_to(*outcome.front_found_generation, s_.alpha, s_.lambda);
    outcome.archives_not_seen = observation_.archives_missed();
    for (const auto &miss : observation_.misses())
        warnings_.push_back("an exchange could not be observed: " + miss);
    outcome.warnings = warnings_;
    front_.finish(outcome.generations);
    return write_run_outputs(s_, outcome, exit_status_of(facts));
}

} // namespace

int run_direct_outside(const run_settings &settings, const std::string &program_dir) {
    return direct_outside_session(settings, program_dir).execute();
}

} // namespace optrun
