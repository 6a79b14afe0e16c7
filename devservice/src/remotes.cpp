#include "remotes.h"

#include <algorithm>
#include <future>
#include <regex>

namespace qm {
namespace {

// The client takes only scheme, host and port, so the path of the base address comes back in
// prefix and callers must put it before each request path. Connecting is limited to 2 seconds
// whatever timeout is passed.
httplib::Client make_client(const std::string &base_url, int protocol, std::string &prefix, int timeout_seconds)
{
    auto [origin, path] = split_base_url(base_url, protocol);
    prefix = path;
    httplib::Client client(origin);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(timeout_seconds, 0);
    client.set_write_timeout(timeout_seconds, 0);
    return client;
}

std::string login_to(const RemoteLogin &entry)
{
    std::string prefix;
    auto client = make_client(entry.base_url, entry.protocol, prefix, 3);
    json body = {{"username", entry.username}, {"password", entry.password}};
    auto res = client.Post(prefix + "/api/login", body.dump(), "application/json");
    if (!res)
        throw RemoteFailure("remote server \"" + entry.name +
                            "\" cannot be reached: " + httplib::to_string(res.error()));
    if (res->status < 200 || res->status > 299)
        throw RemoteFailure("remote server \"" + entry.name + "\" refused the login (status " +
                            std::to_string(res->status) + ")");
    auto reply = json::parse(res->body, nullptr, false);
    // A reply that is not JSON parses to a discarded value, which is not an object, so it also
    // ends as a missing token.
    if (!reply.is_object() || !reply.contains("access_token") || !reply["access_token"].is_string())
        throw RemoteFailure("remote server \"" + entry.name + "\" gave no access token");
    return reply["access_token"].get<std::string>();
}

} // namespace

// Throws BadRequest when the address does not fit the form, which login uses as a check before it
// contacts anyone.
std::pair<std::string, std::string> split_base_url(const std::string &base_url, int protocol)
{
    // The groups are scheme, host or bracketed IPv6 address, port and path. An address with a
    // query or fragment does not match.
    static const std::regex form(R"(^(?:(https?)://)?([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?(/[^?#]*)?$)");
    std::smatch m;
    if (!std::regex_match(base_url, m, form)) throw BadRequest("\"" + base_url + "\" is not a base address");
    // A scheme written in the address wins over protocol. Without one, protocol 1 means http and
    // any other value https.
    std::string scheme = m[1].matched ? m[1].str() : (protocol == 1 ? "http" : "https");
    std::string origin = scheme + "://" + m[2].str() + (m[3].matched ? ":" + m[3].str() : "");
    // Trailing slashes are removed next, so that adding "/api/login" does not double the slash; a
    // path of "/" becomes empty.
    std::string path = m[4].matched ? m[4].str() : "";
    while (!path.empty() && path.back() == '/') path.pop_back();
    return {origin, path};
}

void RemoteServers::restore(const json &saved)
{
    std::lock_guard lock(mutex_);
    std::vector<RemoteServer> previous = std::move(servers_);
    // A moved-from vector has no guaranteed content, so it is cleared before refilling. Saved data
    // that is not an array leaves the list empty.
    servers_.clear();
    if (!saved.is_array()) return;
    for (const auto &s : saved) {
        // The null default makes a missing field fail the same string test as one of the wrong
        // type; such an entry is skipped and the rest are still read.
        if (!s.is_object() || !s.value("name", json()).is_string() || !s.value("base_url", json()).is_string())
            continue;
        RemoteServer r;
        r.name = s["name"];
        r.base_url = s["base_url"];
        r.protocol = s.value("protocol", 3);
        r.mounted = s.value("mounted", false);
        r.monitor = s.value("monitor", false);
        // Saved state carries no tokens, so a login survives a restore only through the old list.
        // The address must match too, or a token would go to a server that did not issue it.
        for (const auto &p : previous)
            if (p.name == r.name && p.base_url == r.base_url) r.token = p.token;
        servers_.push_back(r);
    }
}

// Tokens are left out, so servers restored into a fresh list need a new login.
json RemoteServers::to_state() const
{
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto &r : servers_)
        out.push_back({{"name", r.name},
                       {"base_url", r.base_url},
                       {"protocol", r.protocol},
                       {"mounted", r.mounted},
                       {"monitor", r.monitor}});
    return out;
}

void RemoteServers::login(const std::vector<RemoteLogin> &entries)
{
    for (const auto &e : entries) {
        if (e.name == "local") throw BadRequest("the server name \"local\" is reserved");
        split_base_url(e.base_url, e.protocol);
    }
    // Log in to all of them at once; keep the results only when every one succeeded.
    std::vector<std::future<std::string>> logins;
    logins.reserve(entries.size());
    for (const auto &e : entries) logins.push_back(std::async(std::launch::async, login_to, e));
    std::vector<std::string> tokens;
    tokens.reserve(logins.size());
    for (auto &l : logins) tokens.push_back(l.get());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        auto it =
            std::find_if(servers_.begin(), servers_.end(), [&](const RemoteServer &r) { return r.name == e.name; });
        if (it == servers_.end()) {
            RemoteServer added;
            added.name = e.name;
            it = servers_.insert(servers_.end(), added);
        }
        it->base_url = e.base_url;
        it->protocol = e.protocol;
        it->token = tokens[i];
    }
}

