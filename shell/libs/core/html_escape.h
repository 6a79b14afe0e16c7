#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The text with &, <, >, " and ' as character references: safe as element content and as an attribute value in
// either kind of quotes. Every other byte, UTF-8 included, is kept.
std::string htmlEscape(std::string_view text);

} // namespace quillmere
