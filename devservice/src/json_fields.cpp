/*
 * Parses request bodies and reads single fields out of them with checks on type and range. The
 * getters fetch a value through field() and report a bad one through wrong_type(); both throw
 * BadRequest naming the key, so a getter either returns a usable value or does not return. A
 * fallback stands in only for an absent key: a key that is present with the wrong type, null
 * included, still fails.
 */
#include "json_fields.h"

#include <cmath>

namespace qm {
namespace {

// Returns a reference into obj, so the result lives only as long as obj does. On a value that is
// not an object, find() gives end(), which reports the field as missing.
const json &field(const json &obj, const std::string &key)
{
    auto it = obj.find(key);
    if (it == obj.end()) throw BadRequest("missing field \"" + key + "\"");
    return *it;
}

[[noreturn]] void wrong_type(const std::string &key, const char *expected)
{
    throw BadRequest("field \"" + key + "\" must be " + expected);
}

} // namespace

json parse_body(const std::string &body, bool empty_is_object)
{
    if (body.empty() && empty_is_object) return json::object();
    // With exceptions switched off, a syntax error yields a discarded value instead of a
    // json::parse_error, which would not be a BadRequest.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) throw BadRequest("request body is not valid JSON");
    return parsed;
}

const json &require_object(const json &value, const std::string &what)
{
    if (!value.is_object()) throw BadRequest(what + " must be a JSON object");
    return value;
}

std::string get_string(const json &obj, const std::string &key, std::optional<std::string> fallback)
{
    if (fallback && !obj.contains(key)) return *fallback;
    const json &v = field(obj, key);
    if (!v.is_string()) wrong_type(key, "a text");
    return v.get<std::string>();
}

bool get_bool(const json &obj, const std::string &key, std::optional<bool> fallback)
{
    if (fallback && !obj.contains(key)) return *fallback;
    const json &v = field(obj, key);
    if (!v.is_boolean()) wrong_type(key, "true or false");
    return v.get<bool>();
}

std::int64_t get_int(const json &obj, const std::string &key, std::int64_t min, std::int64_t max,
                     std::optional<std::int64_t> fallback)
{
    if (fallback && !obj.contains(key)) return *fallback;
    const json &v = field(obj, key);
    std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    // A number written as 5.0 is stored as a float and is refused here.
    if (!v.is_number_integer()) wrong_type(key, range.c_str());
    // Checked before the signed read below, where a value above the int64 range would wrap:
    // 18446744073709551615 would turn into -1.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
        wrong_type(key, range.c_str());
    auto n = v.get<std::int64_t>();
    if (n < min || n > max) wrong_type(key, range.c_str());
    return n;
}

double get_number(const json &obj, const std::string &key, double min)
{
    const json &v = field(obj, key);
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < min)
        wrong_type(key, ("a number of at least " + std::to_string(static_cast<long long>(min))).c_str());
    return v.get<double>();
}

std::uint64_t get_ticks(const json &obj, const std::string &key)
{
    const json &v = field(obj, key);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return v.get<std::uint64_t>();
    // The upper bound keeps the cast inside uint64, which ends near 1.845e19. A fraction is cut
    // off, so 12.9 becomes 12.
    if (v.is_number_float() && v.get<double>() >= 0 && v.get<double>() < 1.8e19)
        return static_cast<std::uint64_t>(v.get<double>());
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        // Any 19 digits fit in uint64, so stoull cannot overflow, and the digit check shuts out
        // the signs and leading spaces stoull would accept.
        if (!s.empty() && s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos)
            return std::stoull(s);
    }
    wrong_type(key, "a non-negative time in 100-nanosecond ticks");
}

std::vector<std::string> get_string_array(const json &obj, const std::string &key, bool allow_null)
{
    const json &v = field(obj, key);
    if (v.is_null() && allow_null) return {};
    if (!v.is_array()) wrong_type(key, "an array of texts");
    std::vector<std::string> out;
    for (const auto &item : v) {
        // One item of another type rejects the whole array.
        if (!item.is_string()) wrong_type(key, "an array of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

} // namespace qm
