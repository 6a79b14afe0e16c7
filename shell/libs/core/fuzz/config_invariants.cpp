/*
 * Checks the configuration parser against a second, plain reading of the same text.
 * configInvariantBroken runs parseConfig first: a rejection goes to positionBroken, which tests
 * the place its message names, and an accepted record goes to recordBroken, which parses the text
 * again with the JSON library and compares the members. None means that everything held; otherwise
 * the text describes the first mismatch found.
 */
#include "config_invariants.h"

#include "core/config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <utility>

namespace quillmere {

namespace {

using nlohmann::json;

// The JSON library's messages name the place first ("parse error at line L, column C: ..."), and may quote the
// text after it; the loader's own messages end with " at line L, column C" and may quote member names before it.
// L must be a line of the text, and C ≥ 1 (the library gives column 0 just after it read a line end).
std::optional<std::string> positionBroken(std::string_view text, const std::string &error)
{
    const std::string_view libraryTag = "parse error", lineMarker = " at line ";
    // The tag is tested first, so substr never starts past the end of a shorter message.
    const bool fromLibrary = error.starts_with(libraryTag) && error.substr(libraryTag.size()).starts_with(lineMarker);
    // In the loader's own messages the last marker counts, because a quoted member name may itself
    // contain " at line ".
    const std::size_t at = fromLibrary ? libraryTag.size() : error.rfind(lineMarker);
    if (at == std::string::npos) return "no line in the message";
    const char *p = error.data() + at + lineMarker.size();
    const char *end = error.data() + error.size();
    std::size_t line = 0, column = 0;
    const auto [afterLine, lineError] = std::from_chars(p, end, line);
    const std::string_view columnMarker = ", column ";
    if (lineError != std::errc() || !std::string_view(afterLine, end - afterLine).starts_with(columnMarker))
        return "no column in the message";
    const auto [afterColumn, columnError] = std::from_chars(afterLine + columnMarker.size(), end, column);
    if (columnError != std::errc()) return "no column number in the message";
    if (!fromLibrary && afterColumn != end) return "the place is not at the end of the message";
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (line < 1 || line > lines || column < (fromLibrary ? 0u : 1u)) return "the line or column lies outside the text";
    return std::nullopt;
}

// The JSON integer is the field's value (compared without conversion, whatever the two types).
template <typename T>
bool sameInteger(const json &value, T field)
{
    // A plain cast could hide a mismatch: -1 and 65535 in a 16-bit field are unequal here. A
    // number written with a fraction or exponent is held as floating point and fails both tests.
    if (value.is_number_unsigned()) return std::cmp_equal(value.get<std::uint64_t>(), field);
    return value.is_number_integer() && std::cmp_equal(value.get<std::int64_t>(), field);
}

// Returns the first difference in a fixed order of members. A wrong type in a string, integer or
// boolean member counts as a difference, whereas one in drive_list or hot_keys throws from get or
// at and is left to the caller.
std::optional<std::string> recordBroken(std::string_view text, const Config &config)
{
    json file;
    try {
        file = json::parse(text);
    } catch (const json::exception &e) {
        return std::string("accepted, but a JSON reader refuses it: ") + e.what();
    }
    if (!file.is_object()) return "accepted, but not a JSON object";
    // contains comes first because operator[] on a non-const object would insert a missing member
    // as null.
    const auto string = [&](const char *name, const std::string &field) {
        return file.contains(name) && file[name].is_string() && file[name].get<std::string>() == field;
    };
    if (!string("server_name", config.server_name) || !string("username", config.username) ||
        !string("password", config.password))
        return "a string member differs from the record";
    if (!file.contains("last_password_change") || !file.contains("port_https") || !file.contains("port_http") ||
        !file.contains("max_batch") || !sameInteger(file["last_password_change"], config.last_password_change) ||
        !sameInteger(file["port_https"], config.port_https) || !sameInteger(file["port_http"], config.port_http) ||
        !sameInteger(file["max_batch"], config.max_batch))
        return "an integer member differs from the record";
    if (!file.contains("open_link_after_boot") || file["open_link_after_boot"] != json(config.open_link_after_boot))
        return "open_link_after_boot differs from the record";

    std::optional<std::vector<std::string>> drives;
    // An absent drive_list stands for the default record's drives, C: and D:, while null stands
    // for none.
    if (!file.contains("drive_list"))
        drives = Config{}.drive_list;
    else if (!file["drive_list"].is_null())
        drives = file["drive_list"].get<std::vector<std::string>>();
    if (drives != config.drive_list) return "drive_list differs from the record";

    std::optional<std::vector<HotKeyItem>> hotKeys;
    if (file.contains("hot_keys") && !file["hot_keys"].is_null()) {
        // An empty array must give a present but empty list, which compares unequal to none;
        // absent and null both stay none.
        hotKeys.emplace();
        for (const json &item : file["hot_keys"])
            hotKeys->push_back({item.at("name").get<std::string>(), item.at("hot_key").get<std::string>(),
                                item.at("param").get<std::string>()});
    }
    if (hotKeys != config.hot_keys) return "hot_keys differs from the record";
    return std::nullopt;
}

} // namespace

std::optional<std::string> configInvariantBroken(std::string_view text)
{
    const ConfigParseResult result = parseConfig(text);
    if (const auto *error = std::get_if<std::string>(&result)) {
        // The library's own exception texts begin with a bracketed tag, which the parser's message
        // must not carry.
        if (error->starts_with("[json.exception")) return "the library's tag is in the message";
        if (auto broken = positionBroken(text, *error)) return *broken + ": " + *error;
        return std::nullopt;
    }
    // A throw here means that parseConfig accepted a member of the wrong type, so it becomes a
    // finding instead of leaving the function.
    try {
        return recordBroken(text, std::get<Config>(result));
    } catch (const nlohmann::json::exception &e) {
        return std::string("accepted, but a member has the wrong JSON type: ") + e.what();
    }
}

} // namespace quillmere
