#include "selector/exchange_files.h"

#include "selector/tokens.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace selector {

namespace {

std::string read_whole_file(const std::string &path, bool &opened) {
    std::ifstream in(path, std::ios::binary);
    opened = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes under a scratch name and renames, so that the variator, which
// reads without waiting for us, never sees a half-written file.
void write_whole_file(const std::string &path, const std::string &text) {
    const std::string scratch = path + ".tmp";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            throw exchange_error(path + ": cannot write " + scratch);
        }
    }
    if (std::rename(scratch.c_str(), path.c_str()) != 0) {
        throw exchange_error(path + ": cannot replace it with " + scratch);
    }
}

int read_positive_parameter(token_reader &tokens, const std::string &name) {
    tokens.expect_word(name);
    const int value = tokens.next_int("the value of " + name);
    if (value <= 0) {
        tokens.fail("the value of " + name + " to be above 0");
    }
    return value;
}

individual read_individual(token_reader &tokens, int dim, std::unordered_set<int> &seen) {
    individual one;
    one.id = tokens.next_int("an identity");
    if (one.id < 0) {
        tokens.fail("an identity of 0 or above");
    }
    if (!seen.insert(one.id).second) {
        tokens.fail("an identity not listed before");
    }
    for (int i = 0; i < dim; ++i) {
        one.objectives.push_back(tokens.next_real("an objective value"));
    }
    return one;
}

} // namespace

exchange_names names_for_base(const std::string &base) {
    return {base + "sta", base + "cfg", base + "ini", base + "var", base + "sel", base + "arc"};
}

common_parameters read_common_parameters(const std::string &path) {
    bool opened = false;
    const std::string text = read_whole_file(path, opened);
    if (!opened) {
        throw exchange_error(path + ": cannot open the common parameter file");
    }
    token_reader tokens(path, text);
    common_parameters p;
    p.alpha = read_positive_parameter(tokens, "alpha");
    p.mu = read_positive_parameter(tokens, "mu");
    p.lambda = read_positive_parameter(tokens, "lambda");
    p.dim = read_positive_parameter(tokens, "dim");
    return p;
}

std::optional<std::vector<individual>> read_population(const std::string &path, int count,
                                                       int dim) {
    bool opened = false;
    const std::string text = read_whole_file(path, opened);
    token_reader tokens(path, text);
    if (!opened || tokens.empty() || tokens.first() == "0" || tokens.last() != "END") {
        return std::nullopt;
    }
    const long long expected = static_cast<long long>(dim + 1) * count;
    if (tokens.next_int("the number count") != expected) {
        tokens.fail("the number count " + std::to_string(expected) + " = (dim + 1) * " +
                    std::to_string(count));
    }
    std::vector<individual> population;
    std::unordered_set<int> seen(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        population.push_back(read_individual(tokens, dim, seen));
    }
    tokens.expect_word("END");
    tokens.expect_end();
    return population;
}

void write_identity_list(const std::string &path, const std::vector<int> &ids) {
    std::string text = std::to_string(ids.size()) + "\n";
    for (int id : ids) {
        text += std::to_string(id) + "\n";
    }
    text += "END";
    write_whole_file(path, text);
}

void write_consumed(const std::string &path) {
    write_whole_file(path, "0");
}

int read_state(const std::string &path) {
    bool opened = false;
    const std::string text = read_whole_file(path, opened);
    return leading_int(text).value_or(-1);
}

void write_state(const std::string &path, int state) {
    write_whole_file(path, std::to_string(state));
}

} // namespace selector
