// A small stand-in selector for the optrun tests, so they need neither the
// real selector nor its timing. It keeps the non-dominated individuals with
// distinct objectives and picks parents from them at random.
//
//   stub_selector [--crash-after N] [--hang-after N] [--spin-after N]
//                 [--bad-parent-after N] [--record FILE] BASE
//
// --crash-after N exits with status 9 after reading the N-th var file;
// --hang-after N stops answering after it, sleeping; --spin-after N computes
// for ever instead; --bad-parent-after N then names a parent the variator
// does not hold. --record FILE appends each archive it keeps as one line,
// "GENERATION SIZE" and each member's objectives, before it writes it.
// --misbehave-after N HOW breaks the protocol after the N-th var file (0:
// the initial population) in one of the ways of misbehave() below, then
// answers nothing more.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct member {
    int id;
    std::vector<double> objectives;
};

struct options {
    int crash_after = -1;
    int hang_after = -1;
    int spin_after = -1;
    int bad_parent_after = -1;
    int misbehave_after = -1;
    std::string misbehave;
    std::string record;
    std::string base;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

int read_state(const std::string &path) {
    std::ifstream in(path);
    int state = -1;
    in >> state;
    return state;
}

std::vector<member> read_population(const std::string &path, int dim) {
    std::istringstream in(slurp(path));
    int numbers = 0;
    in >> numbers;
    std::vector<member> members(static_cast<std::size_t>(numbers / (dim + 1)));
    for (auto &m : members) {
        in >> m.id;
        m.objectives.resize(static_cast<std::size_t>(dim));
        for (double &value : m.objectives)
            in >> value;
    }
    return members;
}

bool dominates(const member &a, const member &b) {
    bool better = false;
    for (std::size_t i = 0; i < a.objectives.size(); ++i) {
        if (a.objectives[i] > b.objectives[i])
            return false;
        better = better || a.objectives[i] < b.objectives[i];
    }
    return better;
}

std::vector<member> non_dominated(const std::vector<member> &pool) {
    std::vector<member> kept;
    for (const auto &candidate : pool) {
        bool drop = false;
        for (const auto &other : pool)
            drop = drop || dominates(other, candidate);
        for (const auto &chosen : kept)
            drop = drop || chosen.objectives == candidate.objectives;
        if (!drop)
            kept.push_back(candidate);
    }
    return kept;
}

std::string id_list(const std::vector<int> &ids) {
    std::string text = std::to_string(ids.size()) + "\n";
    for (int id : ids)
        text += std::to_string(id) + "\n";
    return text + "END";
}

class stub {
  public:
    explicit stub(options o) : o_(std::move(o)) {
        std::istringstream cfg(slurp(o_.base + "cfg"));
        std::string name;
        cfg >> name >> alpha_ >> name >> mu_ >> name >> lambda_ >> name >> dim_;
    }

