#include "optrun/run.h"

#include "optrun/analysis.h"
#include "optrun/exchange_monitor.h"
#include "optrun/log_tail.h"
#include "optrun/process.h"
#include "optrun/progress.h"
#include "optrun/run_files.h"
#include "optrun/summary.h"
#include "optrun/svg_plot.h"

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace optrun {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void remember_stop_signal(int signal) {
    stop_signal = signal;
}

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = remember_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct failure {
    std::string program;
    std::string what;
};

std::vector<std::string> selector_argv(const run_settings &s, const std::string &program_dir) {
    if (!s.selector_command.empty())
        return {"/bin/sh", "-c", "--", s.selector_command + " " + exchange_base};
    char poll[32];
    std::snprintf(poll, sizeof poll, "%g", s.poll);
    return {program_dir + "/selector",       "--algorithm", s.selector, "--seed",
            std::to_string(s.selector_seed), "--poll",      poll,       exchange_base};
}

std::vector<std::string> variator_argv(const run_settings &s, const std::string &program_dir) {
    char poll[32];
    std::snprintf(poll, sizeof poll, "%g", s.poll);
    return {program_dir + "/variator", parameter_file_name, exchange_base, poll};
}

milliseconds seconds_to_ms(double seconds) {
    return milliseconds(static_cast<long long>(seconds * 1000.0));
}

class run_session {
  public:
    run_session(const run_settings &settings, const std::string &program_dir)
        : s_(settings), program_dir_(program_dir), block_length_(2 * s_.length / s_.dim),
          monitor_(s_.dir, s_.dim, block_length_),
          progress_(s_.quiet, s_.maxgen, front_size(block_length_, s_.dim)),
          start_(std::chrono::steady_clock::now()) {}

    int execute();

  private:
    void start_programs();
    std::optional<failure> follow_run();
    std::optional<failure> check_programs();
    std::optional<failure> variator_failure() const;
    std::optional<failure> check_hang() const;
    std::optional<failure> end_on_request();
    std::optional<failure> wait_for_turn_to_end();
    void ask_variator_to_end();
    std::optional<failure> wait_for_selector_end();
    int report_failure(const failure &f);
    int finish();
    std::string state_file() const { return exchange_file(s_.dir, "sta"); }

    run_settings s_;
    std::string program_dir_;
    int block_length_;
    exchange_monitor monitor_;
    progress_display progress_;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<child_process> selector_;
    std::unique_ptr<child_process> variator_;
    int interrupted_by_ = 0;
};

int run_session::execute() {
    try {
        start_programs();
    } catch (const std::exception &error) {
        std::cerr << "optrun: " << error.what() << "\n";
        if (selector_)
            selector_->stop();
        return 1;
    }
    auto failed = follow_run();
    if (!failed)
        failed = wait_for_selector_end();
    progress_.finish();
    if (failed)
        return report_failure(*failed);
    return finish();
}

void run_session::start_programs() {
    if (s_.selector_command.empty() && !fs::exists(program_dir_ + "/selector"))
        throw std::runtime_error("no selector at " + program_dir_ +
                                 "/selector; build it, or name another with --selector-command");
    selector_ = std::make_unique<child_process>("selector", selector_argv(s_, program_dir_), s_.dir,
                                                s_.dir + "/selector.log");
    variator_ = std::make_unique<child_process>("variator", variator_argv(s_, program_dir_), s_.dir,
                                                s_.dir + "/variator.log");
}

std::optional<failure> run_session::follow_run() {
    for (;;) {
        monitor_.wait_for_change(milliseconds(20));
        progress_.update(monitor_);
        if (stop_signal != 0) {
            interrupted_by_ = stop_signal;
            return end_on_request();
        }
        if (auto failed = check_programs())
            return failed;
        // Judged again: the variator may have ended since check_programs looked.
        if (variator_->ended())
            return variator_failure();
        if (auto failed = check_hang())
            return failed;
    }
}

std::optional<failure> run_session::check_programs() {
    if (variator_->ended() && !variator_->succeeded())
        return variator_failure();
    if (!selector_->ended())
        return std::nullopt;
    if (!selector_->succeeded())
        return failure{"selector", selector_->status_text()};
    const int state = read_state(state_file());
    if (state != 4 && state != 5 && !variator_->ended())
        return failure{"selector", "ended before the run was over (" + selector_->status_text() +
                                       ", state " + std::to_string(state) + ")"};
    return std::nullopt;
}

std::optional<failure> run_session::check_hang() const {
    if (std::chrono::steady_clock::now() - monitor_.last_change() < seconds_to_ms(s_.timeout))
        return std::nullopt;
    const int state = read_state(state_file());
    // The state says whose turn it is, and so who is not answering.
    const bool selector_turn = state == 1 || state == 3;
    char what[160];
    std::snprintf(what, sizeof what, "stopped answering: nothing happened for %g s in state %d",
                  s_.timeout, state);
    return failure{selector_turn ? "selector" : "variator", what};
}

// The selector goes first so that it cannot take a turn while the variator
// is asked to end; the variator then ends in state 1 or 3, its waiting states.
std::optional<failure> run_session::end_on_request() {
    progress_.finish();
    if (!s_.quiet)
        std::cerr << "optrun: stopping the run (" << strsignal(interrupted_by_) << ")\n";
    selector_->stop();
    if (auto failed = wait_for_turn_to_end())
        return failed;
    if (variator_->ended())
        return variator_failure();
    if (!variator_->wait_end(seconds_to_ms(s_.timeout))) {
        variator_->stop();
        return failure{"variator", "did not end after state 7"};
    }
    return variator_failure();
}

// Nothing when the variator ended well; called once it has ended.
std::optional<failure> run_session::variator_failure() const {
    if (variator_->succeeded())
        return std::nullopt;
    return failure{"variator", variator_->status_text()};
}

std::optional<failure> run_session::wait_for_turn_to_end() {
    const auto deadline = std::chrono::steady_clock::now() + seconds_to_ms(s_.timeout);
    while (!variator_->ended()) {
        monitor_.wait_for_change(milliseconds(5));
        const int state = read_state(state_file());
        if (state == 4 || state == 5)
            return std::nullopt;
        // An empty state file (-1) means the selector was stopped while rewriting it;
        // the variator waits then as it does in 1 and 3.
        const bool variator_waits = state == 1 || state == 3 || state == -1;
        const int turn = monitor_.turn_state();
        if (variator_waits && monitor_.state() == state && (turn == 1 || turn == 3)) {
            ask_variator_to_end();
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            variator_->stop();
            return failure{"variator",
                           "did not finish its turn (state " + std::to_string(state) + ")"};
        }
    }
    return std::nullopt;
}

// The variator clears the archive list after every generation, and it writes
// the result from that list; so the last archive the selector announced is
// put back first, or the run would end without a result.
void run_session::ask_variator_to_end() {
    monitor_.wait_for_change(milliseconds(0));
    const std::string arc = exchange_file(s_.dir, "arc");
    auto text = read_text(arc);
    if (!text || !parse_id_list(*text)) {
        if (auto archive = monitor_.current_archive()) {
            std::ofstream out(arc, std::ios::trunc);
            out << archive->size() << "\n";
            for (int id : *archive)
                out << id << "\n";
            out << "END";
        } else {
            std::cerr << "optrun: the last archive was not seen, so the run ends without a "
                         "result file\n";
        }
    }
    std::ofstream(state_file(), std::ios::trunc) << 7;
}

std::optional<failure> run_session::wait_for_selector_end() {
    if (!selector_->wait_end(seconds_to_ms(s_.timeout))) {
        selector_->stop();
        return failure{"selector", "did not end after the variator finished"};
    }
    if (interrupted_by_ == 0 && !selector_->succeeded())
        return failure{"selector", selector_->status_text()};
    return std::nullopt;
}

int run_session::report_failure(const failure &f) {
    if (selector_)
        selector_->stop();
    if (variator_)
        variator_->stop();
    std::cerr << "optrun: the " << f.program << " failed: " << f.what << "\n";
    print_log_tail(std::cerr, s_.dir + "/" + error_log_name);
    print_log_tail(std::cerr, s_.dir + "/" + f.program + ".log");
    std::cerr << "optrun: the run folder " << s_.dir << " keeps all files of the run\n";
    return 1;
}

int run_session::finish() {
    run_outcome outcome;
    outcome.elapsed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    outcome.generations = monitor_.generation();
    outcome.selector_status = selector_->status_text();
    outcome.variator_status = variator_->status_text();
    if (interrupted_by_ != 0) {
        outcome.ended_by = "interrupted";
    } else if (!monitor_.end_requested()) {
        // Var files may be consumed before they are seen, but without a
        // request to end the variator stopped at its limit, having counted
        // exactly maxgen.
        outcome.generations = s_.maxgen;
        outcome.ended_by = "generation limit";
    } else {
        outcome.ended_by = "selector";
    }
    const int status = interrupted_by_ ? 128 + interrupted_by_ : 0;
    const std::string result = s_.dir + "/" + result_file_name;
    if (!fs::exists(result)) {
        std::cerr << "optrun: the variator wrote no result file\n";
        write_json(summary_json(s_, outcome, std::nullopt), s_.dir + "/summary.json");
        return interrupted_by_ ? status : 1;
    }
    try {
        auto analysis =
            analyse_front(read_result_file(result, s_.length, s_.dim), s_.length, s_.dim);
        write_json(summary_json(s_, outcome, analysis), s_.dir + "/summary.json");
        write_front_svg(analysis, s_.dir + "/front.svg");
        std::cout << outcome_text(outcome) << analysis_text(analysis) << "result:  " << result
                  << "\nsummary: " << s_.dir << "/summary.json\nplot:    " << s_.dir
                  << "/front.svg\n";
    } catch (const std::exception &error) {
        std::cerr << "optrun: " << error.what() << "\n";
        return 1;
    }
    return status;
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

int run_optimisation(run_settings settings, const std::string &program_dir) {
    auto problems = settings_problems(settings);
    if (settings.dir.empty())
        settings.dir = default_run_dir(settings.seed);
    else if (auto folder = run_folder_problem(settings.dir))
        problems.push_back(*folder);
    if (!problems.empty()) {
        std::cerr << "optrun: the run was not started:\n";
        for (const auto &problem : problems)
            std::cerr << "  " << problem << "\n";
        return 2;
    }
    try {
        fs::create_directories(settings.dir);
        write_run_files(settings);
    } catch (const std::exception &error) {
        std::cerr << "optrun: " << error.what() << "\n";
        return 1;
    }
    install_stop_handlers();
    return run_session(settings, program_dir).execute();
}

} // namespace optrun
