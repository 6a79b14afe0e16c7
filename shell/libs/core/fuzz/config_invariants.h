#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// Parses the text as a configuration file and checks what must hold for any input: a rejection names a line
// and column of the text, and an accepted file is a JSON object whose members (read by a plain JSON reader)
// are exactly the record's fields. Returns what is wrong, or none.
std::optional<std::string> configInvariantBroken(std::string_view text);

} // namespace quillmere
