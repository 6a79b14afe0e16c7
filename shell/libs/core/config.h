#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillmere {

// One global hotkey binding of the configuration file.
struct HotKeyItem {
    std::string name;    // the kind: "default_page", "current_path" or anything (reported on press)
    std::string hot_key; // the key combination text, e.g. "ctrl+shift+f"
    std::string param;   // an address on the loopback host whose path is the route to show

    bool operator==(const HotKeyItem &) const = default;
};

// The settings of a Quillmere installation, shared with the service. The shell acts only on hot_keys.
struct Config {
    std::string server_name = "server";
    std::string username = "root";
    std::string password;
    std::int64_t last_password_change = 0;
    std::uint16_t port_https = 443;
    std::uint16_t port_http = 80;
    std::optional<std::vector<std::string>> drive_list = std::vector<std::string>{"C:", "D:"};
    bool open_link_after_boot = true;
    std::uint64_t max_batch = 10;
    std::optional<std::vector<HotKeyItem>> hot_keys;

    bool operator==(const Config &) const = default;
};

// Either the parsed record or the text of what is wrong, with its line and column when it is in the text.
using ConfigParseResult = std::variant<Config, std::string>;

// Parses the bytes of a configuration file. Rejects the whole file on: bytes that are not UTF-8, anything but
// exactly one JSON object, a member given twice (in any object), a missing required member, a wrong JSON type,
// a fraction or exponent where an integer belongs, an integer out of its range, and malformed hot_keys entries.
ConfigParseResult parseConfig(std::string_view text);

// The record as a configuration file's object, members in the order the file documents; an optional member that
// is none is null. parseConfig reads it back to an equal record.
nlohmann::ordered_json configToJson(const Config &config);

// Where the loader looks; taken from the process by currentConfigSources().
struct ConfigSources {
    std::vector<std::string> arguments;                  // process arguments without the program name
    std::filesystem::path workingDirectory;              // empty: relative to the process's own
    std::optional<std::filesystem::path> executablePath; // none: the executable's path is not known
    // The installed configuration, tried after the working directory and the executable's folder: the user's,
    // then the system's. None: that place is not tried.
    std::optional<std::filesystem::path> userConfigFile;
    std::optional<std::filesystem::path> systemConfigFile;
};

// The system's installed configuration file.
inline constexpr const char *systemConfigPath = "/etc/quillmere/config.json";

// The user's installed configuration file: $XDG_CONFIG_HOME/quillmere/config.json, else
// $HOME/.config/quillmere/config.json. Arguments are the variables' values, null when unset. An empty or relative
// value does not count (the base directory rules ignore relative paths; a relative home would make the lookup
// depend on the working directory); none when neither gives a folder.
std::optional<std::filesystem::path> userConfigFile(const char *xdgConfigHome, const char *home);

ConfigSources currentConfigSources(int argc, const char *const *argv);

// The path named by --config PATH, --config-path PATH, --config=PATH or --config-path=PATH (first one wins).
std::optional<std::string> explicitConfigPath(const std::vector<std::string> &arguments);

// The name's extension is "app", ignoring case (".app" alone has no extension).
bool hasAppExtension(const std::filesystem::path &name);

// Finds, reads and parses config.json: the explicit path, else the first that exists of the working directory's,
// the executable folder's (or the one beside its application bundle), the user's and the system's installed file.
// Never fails: any problem yields the default record and one line on `out`.
Config loadConfig(const ConfigSources &sources, std::ostream &out);

// Reads a whole file; on failure returns none and puts the reason in `error`.
std::optional<std::string> readWholeFile(const std::filesystem::path &path, std::string &error);

// The process's one configuration: loaded on the first get(), at most once even when threads race, read-only
// afterwards.
class LazyConfig {
public:
    LazyConfig(ConfigSources sources, std::ostream &out);
    const Config &get();

private:
    ConfigSources sources_;
    std::ostream &out_;
    std::once_flag once_;
    Config config_;
};

} // namespace quillmere
