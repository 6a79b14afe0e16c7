/*
 * Sets up the HTTP service and answers logins, searches and requests meant for other servers. The
 * constructor prepares everything in order (roots, stored state, password, index, server settings,
 * routes), and run() then binds and listens. A catalogue request passes the fault hook in test
 * mode, then the wrapper made by endpoint(), which checks the token, hands the request to
 * forward_to() if it names another server, or else calls the handler and turns exceptions into
 * error replies. Searches end in search_all(), which merges local rows with those of mounted
 * remotes. Handlers run concurrently on the pool's workers, so sessions, password and index
 * pointers are used under state_mutex_.
 */
#include "service.h"

#include <algorithm>
#include <future>
#include <iostream>
#include <thread>

#include "http_reply.h"

namespace fs = std::filesystem;

namespace qm {
namespace {

const char *kVersion = "0.1.0-dev";

// Workers of the HTTP server: each open connection takes one (see the constructor).
constexpr size_t kWorkers = 64;
// How long a kept-alive connection may wait for its next request before it is closed and its worker freed.
constexpr time_t kKeepAliveIdleSeconds = 2;

const char *kAgreement = "<h3>Quillmere Dev Server</h3>"
                         "<p>This is a stand-in Quillmere service for development and demonstration. It searches the "
                         "folders it was started on and nothing else.</p>"
                         "<ul><li>Your searches are answered on this machine and are not stored.</li>"
                         "<li>File actions are recorded in the service's state folder unless it was started with "
                         "<code>--execute-actions</code>.</li></ul>"
                         "<p>By continuing you accept these terms.</p>";

// The endpoints whose successful replies hold rows; forward_to() rewrites those and passes other
// bodies on as they are.
bool is_search_endpoint(const std::string &name)
{
    return name == "search" || name == "quick_launcher" || name == "content_search";
}

} // namespace

// Throws std::invalid_argument when a root does not exist or is not a folder, so the service never
// starts on part of its roots. canonical() resolves links and "..", which gives roots_ one
// absolute form for each folder.
Service::Service(ServiceOptions options) : options_(std::move(options)), store_(options_.state_dir)
{
    for (const auto &root : options_.roots) {
        std::error_code ec;
        fs::path canonical = fs::canonical(root, ec);
        if (ec || !fs::is_directory(canonical))
            throw std::invalid_argument("--root " + root.string() + " is not a folder");
        roots_.push_back(canonical);
    }
    if (options_.config_file) config_file_.emplace(*options_.config_file);
    load_state();
    json account = store_.load("account", json::object());
    // A password given as an option wins and replaces the stored record. Without one the stored
    // record is used, and if from_json() rejects it a new password is generated. That one is
    // printed because only its hash is saved and it could not be shown later.
    if (options_.password) {
        password_ = std::make_unique<PasswordHash>(PasswordHash::create(*options_.password));
        store_.save("account", password_->to_json());
    } else {
        try {
            password_ = std::make_unique<PasswordHash>(PasswordHash::from_json(account));
            std::cout << "using the stored password of user " << options_.user << std::endl;
        } catch (const std::exception &) {
            std::string generated = random_password(16);
            password_ = std::make_unique<PasswordHash>(PasswordHash::create(generated));
            store_.save("account", password_->to_json());
            std::cout << "generated password for user " << options_.user << ": " << generated << std::endl;
        }
    }
    // Waits for the walk to finish: run() reads the size of the index without a null check.
    rebuild_index(true);

    // Every reply may be read by a page of any origin; requests carry a token, never cookies.
    server_.set_default_headers(
        {{"Access-Control-Allow-Origin", "*"},
         {"Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS"},
         {"Access-Control-Allow-Headers", "Authorization, x-proxy, Content-Type, Range"},
         {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length, Content-Disposition"},
         {"Access-Control-Max-Age", "600"}});
    // Browsers send a preflight without the token, so it is answered here for any path, outside
    // the check in endpoint(). A page from a public address also needs the private-network header
    // to reach a service on a local one.
    server_.Options(R"(.*)", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Access-Control-Allow-Private-Network", "true");
        res.status = 204;
    });
    // Runs before routing, and Handled keeps the normal handler from being called. Preflights are
    // exempt, or a browser would report a CORS failure instead of the injected one. Paths outside
    // /api/ are exempt too, so the fault routes can still clear a fault.
    server_.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        bool handled = false;
        if (options_.test_mode && req.method != "OPTIONS" && req.path.starts_with("/api/"))
            apply_fault(req, res, handled);
        return handled ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
    });
    // The library calls this for error statuses, including those set by handlers. The check for an
    // empty body keeps a message already written by send_error(), such as the 401 of endpoint().
    server_.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) send_error(res, res.status, res.status == 404 ? "no such endpoint" : "request failed");
    });
    // 16 << 20 is 16 MiB; the library refuses a larger request body with 413.
    server_.set_payload_max_length(16 << 20);
    server_.set_tcp_nodelay(true);          // small replies go out at once, not after a delayed ACK
    server_.set_keep_alive_max_count(1000); // a client typing a search keeps one connection, not one per 5 requests
    // A connection holds its worker for as long as it stays open, waits between requests included, and a
    // new connection waits in the queue until a worker is free. With the library's default of eight workers,
    // eight kept-alive connections in use (a few pages, each keeping connections to this service) leave a
    // new one (a login) unanswered for as long as they stay in use. Far more workers than the connections
    // a few clients keep, and idle connections closed sooner.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server_.set_keep_alive_timeout(kKeepAliveIdleSeconds);

    add_session_routes();
    add_search_routes();
    add_file_routes();
    add_admin_routes();
    add_remote_routes();
    if (options_.test_mode) add_test_routes();
}

