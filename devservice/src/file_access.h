// Confining file access to the roots, content types, and running the desktop's own tools.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct Confined {
    int status = 200; // 200, or the refusal: 400 malformed, 403 outside the roots, 404 missing
    std::string error;
    std::filesystem::path path; // resolved, inside a root, when status is 200
};

// Normalises the requested path and resolves its links; anything that ends up outside every
// root is refused. A path that is outside lexically is refused without touching the disk.
Confined confine_to_roots(const std::string &requested, const std::vector<std::filesystem::path> &roots);

std::string content_type_for(std::string_view ext);

// Starts a program with arguments (no shell), optionally in a folder and with text on its
// standard input; false when it could not be started.
bool spawn_tool(const std::vector<std::string> &argv, const std::string &folder = "",
                const std::optional<std::string> &input = std::nullopt);
bool tool_available(const std::string &name);

} // namespace qm
