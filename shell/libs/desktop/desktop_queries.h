#pragma once

#include "core/query_answers.h"
#include "core/window_control.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace quillmere {

// Quick-launcher queries answered by the page: one "desktop-query" event out ({"id", "text", "limit"}), one
// `answer_desktop_query` command back. The page sends nothing to the service while no one is logged in and says
// so; a query it leaves unanswered fails after the time limit, a timeout on the GLib default main context, which
// also runs `Done` then. A query still pending when this object goes is dropped without an answer.
class DesktopQueries final {
public:
    using Done = std::function<void(const QueryAnswer &answer)>;

    explicit DesktopQueries(EventSink &events, std::chrono::milliseconds limit = std::chrono::seconds(3));
    ~DesktopQueries();
    DesktopQueries(const DesktopQueries &) = delete;
    DesktopQueries &operator=(const DesktopQueries &) = delete;

    // The text is stripped of control characters before it goes to the page.
    void ask(const std::string &text, int limit, Done done);

    // The command: answers a pending query (true); an unknown, late or malformed answer is refused (false).
    nlohmann::json answer(const nlohmann::json &args);

private:
    struct Pending {
        Done done;
        unsigned timeoutSource; // the GLib source id of the time limit
    };
    void finish(std::uint64_t id, const QueryAnswer &answer);

    EventSink &events_;
    std::chrono::milliseconds limit_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Pending> pending_;
};

// `quillmere query TEXT [--limit N] [--json]`: asks the running instance and prints its rows. Uses GIO's sockets
// only, runs no main loop and initialises no toolkit. `arguments` are those after "query".
int runQueryCommand(const std::vector<std::string_view> &arguments);

} // namespace quillmere