// Returns the exit code: 1 when the address cannot be bound or listening fails. Port 0 lets the
// system choose a free port, so the address is printed from the port actually bound and only after
// binding has succeeded.
int Service::run()
{
    int port = options_.port;
    if (port == 0) {
        port = server_.bind_to_any_port(options_.host);
    } else if (!server_.bind_to_port(options_.host, port)) {
        port = -1;
    }
    if (port < 0) {
        std::cerr << "cannot listen on " << options_.host << ":" << options_.port << std::endl;
        return 1;
    }
    std::cout << "indexed " << index()->size() << " entries" << std::endl;
    std::cout << "listening on http://" << options_.host << ":" << port << std::endl;
    return server_.listen_after_bind() ? 0 : 1;
}

// Hands out a shared pointer copied under the lock. A search keeps its index alive through its own
// copy, even if a rebuild replaces index_ meanwhile, and does not hold the lock while it runs.
std::shared_ptr<const FileIndex> Service::index() const
{
    std::lock_guard lock(state_mutex_);
    return index_;
}

std::shared_ptr<const ContentIndex> Service::content() const
{
    std::lock_guard lock(state_mutex_);
    return content_;
}

// The delay comes first and combines with the other effects. If answers() is false, handled stays
// false and the real handler replies after the delay: a fault with only delay_ms 500 gives the
// normal reply half a second late.
void Service::apply_fault(const httplib::Request &req, httplib::Response &res, bool &handled)
{
    auto fault = faults_.find(endpoint_name(req.path), req.method);
    if (!fault) return;
    if (fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
    if (!fault->answers()) return;
    handled = true;
    if (fault->drop) {
        drop_connection(req);
        res.status = 500;
        return;
    }
    res.status = fault->status.value_or(200);
    std::string body = fault->body.value_or(json{{"error", "injected fault"}}.dump());
    // Parsing without exceptions only chooses the content type. The body is sent unchanged, so a
    // fault can also deliver broken JSON, labelled as plain text.
    bool is_json = !json::parse(body, nullptr, false).is_discarded();
    res.set_content(body, is_json ? json_type : "text/plain; charset=utf-8");
}

// The whole value is the token: with a "Bearer " prefix it would not be found in sessions_. With
// token_in_query the parameter wins over the header if it is present, even when empty, and an
// empty token is refused.
bool Service::authorised(const httplib::Request &req, bool token_in_query) const
{
    std::string token = token_in_query && req.has_param("Authorization") ? req.get_param_value("Authorization")
                                                                         : req.get_header_value("Authorization");
    if (token.empty()) return false;
    std::lock_guard lock(state_mutex_);
    return sessions_.contains(token);
}

// Gives "" when this service should answer itself: no x-proxy value, kLocalServer, or its own
// configured name. Any other value is returned unchecked; forward_to() finds out whether such a
// remote exists.
std::string Service::proxy_target(const httplib::Request &req, bool in_query) const
{
    std::string target =
        in_query && req.has_param("x-proxy") ? req.get_param_value("x-proxy") : req.get_header_value("x-proxy");
    std::lock_guard lock(state_mutex_);
    if (target == kLocalServer || target == config_.value("server_name", std::string())) return "";
    return target;
}

// The name becomes part of a route pattern. "download/" takes the rest of the path as a capture
// and is the one endpoint that reads token and target from the query; "locate/" matches with or
// without its last slash. Methods other than GET, POST and DELETE register nothing.
void Service::endpoint(const std::string &method, const std::string &name, Access access, Handler handler)
{
    bool in_query = name == "download/";
    std::string pattern = "/api/" + (in_query ? "download/(.+)" : name == "locate/" ? "locate/?" : name);
    auto wrapped = [this, name, access, in_query, handler = std::move(handler)](const httplib::Request &req,
                                                                                httplib::Response &res) {
        // The specific handlers must come before std::exception, from which the others derive, or
        // each bad request would become a 500. JSON errors count as the client's fault because
        // handlers read request fields directly; only the last case is logged.
        try {
            // The local token is checked before forwarding, since forward_to() then acts with this
            // service's own login at the remote. Open endpoints skip both steps, so x-proxy has no
            // effect on them.
            if (access == Access::Token) {
                if (!authorised(req, in_query)) return send_error(res, 401, "missing or invalid access token");
                if (std::string target = proxy_target(req, in_query); !target.empty())
                    return forward_to(target, name, in_query, req, res);
            }
            handler(req, res);
        } catch (const BadRequest &e) {
            send_error(res, 400, e.what());
        } catch (const RemoteFailure &e) {
            send_error(res, 502, e.what());
        } catch (const json::exception &e) {
            send_error(res, 400, std::string("malformed request: ") + e.what());
        } catch (const std::exception &e) {
            std::cerr << "error in " << name << ": " << e.what() << std::endl;
            send_error(res, 500, e.what());
        }
    };
    if (method == "GET")
        server_.Get(pattern, wrapped);
    else if (method == "POST")
        server_.Post(pattern, wrapped);
    else if (method == "DELETE")
        server_.Delete(pattern, wrapped);
}

void Service::forward_to(const std::string &target, const std::string &name, bool token_in_query,
                         const httplib::Request &req, httplib::Response &res)
{
    auto remote = remotes_.find(target);
    if (!remote) return send_error(res, 404, "unknown server \"" + target + "\"");
    if (remote->token.empty()) return send_error(res, 502, "remote server \"" + target + "\" is not logged in");
    // Uses the target as received, so percent-encoding survives: "/api/download/a%20b?x=1" splits
    // into "/api/download/a%20b" and "?x=1". Without a "?" find() gives npos and the whole target
    // is the path.
    std::string raw_path = req.target.substr(0, req.target.find('?'));
    std::string query = req.target.size() > raw_path.size() ? req.target.substr(raw_path.size()) : "";
    // Replacing the whole query also drops x-proxy, so the remote is not asked to forward the
    // request again.
    if (token_in_query) query = "?Authorization=" + remote->token; // the remote's token, not ours
    // The client's Authorization and x-proxy headers stay behind; the first is valid only here,
    // the second would name a target to the remote.
    httplib::Headers headers;
    for (const char *h : {"Content-Type", "Range"})
        if (req.has_header(h)) headers.emplace(h, req.get_header_value(h));
    auto reply = RemoteServers::forward(*remote, req.method, raw_path + query, headers, req.body);
    if (!reply) return send_error(res, 502, "remote server \"" + target + "\" cannot be reached");
    res.status = reply->status;
    std::string type =
        reply->headers.count("Content-Type") ? reply->headers.find("Content-Type")->second : "application/json";
    std::string body = reply->body;
    // Error replies and bodies that do not parse go through untouched.
    if (is_search_endpoint(name) && reply->status / 100 == 2) {
        json page = json::parse(body, nullptr, false);
        if (!page.is_discarded()) {
            name_remote_rows(page, target);
            body = page.dump();
        }
    }
    // Content-Type is left out because set_content() sets it below.
    for (const auto &[k, v] : reply->headers)
        if (k != "Content-Type") res.set_header(k, v);
    res.set_content(body, type);
}

void Service::add_session_routes()
{
    endpoint("GET", "ver", Access::Open, [](const auto &, auto &res) { send_json(res, {{"ver", kVersion}}); });
    endpoint("GET", "agreement", Access::Open, [](const auto &, auto &res) {
        send_json(res, {{"agreement", kAgreement}});
    });
    endpoint("POST", "login", Access::Open, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        std::string user = get_string(body, "username"), password = get_string(body, "password");
        // Covers password_ and sessions_, so it is held while the password is verified. The mutex
        // is not recursive: index(), content() and authorised() must not be called from here.
        std::lock_guard lock(state_mutex_);
        if (user != options_.user || !password_->verify(password))
            return send_error(res, 401, "wrong user name or password");
        // 24 random bytes make a token of 48 hex digits. It is stored before the reply is written,
        // so the client's next request finds it.
        std::string token = random_hex(24);
        sessions_.insert(token);
        send_json(res, {{"access_token", token}});
    });
}

