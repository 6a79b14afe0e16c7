#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The MIME type served for an embedded file, by extension.
std::string mimeTypeFor(std::string_view fileName);

} // namespace quillmere
