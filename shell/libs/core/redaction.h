#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The text with the value of every "Authorization" query parameter (any case, "=" written plainly or as %3D)
// replaced by "[redacted]". The download address carries the access token that way, and the web engine repeats
// addresses in its messages; the shell passes every text that may hold an address through this before printing.
std::string redactAccessTokens(std::string_view text);

} // namespace quillmere
