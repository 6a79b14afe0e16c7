#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The route named by a hotkey's param: from the first "/" after the first "localhost" to the end (query
// included); "/" when there is no "localhost" or no "/" after it.
std::string routeFromParam(std::string_view param);

// Standard Base64 with "=" padding.
std::string base64Encode(std::string_view bytes);

// The `params` text of "navigate-with-params" for a folder of the system file browser: every "/" turned into
// "\", put in the compact JSON object {"path": ...}, that text Base64-encoded.
std::string folderParams(std::string_view folder);

} // namespace quillmere
