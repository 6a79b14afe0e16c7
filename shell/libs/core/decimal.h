#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace quillmere {

// A decimal integer (no sign, no blanks); none when it is not one or does not fit.
template <typename Int>
std::optional<Int> parseDecimal(std::string_view text)
{
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-')
        return std::nullopt;
    return value;
}

} // namespace quillmere
