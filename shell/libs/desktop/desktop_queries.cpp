/*
 * Carries desktop queries to the page and back, and runs the command-line query against a running
 * instance. ask files each query in pending_ under a fresh id, sends it as an event and arms a
 * timeout; whichever of answer or the timeout comes first completes it through finish.
 * runQueryCommand shares none of that state: it makes one blocking exchange over the instance
 * socket and turns the outcome into printed text and an exit code.
 */
#include "desktop/desktop_queries.h"

#include "core/control_characters.h"
#include "core/instance_messages.h"
#include "core/query_command.h"
#include "core/usage_error.h"
#include "desktop/instance_socket.h"

#include <glib.h>

#include <iostream>

namespace quillmere {

DesktopQueries::DesktopQueries(EventSink &events, std::chrono::milliseconds limit) : events_(events), limit_(limit) {}

DesktopQueries::~DesktopQueries()
{
    // Each timeout holds a raw pointer to this object, so none may outlive it. Removing the source
    // also frees its Expiry through the destroy callback.
    for (const auto &[id, pending] : pending_) g_source_remove(pending.timeoutSource);
}

void DesktopQueries::ask(const std::string &text, int limit, Done done)
{
    const std::uint64_t id = nextId_++;
    struct Expiry {
        DesktopQueries *queries;
        std::uint64_t id;
    };
    // A GLib timeout never fires early; it is removed when the answer comes first.
    const unsigned source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(limit_.count()),
        [](gpointer data) -> gboolean {
            const auto *expiry = static_cast<Expiry *>(data);
            DesktopQueries &queries = *expiry->queries;
            const auto found = queries.pending_.find(expiry->id);
            // This source is already being dispatched and ends by returning G_SOURCE_REMOVE; zero
            // keeps finish from removing it a second time.
            if (found != queries.pending_.end()) found->second.timeoutSource = 0;
            queries.finish(expiry->id, QueryError{QueryFailure::ServiceFailed,
                                                  "the window did not answer within " +
                                                      std::to_string(queries.limit_.count() / 1000) + " s"});
            return G_SOURCE_REMOVE;
        },
        new Expiry{this, id}, [](gpointer data) { delete static_cast<Expiry *>(data); });
    // Stored before the event is sent, so an answer that arrives during sendEvent already finds
    // its entry.
    pending_.emplace(id, Pending{std::move(done), source});
    const nlohmann::json payload{{"id", id}, {"text", stripControlCharacters(text)}, {"limit", limit}};
    events_.sendEvent("desktop-query", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::json DesktopQueries::answer(const nlohmann::json &args)
{
    const auto parsed = parsePageAnswer(args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // An id leaves pending_ once it is answered or timed out, so a second answer to query 7
    // returns false.
    if (!parsed || !pending_.contains(parsed->id)) return false;
    finish(parsed->id, parsed->answer);
    return true;
}

void DesktopQueries::finish(std::uint64_t id, const QueryAnswer &answer)
{
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    // The entry is moved out and erased before done runs, so the callback can call ask again
    // without touching a half-finished entry.
    Pending pending = std::move(found->second);
    pending_.erase(found);
    if (pending.timeoutSource != 0) g_source_remove(pending.timeoutSource);
    pending.done(answer);
}

int runQueryCommand(const std::vector<std::string_view> &arguments)
{
    const auto parsed = parseQueryArguments(arguments);
    if (const auto *usage = std::get_if<UsageError>(&parsed)) {
        std::cerr << "quillmere: " << usage->message << "\nUsage: quillmere query TEXT [--limit N] [--json]"
                  << std::endl;
        return QueryUsage;
    }
    const auto &query = std::get<QueryArguments>(parsed);
    const SocketPlace place = instanceSocketPlace();
    if (place.path.empty()) {
        std::cerr << "quillmere: no running instance: " << place.error << std::endl;
        return QueryNoInstance;
    }
    // The page's own limit is 3 s; the margin covers the hop through the window.
    const Exchange exchange =
        exchangeWithInstance(place.path, encodeRequest(QueryRequest{query.text, query.limit}), 5000);
    if (exchange.outcome == ExchangeOutcome::NoInstance) {
        std::cerr << "quillmere: no running instance; start Quillmere and log in first" << std::endl;
        return QueryNoInstance;
    }
    // A missing reply and a reply that does not parse both end as no answer, and so share one
    // message and exit code.
    const auto answer = exchange.outcome == ExchangeOutcome::Answered ? parseAnswer(exchange.reply) : std::nullopt;
    if (!answer) {
        std::cerr << "quillmere: the running instance gave no answer" << std::endl;
        return QueryFailed;
    }
    return printQueryAnswer(*answer, query.json, std::cout, std::cerr);
}

} // namespace quillmere
