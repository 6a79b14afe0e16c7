#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmere {

// The embedded file that answers a path of the shell's origin: the file itself when one has that name, otherwise
// the start page, so that the interface's path-based routes survive a reload.
std::string interfaceFileFor(std::string_view urlPath, const std::function<bool(std::string_view)> &isEmbedded);

} // namespace quillmere
