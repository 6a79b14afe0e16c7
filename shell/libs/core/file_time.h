#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// "2024-01-02T03:04:05Z" from a FileTime's decimal text (100-ns ticks since 1601-01-01 UTC); none when it is not a
// number in range.
std::optional<std::string> isoFromFileTime(std::string_view ticks);

} // namespace quillmere
