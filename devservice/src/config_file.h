// The configuration record kept in a config.json of the desktop client's format, so that the service and the
// client of one installation share one file (--config-file).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace qm {

// The file exists but cannot be read or is not a valid configuration; what() names the problem.
struct ConfigFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ConfigFile {
public:
    explicit ConfigFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path &path() const { return path_; }

    // The record as get_config answers it (server_name, port_https, port_http, drive_list, open_link_after_boot,
    // hide_console_on_startup, max_batch, hot_keys; absent lists as empty ones). None when there is no file;
    // throws ConfigFileError when the client would refuse the file.
    std::optional<nlohmann::json> read() const;

    // Writes a record checked by update_config, atomically. The members the service does not edit (username,
    // password, last_password_change) keep the values of a valid file already there. Throws std::runtime_error
    // when the file cannot be written.
    void write(const nlohmann::json &config) const;

private:
    std::filesystem::path path_;
};

} // namespace qm
