#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmere {

// A file name in a folder that `exists` does not know yet: the suggested name (reduced to a plain file name),
// else "name (1).ext", "name (2).ext", ...
std::string uniqueFileName(std::string_view suggested, const std::function<bool(const std::string &)> &exists);

} // namespace quillmere
