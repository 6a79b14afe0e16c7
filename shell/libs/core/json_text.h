#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// Members keep the order they are written in, so printed rows read name first.
using OrderedJson = nlohmann::ordered_json;

// One line of compact JSON. Text that is not UTF-8 still yields a line: bad bytes become U+FFFD instead of an
// exception.
std::string compactJson(const OrderedJson &value);

// The member's text; none when it is missing or not a string.
const std::string *textMember(const OrderedJson &object, const char *name);

// The text read as a JSON object; none when it is not valid JSON or not an object.
std::optional<OrderedJson> jsonObjectFrom(std::string_view text);

} // namespace quillmere
