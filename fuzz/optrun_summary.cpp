// summary.json as a reader of finished runs takes it: parsed without
// exceptions, then each field looked up by name and kind, none trusted.
#include "fuzz/fuzz_support.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace {

using nlohmann::json;

// A field of the given kind, or nothing when it is missing or of another kind.
const json *field(const json &object, const char *name, json::value_t kind) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(name);
    if (it == object.end()) {
        return nullptr;
    }
    bool number = kind == json::value_t::number_float;
    if (number ? !it->is_number() : it->type() != kind) {
        return nullptr;
    }
    return &*it;
}

std::optional<double> number_at(const json &object, const char *name) {
    const json *v = field(object, name, json::value_t::number_float);
    return v ? std::optional<double>(v->get<double>()) : std::nullopt;
}

std::optional<std::string> text_at(const json &object, const char *name) {
    const json *v = field(object, name, json::value_t::string);
    return v ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    json summary = json::parse(data, data + size, nullptr, false);
    if (summary.is_discarded() || !summary.is_object()) {
        return 0;
    }
    text_at(summary, "status");
    text_at(summary, "ended_by");
    number_at(summary, "generations");
    number_at(summary, "elapsed_seconds");
    number_at(summary, "front_found_generation");
    if (const json *failure = field(summary, "failure", json::value_t::object)) {
        text_at(*failure, "program");
        text_at(*failure, "what");
    }
    if (const json *settings = field(summary, "settings", json::value_t::object)) {
        for (const char *name : {"seed", "alpha", "mu", "lambda", "length", "dim", "maxgen"}) {
            number_at(*settings, name);
        }
        text_at(*settings, "selector");
    }
    if (const json *front = field(summary, "front", json::value_t::object)) {
        number_at(*front, "pareto_optimal_found");
        number_at(*front, "coverage");
        if (const json *hv = field(*front, "hypervolume", json::value_t::object)) {
            number_at(*hv, "fraction");
        }
    }
    // What was read must write back as it came.
    json again = json::parse(summary.dump(), nullptr, false);
    fuzz_support::require(!again.is_discarded() && again == summary, "the summary round-trips");
    return 0;
}
