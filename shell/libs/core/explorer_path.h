#pragma once

#include <string>
#include <variant>

namespace quillmere {

struct ExplorerPathError {
    std::string message;
};

// The folder shown by the system file browser, or why it cannot be had.
using ExplorerPathResult = std::variant<std::string, ExplorerPathError>;

class ExplorerPathExtractor {
public:
    static ExplorerPathResult currentFolder();
};

} // namespace quillmere