void Service::add_search_routes()
{
    for (std::string name : {"search", "quick_launcher", "content_search"}) {
        endpoint("POST", name, Access::Token, [this, name](const httplib::Request &req, httplib::Response &res) {
            // Naming kLocalServer leaves the mounted remotes out. A request without x-proxy, or
            // with this service's own name, is also answered here but includes them.
            bool local_only = req.get_header_value("x-proxy") == kLocalServer;
            send_json(res, search_all(name, parse_body(req.body), local_only));
        });
    }
}

// Parses the query, searches locally, adds the rows of each mounted remote, sorts them together
// and cuts out the window. Throws BadRequest for a malformed body, which endpoint() answers with
// 400.
json Service::search_all(const std::string &endpoint, const json &body, bool local_only)
{
    require_object(body);
    const bool content_search = endpoint == "content_search";
    std::optional<ContentQuery> content_query;
    std::optional<NameQuery> name_query;
    Window window;
    SortKey key = SortKey::None;
    bool ascending = true;
    if (content_search) {
        content_query = ContentQuery::parse(body);
        window = content_query->window();
        ascending = content_query->sort_ascending();
        if (content_query->sort() == ContentQuery::Sort::Score) key = SortKey::Score;
        // Sorting by file follows the order asked for in the name condition, or ascending full
        // path when there is none. Any content sort besides Score and File leaves the key at None.
        if (content_query->sort() == ContentQuery::Sort::File) {
            const auto &condition = content_query->condition();
            key = condition ? condition->sort_key() : SortKey::FullPath;
            ascending = condition ? condition->sort_ascending() : true;
        }
    } else {
        name_query = NameQuery::parse(body);
        window = parse_window(body);
        key = name_query->sort_key();
        ascending = name_query->sort_ascending();
    }
    auto mounted = local_only ? std::vector<RemoteServer>{} : remotes_.mounted();
    // Alone, only the window is needed; merging needs every row up to the window's end.
    std::size_t from = mounted.empty() ? window.start : 0;
    // window.end is inclusive, hence the + 1.
    SearchPage page = content_search ? content()->search(*content_query, from, window.end + 1)
                                     : run_name_search(*index(), *name_query, from, window.end + 1);
    if (!mounted.empty()) {
        json remote_body = body;
        // Any server might hold all the leading rows. For the window 20 to 29, this service and
        // each remote supply rows 0 to 29, and the slice is taken after sorting.
        remote_body["start"] = 0;
        remote_body["end"] = window.end;
        std::vector<std::future<std::optional<ForwardedReply>>> replies;
        replies.reserve(mounted.size());
        // The requests run side by side, so the wait is about that of the slowest remote. The
        // tasks use remote_body and endpoint by reference; destroying a std::async future waits
        // for its task, so replies must stay declared after remote_body.
        for (const auto &remote : mounted)
            replies.push_back(std::async(std::launch::async, [&, remote] {
                return RemoteServers::forward(remote, "POST", "/api/" + endpoint, {}, remote_body.dump(), 10);
            }));
        for (std::size_t r = 0; r < mounted.size(); ++r) {
            auto reply = replies[r].get();
            // No reply, a status outside 2xx and an unparsable body all end as a value that is not
            // an object, so the one check below catches them.
            json remote_page = reply && reply->status / 100 == 2 ? json::parse(reply->body, nullptr, false) : json();
            if (!remote_page.is_object() || !remote_page.contains("data") || !remote_page["data"].is_array()) {
                std::cerr << "remote server " << mounted[r].name << " gave no results for " << endpoint << std::endl;
                continue; // a failing remote must not fail the whole search
            }
            try {
                name_remote_rows(remote_page, mounted[r].name);
                for (const auto &item : remote_page["data"]) page.rows.push_back(row_from_json(item));
                // A remote that sends no total is counted by the rows it returned.
                page.total += remote_page.value("total", remote_page["data"].size());
            } catch (const BadRequest &e) {
                std::cerr << "remote server " << mounted[r].name << " sent a malformed row: " << e.what() << std::endl;
            }
        }
        // The sort is stable, so equal rows stay in the order they were added: local first, then
        // the remotes as mounted. With SortKey::None that is the final order.
        if (key != SortKey::None)
            std::stable_sort(page.rows.begin(), page.rows.end(),
                             [&](const Row &a, const Row &b) { return row_before(a, b, key, ascending); });
        // A window beyond the last row gives empty data, while the total still counts all matches.
        std::vector<Row> window_rows;
        for (std::size_t i = window.start; i <= window.end && i < page.rows.size(); ++i)
            window_rows.push_back(std::move(page.rows[i]));
        page.rows = std::move(window_rows);
    }
    json data = json::array();
    for (const auto &row : page.rows) data.push_back(row_to_json(row));
    return {{"data", data}, {"total", page.total}};
}

// Registered straight on the server, so these routes need no token and must catch BadRequest
// themselves.
void Service::add_test_routes()
{
    server_.Post("/__test__/faults", [this](const httplib::Request &req, httplib::Response &res) {
        try {
            std::string endpoint = faults_.set(parse_body(req.body));
            send_json(res, {{"endpoint", endpoint}});
        } catch (const BadRequest &e) {
            send_error(res, 400, e.what());
        }
    });
    server_.Delete("/__test__/faults", [this](const httplib::Request &, httplib::Response &res) {
        faults_.clear();
        send_json(res, {{"cleared", true}});
    });
}

// Works on a copy and sets "time" in milliseconds since the epoch, replacing any such field.
// dump() without indentation escapes line breaks inside strings, so each action stays on one line
// of the log.
void Service::record_action(const json &action)
{
    json line = action;
    line["time"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::cout << "action " << line.dump() << std::endl;
    store_.append_line("actions", line.dump());
}

} // namespace qm
