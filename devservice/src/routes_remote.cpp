// Remote servers and mounts.
#include "http_reply.h"
#include "service.h"

namespace qm {

namespace {

// Serves both login and removal. Logging in needs an address and a user name, while removal needs
// just the name, so need_account switches that check on. A single bad entry throws, and the
// request is rejected before any server is contacted or removed.
std::vector<RemoteLogin> parse_remote_entries(const json &body, bool need_account)
{
    require_object(body);
    if (!body.contains("remote_servers") || !body["remote_servers"].is_array())
        throw BadRequest("field \"remote_servers\" must be an array");
    std::vector<RemoteLogin> entries;
    for (const auto &item : body["remote_servers"]) {
        require_object(item, "a remote server");
        RemoteLogin e;
        e.name = get_string(item, "name");
        if (e.name.empty()) throw BadRequest("a remote server needs a name");
        e.base_url = get_string(item, "base_url", "");
        e.protocol = static_cast<int>(get_int(item, "protocol", 1, 3, 3));
        e.username = get_string(item, "username", "");
        e.password = get_string(item, "password", "");
        if (need_account && (e.base_url.empty() || e.username.empty()))
            throw BadRequest("remote server \"" + e.name + "\" needs base_url and username");
        entries.push_back(std::move(e));
    }
    return entries;
}

// Shared by mount and unmount; each name is paired with its monitor flag, false when left out.
// Unmounting ignores the flag.
std::vector<std::pair<std::string, bool>> parse_mount_names(const json &body)
{
    require_object(body);
    if (!body.contains("server_names") || !body["server_names"].is_array())
        throw BadRequest("field \"server_names\" must be an array");
    std::vector<std::pair<std::string, bool>> names;
    for (const auto &item : body["server_names"]) {
        require_object(item, "a server name entry");
        names.emplace_back(get_string(item, "name"), get_bool(item, "monitor", false));
    }
    if (body.contains("call_back") && !body["call_back"].is_null()) {
        // The call-back is checked for its form alone; its values are not kept.
        const json &cb = require_object(body["call_back"], "field \"call_back\"");
        get_string(cb, "base_url", "");
        get_int(cb, "protocol", 1, 3, 3);
    }
    return names;
}

} // namespace

void Service::add_remote_routes()
{
    // Handlers capture this lambda by copy, because the local is gone when requests arrive. It
    // must run after a change to remotes_, since it writes the state as it is at that moment.
    auto save = [this] { store_.save("remotes", remotes_.to_state()); };

    endpoint("GET", "login_remote", Access::Token,
             [this](const httplib::Request &, httplib::Response &res) { send_json(res, remotes_.tokens_reply()); });

    endpoint("POST", "login_remote", Access::Token, [this, save](const httplib::Request &req, httplib::Response &res) {
        // When a remote refuses, login throws and save is skipped, so the stored list stays as it
        // was; endpoint() turns the failure into a 502.
        remotes_.login(parse_remote_entries(parse_body(req.body), true));
        save();
        send_json(res, remotes_.tokens_reply());
    });

    endpoint("DELETE", "login_remote", Access::Token,
             [this, save](const httplib::Request &req, httplib::Response &res) {
                 std::vector<std::string> names;
                 // Only the names are used here; an address or account sent along has no effect.
                 for (const auto &e : parse_remote_entries(parse_body(req.body), false)) names.push_back(e.name);
                 remotes_.remove(names);
                 save();
                 send_json(res, remotes_.tokens_reply());
             });

    endpoint("GET", "mount", Access::Token,
             [this](const httplib::Request &, httplib::Response &res) { send_json(res, remotes_.mounts_reply()); });

    endpoint("POST", "mount", Access::Token, [this, save](const httplib::Request &req, httplib::Response &res) {
        // An unknown name throws before save, and the client gets a 400.
        remotes_.mount(parse_mount_names(parse_body(req.body)));
        save();
        send_json(res, remotes_.mounts_reply());
    });

    endpoint("POST", "unmount", Access::Token, [this, save](const httplib::Request &req, httplib::Response &res) {
        std::vector<std::string> names;
        for (const auto &[name, monitor] : parse_mount_names(parse_body(req.body))) names.push_back(name);
        remotes_.unmount(names);
        save();
        // The reply is built after the removal, so it shows the mounts that are left.
        send_json(res, remotes_.mounts_reply());
    });
}

} // namespace qm
