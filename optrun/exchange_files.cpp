#include "optrun/exchange_files.h"

#include <fstream>
#include <sstream>

namespace optrun {

int read_state(const std::string &path) {
    std::ifstream in(path);
    int state = -1;
    if (!(in >> state))
        return -1;
    return state;
}

std::optional<std::string> read_text(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::vector<int>> parse_id_list(const std::string &text) {
    std::istringstream in(text);
    int count = 0;
    if (!(in >> count) || count <= 0)
        return std::nullopt;
    std::vector<int> ids(static_cast<std::size_t>(count));
    for (int &id : ids)
        if (!(in >> id))
            return std::nullopt;
    std::string end;
    if (!(in >> end) || end != "END")
        return std::nullopt;
    return ids;
}

std::optional<std::vector<population_member>> parse_population(const std::string &text, int dim) {
    std::istringstream in(text);
    long numbers = 0;
    if (!(in >> numbers) || numbers <= 0 || numbers % (dim + 1) != 0)
        return std::nullopt;
    std::vector<population_member> members(static_cast<std::size_t>(numbers / (dim + 1)));
    for (auto &member : members) {
        member.objectives.resize(static_cast<std::size_t>(dim));
        if (!(in >> member.id))
            return std::nullopt;
        for (double &value : member.objectives)
            if (!(in >> value))
                return std::nullopt;
    }
    std::string end;
    if (!(in >> end) || end != "END")
        return std::nullopt;
    return members;
}

} // namespace optrun
