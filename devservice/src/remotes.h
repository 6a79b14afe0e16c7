// Other Quillmere services this one has logged in to, and the mounts among them.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "json_fields.h"

namespace qm {

// A remote refused or could not be reached; answered with 502 and the message.
struct RemoteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RemoteServer {
    std::string name;
    std::string base_url;
    int protocol = 3;
    std::string token; // empty until logged in; kept in memory only
    bool mounted = false;
    bool monitor = false;
};

struct RemoteLogin {
    std::string name, base_url, username, password;
    int protocol = 3;
};

struct ForwardedReply {
    int status = 0;
    std::string body;
    httplib::Headers headers; // the ones worth passing on (type, range, disposition)
};

class RemoteServers {
public:
    // Restores names, addresses and mounts saved by to_state(). Tokens are never saved; a server
    // already logged in at the same address keeps its token (a relaunch reloads the state).
    void restore(const json &saved);
    json to_state() const;

    // Logs in to every entry; when one fails nothing changes and RemoteFailure names it.
    void login(const std::vector<RemoteLogin> &entries);
    void remove(const std::vector<std::string> &names);
    json tokens_reply() const; // {"remote_server_tokens": {...}}

    // Throws BadRequest for a name that is not a remote server.
    void mount(const std::vector<std::pair<std::string, bool>> &names_and_monitor);
    void unmount(const std::vector<std::string> &names);
    json mounts_reply() const; // {"server_names": [{name, success}]}

    std::optional<RemoteServer> find(const std::string &name) const;
    std::vector<RemoteServer> mounted() const;

    // Sends a request to a remote with its token; nullopt when it cannot be reached.
    static std::optional<ForwardedReply> forward(const RemoteServer &remote, const std::string &method,
                                                 const std::string &path_and_query, const httplib::Headers &headers,
                                                 const std::string &body, int timeout_seconds = 30);

private:
    mutable std::mutex mutex_;
    std::vector<RemoteServer> servers_;
};

// "http://host:port/prefix" -> ("http://host:port", "/prefix"); adds a scheme from the protocol
// number when there is none (1: http, 2 and 3: https). Throws BadRequest for a malformed address.
std::pair<std::string, std::string> split_base_url(const std::string &base_url, int protocol);

} // namespace qm
