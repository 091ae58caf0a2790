// Scripting, all through files in the working directory:
//   result_<state>    hook results for that state, one token per call; the last
//                     one stays for every further call (default 0)
//   generations_done  0 or 1 per call, consumed the same way (default 0)
//   populate          when present, a successful on_state_0 stores alpha
//                     individuals of values 0, 1, ... and writes the ini file
//   log_2             messages, one word per call of on_state_2, each appended
//                     to the error log; consumed like the results
// Each hook appends "<hook> sta=<state file text>" to "calls", each release
// "release <value>"; on_state_0 adds the parameter file name and the common
// parameters it was called with.
#include "tests/framework/test_problem.h"

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

const char *const log_file = "brenk_error.log";

bool record_calls = true;

static std::deque<individual> pool;

individual *make_individual(int value) {
    pool.push_back(individual{value, false});
    return &pool.back();
}

static std::string read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

static void record(const std::string &line) {
    if (record_calls) {
        std::ofstream("calls", std::ios::app) << line << '\n';
    }
}

// Takes the next scripted value from `path`; the last value is never removed.
static int next_scripted(const std::string &path, int fallback) {
    std::istringstream in(read_whole(path));
    std::vector<int> values;
    for (int v; in >> v;) {
        values.push_back(v);
    }
    if (values.empty()) {
        return fallback;
    }
    if (values.size() > 1) {
        std::ofstream out(path, std::ios::trunc);
        for (std::size_t i = 1; i < values.size(); ++i) {
            out << values[i] << ' ';
        }
    }
    return values.front();
}

static int hook(const char *name, int state) {
    record(std::string(name) + " sta=" + read_whole(files.sta));
    return next_scripted("result_" + std::to_string(state), hook_done);
}

int on_state_0() {
    record("parameters file=" + local_parameter_file + " alpha=" + std::to_string(alpha) +
           " mu=" + std::to_string(mu) + " lambda=" + std::to_string(lambda) +
           " dim=" + std::to_string(dimension));
    int result = hook("on_state_0", 0);
    if (result == hook_done && std::ifstream("populate")) {
        std::vector<int> identities;
        for (int i = 0; i < alpha; ++i) {
            identities.push_back(store_individual(make_individual(i)));
        }
        if (write_ini(identities.data()) != 0) {
            return 1;
        }
    }
    return result;
}

// Takes the next scripted word from `path`, or nothing when there is none.
static std::string next_scripted_word(const std::string &path) {
    std::istringstream in(read_whole(path));
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    if (words.size() > 1) {
        std::ofstream out(path, std::ios::trunc);
        for (std::size_t i = 1; i < words.size(); ++i) {
            out << words[i] << ' ';
        }
    }
    return words.empty() ? std::string() : words.front();
}

int on_state_2() {
    std::string message = next_scripted_word("log_2");
    if (!message.empty()) {
        VARIATOR_LOG(message.c_str());
    }
    return hook("on_state_2", 2);
}
int on_state_4() {
    return hook("on_state_4", 4);
}
int on_state_7() {
    return hook("on_state_7", 7);
}
int on_state_8() {
    return hook("on_state_8", 8);
}
int on_state_11() {
    return hook("on_state_11", 11);
}

bool generations_done() {
    return next_scripted("generations_done", 0) != 0;
}

void release_individual(individual *ind) {
    ind->released = true;
    record("release " + std::to_string(ind->value));
}

double objective_of(int identity, int i) {
    const individual *ind = lookup_individual(identity);
    return ind != nullptr ? ind->value + 0.5 * i : -1.0;
}