// Names that are not in the list are ignored.
void RemoteServers::remove(const std::vector<std::string> &names)
{
    std::lock_guard lock(mutex_);
    std::erase_if(servers_,
                  [&](const RemoteServer &r) { return std::find(names.begin(), names.end(), r.name) != names.end(); });
}

// Reports whether a token is held, not the token itself, and does not ask the remote if it still
// accepts it.
json RemoteServers::tokens_reply() const
{
    std::lock_guard lock(mutex_);
    json tokens = json::object();
    for (const auto &r : servers_)
        tokens[r.name] = {{"base_url", r.base_url}, {"protocol", r.protocol}, {"logged_in", !r.token.empty()}};
    return {{"remote_server_tokens", tokens}};
}

// All names are checked before any flag changes, so one unknown name leaves every server as it
// was. If a name is given twice, its last monitor value stays.
void RemoteServers::mount(const std::vector<std::pair<std::string, bool>> &names_and_monitor)
{
    std::lock_guard lock(mutex_);
    for (const auto &wanted : names_and_monitor) // named, not bound: Clang 14 cannot capture a binding
        if (std::none_of(servers_.begin(), servers_.end(),
                         [&](const RemoteServer &r) { return r.name == wanted.first; }))
            throw BadRequest("\"" + wanted.first + "\" is not a remote server");
    for (auto &r : servers_)
        for (const auto &[name, monitor] : names_and_monitor)
            if (r.name == name) {
                r.mounted = true;
                r.monitor = monitor;
            }
}

void RemoteServers::unmount(const std::vector<std::string> &names)
{
    std::lock_guard lock(mutex_);
    // The monitor flag and the token are kept, and unknown names are ignored.
    for (auto &r : servers_)
        if (std::find(names.begin(), names.end(), r.name) != names.end()) r.mounted = false;
}

json RemoteServers::mounts_reply() const
{
    std::lock_guard lock(mutex_);
    json list = json::array();
    // A mounted server without a token, as after a restore into a fresh list, is listed with
    // success false, whereas mounted() leaves it out.
    for (const auto &r : servers_)
        if (r.mounted) list.push_back({{"name", r.name}, {"success", !r.token.empty()}});
    return {{"server_names", list}};
}

// The copy stays usable after the lock is released, but does not follow later logins or removals.
std::optional<RemoteServer> RemoteServers::find(const std::string &name) const
{
    std::lock_guard lock(mutex_);
    for (const auto &r : servers_)
        if (r.name == name) return r;
    return std::nullopt;
}

std::vector<RemoteServer> RemoteServers::mounted() const
{
    std::lock_guard lock(mutex_);
    std::vector<RemoteServer> out;
    for (const auto &r : servers_)
        if (r.mounted && !r.token.empty()) out.push_back(r);
    return out;
}

std::optional<ForwardedReply> RemoteServers::forward(const RemoteServer &remote, const std::string &method,
                                                     const std::string &path_and_query, const httplib::Headers &headers,
                                                     const std::string &body, int timeout_seconds)
{
    std::string prefix;
    auto client = make_client(remote.base_url, remote.protocol, prefix, timeout_seconds);
    httplib::Request req;
    req.method = method;
    req.path = prefix + path_and_query;
    req.headers = headers;
    // The headers are a multimap, so set_header adds a value beside an existing one. The caller's
    // own entries must go first, or the remote would receive both.
    req.headers.erase("x-proxy");
    req.headers.erase("Authorization");
    req.set_header("Authorization", remote.token);
    req.set_header("x-proxy", "local"); // the remote answers for itself and merges nothing
    // A POST gets a content type even when its body is empty.
    if (!body.empty() || method == "POST") {
        req.body = body;
        if (!req.has_header("Content-Type")) req.set_header("Content-Type", "application/json");
    }
    auto res = client.send(req);
    // Empty means that no HTTP reply arrived. An error status from the remote is still a reply and
    // is passed back with its body.
    if (!res) return std::nullopt;
    ForwardedReply reply{res->status, res->body, {}};
    // Only these headers are passed back; the two range headers let a caller make sense of a
    // partial reply.
    for (const char *name : {"Content-Type", "Content-Range", "Accept-Ranges", "Content-Disposition"})
        if (res->has_header(name)) reply.headers.emplace(name, res->get_header_value(name));
    return reply;
}

} // namespace qm
