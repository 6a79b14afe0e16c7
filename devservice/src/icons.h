// Generated file icons: a PNG glyph per kind (folder, image, audio, ...).
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The icon of a path: by folder flag and extension, edge pixels square, PNG bytes.
std::string icon_png(bool folder, std::string_view ext, int edge);

std::string base64_encode(std::string_view bytes);

} // namespace qm
