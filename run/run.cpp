#include "run/run.h"

#include "analysis/analysis.h"
#include "analysis/summary.h"
#include "analysis/svg_plot.h"
#include "posix/disk_space.h"
#include "posix/log_tail.h"
#include "posix/number_text.h"
#include "posix/process.h"
#include "posix/stop_signals.h"
#include "posix/whole_file.h"
#include "run/archive_follower.h"
#include "run/direct_outside_run.h"
#include "run/direct_run.h"
#include "run/error_log.h"
#include "run/folder_observer.h"
#include "run/front_progress.h"
#include "run/hang_watch.h"
#include "run/lean_folder.h"
#include "run/program_argv.h"
#include "run/program_groups.h"
#include "run/progress.h"
#include "run/progress_datagram.h"
#include "run/relay_observer.h"
#include "run/report_observer.h"
#include "run/run_ending.h"
#include "run/run_files.h"
#include "run/run_outcome.h"
#include "run/run_outputs.h"
#include "run/selector_command.h"
#include "run/selector_placeholders.h"
#include "run/setup_checks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

namespace optrun {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using clock_type = std::chrono::steady_clock;
using failure = run_failure;

namespace {

// Our selector's reports say every archive and its generation, pidfds say
// when a program ends, and an outside selector's files pass through the
// relay; so the folder needs watching only for --until-front with our
// selector, which then ends after taking one more var file than it reported,
// which only the events tell.
std::unique_ptr<run_observer> make_observer(const run_settings &s, int count_top,
                                            run_observer::archive_sink sink) {
    if (!s.selector_command.empty())
        return std::make_unique<relay_observer>(s.dir, s.dim, count_top, s.mu, std::move(sink));
    if (s.until_front)
        return std::make_unique<folder_observer>(s.dir, s.dim, count_top, std::move(sink));
    return std::make_unique<report_observer>(s.dir, s.dim, count_top, std::move(sink));
}

// The wait-and-take loop of one run: it sleeps until a file is written, a
// report or a signal comes or a program ends, takes in what happened, and
// hands over to the hang watch and the ending.
class run_session : run_follower, hang_probe {
  public:
    run_session(const run_settings &settings, const std::string &program_dir)
        : s_(settings), program_dir_(program_dir), problem_(problem_of(s_)),
          observer_(
              make_observer(s_, count_top(problem_),
                            [this](const kept_population &kept) { return archives_.take(kept); })),
          front_(s_.alpha, s_.lambda, s_.dim, problem_, s_.dir + "/progress.csv"),
          archives_(front_, s_.until_front),
          progress_(s_.quiet, s_.maxgen, front_size(problem_, s_.dim)), start_(clock_type::now()),
          hang_(s_.timeout, start_), sharer_(s_.progress_fd) {
        warn_without_inotify();
        // Ours alone: the programs the run starts do not inherit it.
        if (s_.progress_fd >= 0)
            fcntl(s_.progress_fd, F_SETFD, FD_CLOEXEC);
    }

    int execute();

  private:
    void start_programs();
    std::optional<failure> follow_run();
    void wait_for_news(clock_type::time_point until);
    void take_news();
    std::optional<failure> check_programs();
    std::optional<failure> check_hang();
    int report_failure(const failure &f);
    int finish(std::optional<failure> failed);
    std::string state_file() const { return exchange_file(s_.dir, "sta"); }
    void warn_without_inotify();
    int generation() const { return observer_->generation(); }
    clock_type::time_point activity() const { return observer_->last_change(); }

    // For the ending.
    void wait_and_take(clock_type::time_point until) override;
    int state_if_written() override { return observer_->state_if_written(); }
    int last_readable_state() override { return observer_->last_readable_state(); }
    std::optional<archive_to_keep> settle() override;
    void end_display() override { progress_.finish(); }
    bool population_made() override { return observer_->generations_made_now() >= 1; }

