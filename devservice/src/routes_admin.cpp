// Configuration, password, relaunch, content rules and re-indexing.
#include <chrono>
#include <iostream>
#include <thread>

#include "file_access.h"
#include "http_reply.h"
#include "service.h"

namespace qm {

namespace {

// Whole seconds since the epoch by the system clock; the cast drops the fraction, so 12.9 s
// becomes 12.
std::int64_t unix_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Checks an update_config body and returns the configuration it describes.
json checked_config(const json &body)
{
    // Only the keys written here reach the result, so other keys in the body, such as
    // current_password, do not end up in the saved configuration.
    json config = {{"server_name", get_string(body, "server_name")},
                   {"port_https", get_int(body, "port_https", 1, 65535)},
                   {"port_http", get_int(body, "port_http", 1, 65535)},
                   {"drive_list", get_string_array(body, "drive_list", true)},
                   {"open_link_after_boot", get_bool(body, "open_link_after_boot")},
                   {"hide_console_on_startup", get_bool(body, "hide_console_on_startup", false)},
                   {"max_batch", get_int(body, "max_batch", 1, 10000)},
                   {"hot_keys", json::array()}};
    // size() counts bytes, not letters: a name in two-byte UTF-8 letters reaches the limit at 100
    // of them. Exactly 200 bytes still pass.
    if (config["server_name"].get<std::string>().size() > 200) throw BadRequest("field \"server_name\" is too long");
    // Hot keys are optional: a missing or null field leaves the empty array from above. Entries
    // are rebuilt from their three text fields, so extra keys in an entry are dropped.
    if (body.contains("hot_keys") && !body["hot_keys"].is_null()) {
        if (!body["hot_keys"].is_array()) throw BadRequest("field \"hot_keys\" must be an array");
        for (const auto &item : body["hot_keys"]) {
            require_object(item, "a hot key");
            config["hot_keys"].push_back({{"name", get_string(item, "name")},
                                          {"hot_key", get_string(item, "hot_key")},
                                          {"param", get_string(item, "param")}});
        }
    }
    return config;
}

} // namespace

// Reads the stored state into locals, replaces what cannot be used with defaults, and takes
// state_mutex_ just for the final assignments. The constructor calls it before the server exists;
// the relaunch thread calls it while handlers are running, which is why the lock is needed.
void Service::load_state()
{
    // These defaults also define which keys a stored configuration may set. With options_.port 0
    // the real port is not known yet, so port_http falls back to 80; with 8080 it is 8080.
    json defaults = {{"server_name", options_.server_name},
                     {"port_https", 443},
                     {"port_http", options_.port == 0 ? 80 : options_.port},
                     {"drive_list", json::array()},
                     {"open_link_after_boot", false},
                     {"hide_console_on_startup", false},
                     {"max_batch", 1000},
                     {"hot_keys", json::array()}};
    // roots_ must be filled before this runs, or the default drive list would be empty.
    for (const auto &root : roots_) defaults["drive_list"].push_back(root.string());
    json stored = json::object();
    if (!config_file_) {
        stored = store_.load("config", json::object());
    } else {
        // The file is read again at every get_config; here it is only made to exist, so that a client started
        // beside it finds a complete configuration.
        try {
            if (auto from_file = config_file_->read())
                stored = *from_file;
            else
                config_file_->write(defaults);
        } catch (const std::exception &e) {
            std::cerr << "the configuration file is not usable (" << e.what()
                      << "); get_config fails until update_config replaces it" << std::endl;
        }
    }
    // Stored values are laid over the defaults key by key. A stored {"max_batch": 50, "x": 1}
    // changes max_batch, drops x and leaves the other defaults standing; a stored value that is
    // not an object changes nothing.
    if (stored.is_object())
        for (auto &[key, value] : stored.items())
            if (defaults.contains(key)) defaults[key] = value;
    json groups = store_.load("launcher_groups", json{{"groups", json::array()}});
    json rules = store_.load("rules", json{{"rules", json::array()}, {"ext_handler_map", json::array()}});
    try {
        // The parsed rules are thrown away; this is a check. start_content_reindex parses the same
        // JSON again, possibly on a detached thread where an uncaught exception would end the
        // process, so bad rules have to be replaced here.
        ContentRules::parse(rules);
    } catch (const BadRequest &e) {
        std::cerr << "ignoring the stored content rules: " << e.what() << std::endl;
        rules = {{"rules", json::array()}, {"ext_handler_map", json::array()}};
    }
    remotes_.restore(store_.load("remotes", json::array()));
    // Taken after the loading above, so handlers wait for three assignments and not for file
    // access.
    std::lock_guard lock(state_mutex_);
    config_ = defaults;
    // The launcher_groups handler reads the "groups" key without checking for it, so a stored
    // value that lacks it is replaced by an empty list.
    launcher_groups_ = groups.is_object() && groups.contains("groups") ? groups : json{{"groups", json::array()}};
    rules_ = rules;
}

// With a configuration file, the file is read at each call, so edits made to it from outside show
// up at once. config_ answers when there is no file option or read() returns nothing. An exception
// from read() passes to the caller.
json Service::config_reply() const
{
    std::lock_guard lock(state_mutex_);
    if (config_file_) {
        if (auto from_file = config_file_->read()) return *from_file;
    }
    return config_;
}

// Builds the name index without the lock, then swaps the shared pointer, so searches holding the
// old index finish on it. The flag concerns the content step alone: the walk over the roots runs
// on the calling thread either way.
void Service::rebuild_index(bool wait)
{
    auto fresh = std::make_shared<const FileIndex>(options_.synthetic ? FileIndex::synthetic(*options_.synthetic)
                                                                      : FileIndex::walk(roots_));
    {
        std::lock_guard lock(state_mutex_);
        index_ = fresh;
    }
    start_content_reindex(wait);
}

// Starts a content run under a new generation number, which makes earlier runs outdated. If run 4
// is still reading when write_rules starts run 5, the next progress call of run 4 sees 4 != 5 and
// returns false, and its result is not published.
void Service::start_content_reindex(bool wait)
{
    std::uint64_t generation = ++reindex_generation_;
    json rules_json;
    {
        std::lock_guard lock(state_mutex_);
        // The run works on a copy because rules_ may be replaced while it is still reading files.
        rules_json = rules_;
        progress_ = {true, unix_seconds(), 0, 0, "Reading file contents"};
    }
    // index() locks state_mutex_ itself, so this call has to stay outside the block above.
    auto files = index();
    // The file index and the rules are captured by value and outlive this call. The service is
    // captured as a plain pointer, so it must exist until a detached run has ended.
    auto run = [this, generation, files, rules_json] {
        ContentRules rules = ContentRules::parse(rules_json);
        // Links are followed only where they stay inside the roots, as for downloads.
        auto readable = [this](const std::string &path) { return confine_to_roots(path, roots_).status == 200; };
        auto built = ContentIndex::build(files, rules, readable, [&](std::size_t current, std::size_t total) {
            std::lock_guard lock(state_mutex_);
            if (generation != reindex_generation_) return false; // a newer run took over
            progress_.current_file_count = current;
            progress_.total_file_count = total;
            return true;
        });
        // The generation is compared again under the lock, because a newer run may have started
        // after the last progress call. An outdated run leaves progress_ alone too, since it then
        // describes the newer run.
        std::lock_guard lock(state_mutex_);
        if (!built || generation != reindex_generation_) return;
        content_ = built;
        progress_.is_running = false;
        progress_.message = "Indexed the contents of " + std::to_string(built->size()) + " files";
    };
    // The constructor waits, so file contents are searchable before the server listens; the
    // handlers do not, so their replies are not held up.
    if (wait)
        run();
    else
        std::thread(run).detach();
}

void Service::add_admin_routes()
{
    endpoint("POST", "change_password", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        std::string old_password = get_string(body, "old_password"), new_password = get_string(body, "new_password");
        if (new_password.empty() || new_password.size() > 256)
            throw BadRequest("the new password must have 1 to 256 characters");
        // One lock covers the check and the change, so two requests cannot both succeed with the
        // same old password. The hash is saved before it replaces the one in memory: if saving
        // throws, the old password stays in force.
        std::lock_guard lock(state_mutex_);
        if (!password_->verify(old_password)) return send_error(res, 403, "the old password is wrong");
        auto hash = PasswordHash::create(new_password);
        store_.save("account", hash.to_json());
        *password_ = hash;
        send_json(res, {{"message", "password changed"}});
    });

