// The HTTP service: routes, authentication, CORS, fault injection and the shared state.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>

#include "config_file.h"
#include "content_index.h"
#include "faults.h"
#include "file_index.h"
#include "name_search.h"
#include "options.h"
#include "remotes.h"
#include "state_store.h"

namespace qm {

class Service {
public:
    explicit Service(ServiceOptions options);
    // Binds, prints "listening on http://HOST:PORT" and serves until stop().
    int run();

private:
    enum class Access { Open, Token };
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Registers an endpoint of the catalogue: checks the token, forwards x-proxy requests to a
    // remote server, and turns BadRequest into 400 with a JSON "error".
    void endpoint(const std::string &method, const std::string &name, Access access, Handler handler);
    // Sends an x-proxy request on to the remote server `target` with that server's own token and answers
    // with its reply; the rows of a search reply are named after the remote.
    void forward_to(const std::string &target, const std::string &name, bool token_in_query,
                    const httplib::Request &req, httplib::Response &res);
    bool authorised(const httplib::Request &req, bool token_in_query) const;
    std::string proxy_target(const httplib::Request &req, bool in_query) const;
    void apply_fault(const httplib::Request &req, httplib::Response &res, bool &handled);

    void add_session_routes();
    void add_search_routes();
    void add_file_routes();
    void add_admin_routes();
    void add_remote_routes();
    void add_test_routes();

    // Search with merging of mounted remotes; body is the request as received.
    json search_all(const std::string &endpoint, const json &body, bool local_only);

    // Loads everything from the state folder and walks the roots (start-up and relaunch).
    void load_state();
    // wait: finish before returning (start-up) instead of in the background (relaunch, new rules).
    void rebuild_index(bool wait);
    void start_content_reindex(bool wait);
    std::shared_ptr<const FileIndex> index() const;
    std::shared_ptr<const ContentIndex> content() const;

    void record_action(const json &action);
    json config_reply() const;

    ServiceOptions options_;
    std::vector<std::filesystem::path> roots_; // canonical
    StateStore store_;
    httplib::Server server_;
    FaultTable faults_;
    RemoteServers remotes_;
    std::optional<ConfigFile> config_file_; // --config-file; otherwise the configuration is in the state folder

    mutable std::mutex state_mutex_; // guards everything below
    std::set<std::string> sessions_;
    std::unique_ptr<PasswordHash> password_;
    json config_;
    json launcher_groups_;
    json rules_;
    std::shared_ptr<const FileIndex> index_;
    std::shared_ptr<const ContentIndex> content_;
    ReindexProgress progress_;
    std::atomic<std::uint64_t> reindex_generation_{0};
};

} // namespace qm
