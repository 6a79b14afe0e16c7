#include "config_file.h"

#include "core/config.h"

#include "state_store.h"

namespace qm {

namespace {

using nlohmann::json;

// The file's record when it is valid, none when there is no file, ConfigFileError otherwise; `text` gets the
// file's bytes.
std::optional<quillmere::Config> read_record(const std::filesystem::path &path, std::string &text)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string error;
    auto bytes = quillmere::readWholeFile(path, error);
    if (!bytes) throw ConfigFileError(path.string() + ": " + error);
    auto parsed = quillmere::parseConfig(*bytes);
    if (auto *problem = std::get_if<std::string>(&parsed)) throw ConfigFileError(path.string() + ": " + *problem);
    text = std::move(*bytes);
    return std::get<quillmere::Config>(std::move(parsed));
}

} // namespace

std::optional<json> ConfigFile::read() const
{
    std::string text;
    auto record = read_record(path_, text);
    if (!record) return std::nullopt;
    // The client ignores hide_console_on_startup; the service keeps it in the same object. parseConfig accepted
    // the text, so it is one JSON object without repeated members.
    json whole = json::parse(text);
    json hot_keys = json::array();
    for (const auto &item : record->hot_keys.value_or(std::vector<quillmere::HotKeyItem>{}))
        hot_keys.push_back({{"name", item.name}, {"hot_key", item.hot_key}, {"param", item.param}});
    auto hide = whole.find("hide_console_on_startup");
    return json{{"server_name", record->server_name},
                {"port_https", record->port_https},
                {"port_http", record->port_http},
                {"drive_list", record->drive_list.value_or(std::vector<std::string>{})},
                {"open_link_after_boot", record->open_link_after_boot},
                {"hide_console_on_startup", hide != whole.end() && hide->is_boolean() && hide->get<bool>()},
                {"max_batch", record->max_batch},
                {"hot_keys", std::move(hot_keys)}};
}

void ConfigFile::write(const json &config) const
{
    quillmere::Config record;
    try {
        std::string text;
        if (auto existing = read_record(path_, text)) record = std::move(*existing);
    } catch (const ConfigFileError &) {
        // An invalid file is replaced as a whole; its account members are not trusted.
    }
    record.server_name = config.at("server_name").get<std::string>();
    record.port_https = config.at("port_https").get<std::uint16_t>();
    record.port_http = config.at("port_http").get<std::uint16_t>();
    record.drive_list = config.at("drive_list").get<std::vector<std::string>>();
    record.open_link_after_boot = config.at("open_link_after_boot").get<bool>();
    record.max_batch = config.at("max_batch").get<std::uint64_t>();
    std::vector<quillmere::HotKeyItem> hot_keys;
    for (const auto &item : config.at("hot_keys"))
        hot_keys.push_back({item.at("name").get<std::string>(), item.at("hot_key").get<std::string>(),
                            item.at("param").get<std::string>()});
    record.hot_keys = std::move(hot_keys);
    nlohmann::ordered_json out = quillmere::configToJson(record);
    out["hide_console_on_startup"] = config.at("hide_console_on_startup").get<bool>();
    write_file_atomically(path_, out.dump(2) + "\n");
}

} // namespace qm
