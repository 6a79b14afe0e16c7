#pragma once

#include <string_view>

// Files compiled into the executable (engine/CMakeLists.txt).
namespace quillmere::resource {
extern const std::string_view pageHookScript;  // page_hook.js
extern const std::string_view carryOverScript; // carry_over.js
extern const std::string_view applicationIcon; // the application's icon, PNG
} // namespace quillmere::resource
