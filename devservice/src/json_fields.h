// Typed, checked reads of request fields. Every failure is a BadRequest, answered with 400.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm {

using nlohmann::json;

struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a request body; an empty body counts as an empty object when allowed.
json parse_body(const std::string &body, bool empty_is_object = false);
const json &require_object(const json &value, const std::string &what = "request body");

std::string get_string(const json &obj, const std::string &key, std::optional<std::string> fallback = std::nullopt);
bool get_bool(const json &obj, const std::string &key, std::optional<bool> fallback = std::nullopt);
std::int64_t get_int(const json &obj, const std::string &key, std::int64_t min, std::int64_t max,
                     std::optional<std::int64_t> fallback = std::nullopt);
double get_number(const json &obj, const std::string &key, double min);
// A whole number sent as a JSON number or as a decimal text (FileTime values come either way).
std::uint64_t get_ticks(const json &obj, const std::string &key);
// An array of texts; null counts as empty when allow_null.
std::vector<std::string> get_string_array(const json &obj, const std::string &key, bool allow_null = false);

} // namespace qm