    // For the hang watch.
    int state() override { return read_state(state_file()); }
    std::optional<std::string> state_text() override { return read_whole_file(state_file()); }
    long long cpu_ticks(const std::string &program) override;
    std::optional<log_entry> last_log() override;
    bool moved_unseen() override { return observer_->moved_unseen(); }

    run_settings s_;
    std::string program_dir_;
    problem_front problem_;
    // The one way this run is followed, chosen at its start.
    std::unique_ptr<run_observer> observer_;
    front_progress front_;
    archive_follower archives_;
    progress_display progress_;
    clock_type::time_point start_;
    hang_watch hang_;
    std::unique_ptr<child_process> selector_;
    std::unique_ptr<child_process> variator_;
    std::unique_ptr<run_ending> ending_;
    int interrupted_by_ = 0;
    std::vector<std::string> warnings_;
    // The campaign runner's rate.
    progress_sharer sharer_;
    // Held once found, for reading the error log without following a link.
    std::optional<folder_handle> run_folder_;
};

void run_session::warn_without_inotify() {
    const std::string warning = observer_->blind_spot();
    if (warning.empty())
        return;
    warnings_.push_back(warning);
    if (!s_.quiet)
        std::cerr << "optrun: " << warning << "\n";
}

long long run_session::cpu_ticks(const std::string &program) {
    return (program == "selector" ? selector_ : variator_)->group_cpu_ticks();
}

std::optional<hang_probe::log_entry> run_session::last_log() {
    if (!run_folder_)
        run_folder_ = folder_handle::find(s_.dir);
    return run_folder_ ? last_log_entry(*run_folder_) : std::nullopt;
}

int run_session::execute() {
    // A signal before the programs start: nothing to start them for.
    if (stop_signal() != 0) {
        interrupted_by_ = stop_signal();
        return finish(std::nullopt);
    }
    try {
        start_programs();
    } catch (const std::exception &error) {
        std::cerr << "optrun: " << error.what() << "\n";
        if (selector_)
            selector_->stop();
        return report_failure({selector_ ? "variator" : "selector", error.what()});
    }
    run_follower &follower = *this;
    ending_ = std::make_unique<run_ending>(s_, *selector_, *variator_, follower);
    auto failed = follow_run();
    if (failed && failed->program == "selector" && selector_->ended() && !variator_->ended())
        ending_->rescue_population(*failed);
    if (!failed && !ending_->ended_at_once()) {
        const bool stopped_by_us =
            interrupted_by_ != 0 || (archives_.end_asked() && observer_->ends_at_archive());
        failed = ending_->wait_for_selector_end(stopped_by_us);
    }
    progress_.finish();
    take_news();
    if (failed && ending_->lingered_after_the_end(*failed)) {
        warnings_.push_back("the selector " + failed->what + "; optrun stopped it");
        std::cerr << "optrun: the selector " << failed->what
                  << "; it was stopped, and the result is complete\n";
        failed.reset();
    }
    if (failed)
        return report_failure(*failed);
    return finish(std::nullopt);
}

void run_session::start_programs() {
    if (s_.selector_command.empty() && !fs::exists(program_dir_ + "/selector"))
        throw std::runtime_error("no selector at " + program_dir_ +
                                 "/selector; build it, or name another with --selector-command");
    child_options selector_options;
    selector_options.dir = s_.dir;
    selector_options.log_path = s_.dir + "/selector.log";
    selector_options.guard_group = !s_.selector_command.empty();
    observer_->prepare_selector(selector_options);
    selector_ = std::make_unique<child_process>("selector", selector_argv(s_, program_dir_),
                                                selector_options);
    // So that a later attempt can end what outlives this one (a selector
    // command's own programs, once optrun and the guard are killed).
    record_program_group(s_.dir, selector_->pid());
    observer_->selector_started();
    child_options variator_options;
    variator_options.dir = s_.dir;
    variator_options.log_path = s_.dir + "/variator.log";
    variator_ = std::make_unique<child_process>("variator", variator_argv(s_, program_dir_),
                                                variator_options);
    record_program_group(s_.dir, variator_->pid());
}

void run_session::wait_for_news(clock_type::time_point until) {
    pollfd fds[5];
    nfds_t count = 0;
    for (int fd : {observer_->wake_fd(), stop_signal_fd(),
                   selector_ && !selector_->ended() ? selector_->end_fd() : -1,
                   selector_ && !selector_->ended() ? selector_->guard_end_fd() : -1,
                   variator_ && !variator_->ended() ? variator_->end_fd() : -1})
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    until = observer_->wake_by(until);
    // Without pidfds, look again often.
    if (selector_ && selector_->end_fd() < 0)
        until = std::min(until, clock_type::now() + milliseconds(5));
    int timeout = -1;
    if (until != clock_type::time_point::max()) {
        const auto left = std::chrono::ceil<milliseconds>(until - clock_type::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    if (poll(fds, count, timeout) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (fds[i].fd == stop_signal_fd())
            clear_stop_signal_fd();
        for (child_process *child : {selector_.get(), variator_.get()})
            if (child && fds[i].fd == child->end_fd())
                child->note_end_fd_ready();
        if (selector_ && fds[i].fd == selector_->guard_end_fd())
            selector_->note_guard_end_fd_ready();
    }
}

void run_session::take_news() {
    observer_->take_news();
}

void run_session::wait_and_take(clock_type::time_point until) {
    wait_for_news(until);
    take_news();
}

std::optional<failure> run_session::follow_run() {
    for (;;) {
        hang_.note_activity(activity());
        auto wake = hang_.next_look();
        if (auto due = progress_.next_due())
            wake = std::min(wake, *due);
        wait_and_take(wake);
        progress_.update(generation(), front_.archive_size(), front_.optimal());
        sharer_.share(generation());
        if (stop_signal() != 0) {
            interrupted_by_ = stop_signal();
            return ending_->end_on_request(std::string("stopping the run (") +
                                           strsignal(interrupted_by_) + ")");
        }
        if (const std::string failed = observer_->failure(); !failed.empty())
            return failure{observer_->failure_program(), failed};
        if (auto failed = check_programs())
            return failed;
        // Judged again: the variator may have ended since check_programs looked.
        if (variator_->ended())
            return ending_->variator_failure();
        if (auto failed = check_hang())
            return failed;
    }
}

std::optional<failure> run_session::check_programs() {
    if (variator_->ended() && !variator_->succeeded())
        return ending_->variator_failure();
    if (auto unguarded = selector_->stop_if_unguarded())
        return failure{"selector", *unguarded};
    if (!selector_->ended())
        return std::nullopt;
    if (!selector_->succeeded())
        return failure{"selector", selector_->status_text()};
    const int state = read_state(state_file());
    if (state != protocol_state::finishing && state != protocol_state::finished &&
        !variator_->ended())
        return failure{"selector", "ended before the run was over (" + selector_->status_text() +
                                       ", state " + std::to_string(state) + ")"};
    return std::nullopt;
}

std::optional<failure> run_session::check_hang() {
    hang_.note_activity(activity());
    // One moment for both judgements: the hang watch's quiet spell starts no
    // earlier than the last change, so a stall known by then is always named,
    // however long this thread was kept from running between two looks at
    // the clock.
    const auto now = clock_type::now();
    // Whatever the CPU time says: waiting on one program that will not move.
    if (auto stalled = observer_->stall(); stalled && now >= after(activity(), s_.timeout))
        return failure{stalled->program, stalled->what + ", and nothing else happened for " +
                                             shortest_text(s_.timeout) + " s"};
    hang_.note_generation(generation(), now);
    hang_probe &probe = *this;
    const hang_verdict verdict = hang_.look(now, probe);
    if (!verdict.busy.empty() && !s_.quiet) {
        progress_.finish();
        std::cerr << "optrun: the " << verdict.busy
                  << " is computing (its CPU time grows), not hung\n";
    }
    return verdict.failure;
}

std::optional<archive_to_keep> run_session::settle() {
    take_news();
    const int generation = observer_->settle();
    return archives_.held_at(generation, observer_->initial_ids());
}

int run_session::report_failure(const failure &f) {
    if (selector_)
        selector_->stop();
    if (variator_)
        variator_->stop();
    std::cerr << "optrun: the " << f.program << " failed: " << f.what << "\n";
    if (const auto full = full_disk_reason(s_.dir))
        std::cerr << "optrun: the disk holding " << s_.dir << " is full (" << *full
                  << "): the logs below may be cut short\n";
    print_log_tail(std::cerr, s_.dir + "/" + error_log_name);
    print_log_tail(std::cerr, s_.dir + "/" + f.program + ".log");
    std::cerr << "optrun: the run folder " << s_.dir << " keeps all files of the run\n";
    finish(f);
    return 1;
}

int run_session::finish(std::optional<failure> failed) {
    ending_facts facts;
    facts.failed = failed;
    facts.interrupted_by = interrupted_by_;
    facts.front_end_asked = archives_.end_asked();
    facts.end_requested = observer_->end_requested();
    facts.variator_succeeded = variator_ && variator_->succeeded();
    facts.generations = observer_->generations_made_now();
    facts.count_inexact = observer_->count_inexact();
    facts.maxgen = s_.maxgen;
    run_outcome outcome;
    classify_outcome(facts, outcome);
    outcome.elapsed_seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    outcome.selector_status = selector_ ? selector_->status_text() : "not started";
    outcome.variator_status = variator_ ? variator_->status_text() : "not started";
    outcome.front_found_generation = front_.front_found_generation();
    if (outcome.front_found_generation)
        outcome.front_found_evaluations =
            evaluations_up_to(*outcome.front_found_generation, s_.alpha, s_.lambda);
    outcome.archives_not_seen = 0;
    observer_->account(outcome.archives_not_seen, warnings_);
    outcome.warnings = warnings_;
    front_.finish(outcome.generations);
    return write_run_outputs(s_, outcome, exit_status_of(facts));
}

std::string unique_dir(const std::string &wanted) {
    std::string dir = wanted;
    for (int n = 2; fs::exists(dir); ++n)
        dir = wanted + "-" + std::to_string(n);
    return dir;
}

} // namespace

std::string default_run_dir(int seed) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    return unique_dir(std::string("runs/") + stamp + "-seed" + std::to_string(seed));
}

namespace {

int make_run(const run_settings &settings, const std::string &program_dir) {
    if (settings.engine == engine_kind::direct && settings.selector_command.empty())
        return run_direct(settings);
    adopt_orphans();
    const int status = settings.engine == engine_kind::direct
                           ? run_direct_outside(settings, program_dir)
                           : run_session(settings, program_dir).execute();
    end_adopted_orphans();
    return status;
}

} // namespace

int run_optimisation(run_settings settings, const std::string &program_dir,
                     const std::string &held) {
    // First of all, so a signal at any moment ends the run as interrupted.
    install_stop_signals();
    if (settings.dir.empty())
        settings.dir = default_run_dir(settings.seed);
    auto problems = check_before_start(settings, program_dir, std::cerr);
    // Only making it tells some folders apart (a name too long, a place like /proc).
    std::error_code folder_error;
    if (problems.empty() && !fs::create_directories(settings.dir, folder_error) && folder_error)
        problems.push_back("--dir " + settings.dir + " cannot be made (" + folder_error.message() +
                           "); choose another --dir");
    if (!problems.empty()) {
        std::cerr << "optrun: the run was not started:\n";
        for (const auto &problem : problems)
            std::cerr << "  " << problem << "\n";
        return 2;
    }
    try {
        write_run_files(settings);
        const int status = make_run(settings, program_dir);
        // A failed or stopped run keeps everything, to be looked into.
        if (status == 0)
            make_folder_lean(settings.dir, settings.files, held);
        return status;
    } catch (const std::exception &error) {
        end_adopted_orphans();
        std::cerr << "optrun: " << error.what() << "\n";
        return 1;
    }
}

} // namespace optrun
