#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// C0 controls, DEL and C1 controls (U+0080..U+009F) removed; every other byte kept.
std::string stripControlCharacters(std::string_view text);

} // namespace quillmere