    endpoint("GET", "relaunch", Access::Token, [this](const httplib::Request &, httplib::Response &res) {
        // Answer first, then reload the state folder and walk the roots again, as a restart would.
        send_json(res, {{"message", "relaunching"}});
        std::thread([this] {
            // httplib writes the reply after the handler has returned, so this pause gives it time
            // to go out.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::cout << "relaunch: reloading state and re-indexing" << std::endl;
            // State comes first, because the content run started by rebuild_index copies the rules
            // loaded here.
            load_state();
            rebuild_index(false);
        }).detach();
    });

    // Counts the last finished index; during a re-index the number stays at the old value until
    // the new index is swapped in.
    endpoint("POST", "content_status", Access::Token, [this](const httplib::Request &, httplib::Response &res) {
        send_json(res, {{"searchable_files", content()->size()}});
    });

    endpoint("GET", "get_config", Access::Token, [this](const httplib::Request &, httplib::Response &res) {
        try {
            send_json(res, config_reply());
        } catch (const ConfigFileError &e) {
            send_error(res, 500, std::string("the configuration file is not valid: ") + e.what());
        }
    });

    endpoint("POST", "update_config", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        std::string current = get_string(body, "current_password");
        // The fields are checked before the password, so a malformed body gets 400 even when the
        // password is wrong too.
        json config = checked_config(body);
        std::lock_guard lock(state_mutex_);
        if (!password_->verify(current)) return send_error(res, 403, "the current password is wrong");
        if (!config_file_) {
            store_.save("config", config);
        } else {
            try {
                config_file_->write(config);
            } catch (const std::exception &e) {
                return send_error(res, 500, std::string("the configuration could not be written: ") + e.what());
            }
        }
        // Reached only after the save or write went through, so a failure there leaves the old
        // configuration in memory.
        config_ = config;
        send_json(res, {{"message", "configuration updated"}});
    });

    endpoint("GET", "get_rules", Access::Token, [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(state_mutex_);
        send_json(res, rules_);
    });

    endpoint("POST", "write_rules", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        ContentRules::parse(body); // throws BadRequest for an invalid rule; nothing is kept then
        json rules = {{"rules", body.value("rules", json::array())},
                      {"ext_handler_map", body.value("ext_handler_map", json::array())}};
        // value() falls back to its default for a missing key, not for an explicit null, so
        // {"rules": null} arrives here as null and is stored as an empty array.
        if (rules["rules"].is_null()) rules["rules"] = json::array();
        if (rules["ext_handler_map"].is_null()) rules["ext_handler_map"] = json::array();
        {
            // The block ends the lock before start_content_reindex, which takes state_mutex_
            // again.
            std::lock_guard lock(state_mutex_);
            store_.save("rules", rules);
            rules_ = rules;
        }
        start_content_reindex(false);
        send_json(res, {{"message", "content rules saved; re-indexing"}});
    });

    endpoint("GET", "write_rules_progress", Access::Token, [this](const httplib::Request &, httplib::Response &res) {
        // The fields are read under one lock, so the counts and the message belong to the same
        // moment of the run.
        std::lock_guard lock(state_mutex_);
        send_json(res, {{"is_running", progress_.is_running},
                        {"start_time", progress_.start_time},
                        {"total_file_count", progress_.total_file_count},
                        {"current_file_count", progress_.current_file_count},
                        {"message", progress_.message}});
    });
}

} // namespace qm