    int run() {
        for (;;) {
            const int state = read_state(o_.base + "sta");
            if (state == 5)
                return 0;
            if ((state == 1 || state == 3) && generations_ + (state == 3) == o_.misbehave_after)
                misbehave(state == 1 ? "ini" : "var");
            if (state == 1)
                select_from("ini");
            else if (state == 3 && take_generation())
                return 9;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    // `name` (run_var, ...) becomes a link to a file beside the run folder,
    // a FIFO or a folder.
    void replace(const std::string &name, const std::string &by) {
        const std::string path = o_.base + name;
        const auto slash = o_.base.rfind('/');
        const std::string outside =
            (slash == std::string::npos ? std::string(".") : o_.base.substr(0, slash)) +
            "/../outside.txt";
        unlink(path.c_str());
        if (by == "link")
            symlink(outside.c_str(), path.c_str());
        else if (by == "fifo")
            mkfifo(path.c_str(), 0644);
        else
            mkdir(path.c_str(), 0755);
    }

    void answer_keeping(const std::string &suffix) {
        const std::vector<int> ids = {read_population(o_.base + suffix, dim_).at(0).id};
        put(o_.base + "arc", id_list(ids));
        put(o_.base + "sel", id_list(std::vector<int>(static_cast<std::size_t>(mu_), ids[0])));
    }

    [[noreturn]] void misbehave(const std::string &suffix) {
        const std::string &how = o_.misbehave;
        if (how.rfind("repeat-", 0) == 0) {
            // The same state again and again, as a loop that lost its place would.
            const std::string state = how.substr(7);
            for (;;) {
                put(o_.base + "sta", state);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (how == "keep-var" || how == "burst-2") {
            answer_keeping(suffix);
            for (int i = 0; i < (how == "burst-2" ? 2000 : 1); ++i)
                put(o_.base + "sta", "2");
        } else if (how.rfind("var-", 0) == 0) {
            answer_keeping(suffix);
            replace(suffix, how.substr(4));
            put(o_.base + "sta", "2");
        } else if (how == "sel-after") {
            // Replaced once written, before the state says so: optrun reads
            // the files only after the state, so it always meets the replacement.
            choose_from(suffix);
            replace("sel", "fifo");
            put(o_.base + "sta", "2");
        } else if (how == "link-arc") {
            choose_from(suffix);
            replace("arc", "link");
            put(o_.base + "sta", "2");
        } else if (how == "link-sta") {
            // The link where state 2 would have been written.
            choose_from(suffix);
            replace("sta", "link");
        }
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    // True when the stub is to crash now.
    bool take_generation() {
        ++generations_;
        if (generations_ == o_.crash_after)
            return true;
        if (generations_ == o_.hang_after)
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        while (generations_ == o_.spin_after)
            spins_ = spins_ + 1;
        select_from("var");
        return false;
    }

    void select_from(const std::string &suffix) {
        choose_from(suffix);
        put(o_.base + "sta", "2");
    }

    // The archive and the parents, written without the state that announces them.
    void choose_from(const std::string &suffix) {
        auto pool = archive_;
        for (auto &m : read_population(o_.base + suffix, dim_))
            pool.push_back(m);
        put(o_.base + suffix, "0");
        archive_ = non_dominated(pool);
        std::vector<int> archive_ids, parents;
        for (const auto &m : archive_)
            archive_ids.push_back(m.id);
        for (int i = 0; i < mu_; ++i)
            parents.push_back(archive_ids[next_random() % archive_ids.size()]);
        if (generations_ == o_.bad_parent_after)
            parents.back() = 999999;
        if (!o_.record.empty())
            record();
        put(o_.base + "arc", id_list(archive_ids));
        put(o_.base + "sel", id_list(parents));
    }

    // 1 answers the initial population, then one more per var file.
    void record() const {
        std::ostringstream line;
        line << generations_ + 1 << " " << archive_.size();
        for (const auto &m : archive_)
            for (double value : m.objectives)
                line << " " << value;
        std::ofstream(o_.record, std::ios::app) << line.str() << "\n";
    }

    unsigned next_random() {
        seed_ = seed_ * 1103515245u + 12345u;
        return seed_ >> 16;
    }

    options o_;
    int alpha_ = 0, mu_ = 0, lambda_ = 0, dim_ = 0;
    int generations_ = 0;
    volatile unsigned long spins_ = 0;
    unsigned seed_ = 7;
    std::vector<member> archive_;
};

} // namespace

int main(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--crash-after" && i + 1 < argc)
            o.crash_after = std::atoi(argv[++i]);
        else if (arg == "--bad-parent-after" && i + 1 < argc)
            o.bad_parent_after = std::atoi(argv[++i]);
        else if (arg == "--hang-after" && i + 1 < argc)
            o.hang_after = std::atoi(argv[++i]);
        else if (arg == "--spin-after" && i + 1 < argc)
            o.spin_after = std::atoi(argv[++i]);
        else if (arg == "--misbehave-after" && i + 2 < argc) {
            o.misbehave_after = std::atoi(argv[++i]);
            o.misbehave = argv[++i];
        } else if (arg == "--record" && i + 1 < argc)
            o.record = argv[++i];
        else
            o.base = arg;
    }
    if (o.base.empty())
        return 2;
    return stub(o).run();
}
