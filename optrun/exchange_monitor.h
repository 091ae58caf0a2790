// Follows a run from outside by reading the exchange files whenever one of
// them is closed after writing; it never writes them. A file already
// consumed ("0") when it is read is simply skipped, so the counts are a
// close lower bound rather than exact.
#pragma once

#include "optrun/exchange_files.h"
#include "optrun/front.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace optrun {

class exchange_monitor {
  public:
    exchange_monitor(std::string dir, int dim, int block_length);
    ~exchange_monitor();
    exchange_monitor(const exchange_monitor &) = delete;
    exchange_monitor &operator=(const exchange_monitor &) = delete;

    // Waits up to `timeout` for a file in the run folder to be written, then
    // reads the exchange files that were.
    void wait_for_change(std::chrono::milliseconds timeout);

    int state() const { return state_; }
    // The last readable state: a selector stopped while it rewrote the state
    // file leaves it empty, and then this still says whose turn it was.
    int turn_state() const { return turn_state_; }
    // 1 once the initial population is seen, +1 per var file.
    int generation() const { return generation_; }
    // Whether state 7 was ever seen: the selector asked the variator to end.
    // The variator waits a poll interval before it answers, so the request
    // is seen even when var files go by faster than they can be read.
    bool end_requested() const { return end_requested_; }
    std::size_t archive_size() const { return archive_.size(); }
    std::size_t archive_optimal() const { return archive_optimal_; }
    std::chrono::steady_clock::time_point last_change() const { return last_change_; }

    // The archive the population holds right now, when it is known for sure:
    // the initial population in state 1, the archive of the last generation in
    // state 3 (judged by turn_state).
    std::optional<std::vector<int>> current_archive() const;

  private:
    void read_all();
    void read_file(const std::string &suffix);
    void take_population(const std::vector<population_member> &members);
    void take_archive(std::vector<int> ids);

    std::string dir_;
    int dim_;
    int block_length_;
    int notify_fd_ = -1;
    int state_ = -1;
    int turn_state_ = -1;
    int generation_ = 0;
    bool end_requested_ = false;
    std::vector<int> initial_ids_;
    std::vector<int> archive_;
    int archive_generation_ = -1;
    std::size_t archive_optimal_ = 0;
    std::map<int, count_vector> counts_by_id_;
    std::map<std::string, std::string> last_text_;
    std::chrono::steady_clock::time_point last_change_;
};

} // namespace optrun
