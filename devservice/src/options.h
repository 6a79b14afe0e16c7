// The command line of quillmere-devservice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct ServiceOptions {
    std::vector<std::filesystem::path> roots;
    std::string host = "127.0.0.1";
    int port = 9527;
    std::string server_name = "Quillmere Dev Server";
    std::string user = "root";
    std::optional<std::string> password;
    std::filesystem::path state_dir;
    // The configuration record in a desktop client's config.json instead of the state folder.
    std::optional<std::filesystem::path> config_file;
    std::optional<std::size_t> synthetic;
    bool test_mode = false;
    bool execute_actions = false;
};

struct CommandLine {
    ServiceOptions options;
    bool show_help = false;
};

// Throws std::invalid_argument with a message for the user on a bad command line.
CommandLine parse_command_line(int argc, char **argv);
std::string usage_text();

} // namespace qm
