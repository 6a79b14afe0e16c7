#include "desktop_queries.h"

#include "instance_socket.h"

#include "core/control_characters.h"
#include "core/instance_messages.h"
#include "core/query_command.h"

#include <QJsonDocument>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <iostream>

namespace quillmere {

DesktopQueries::DesktopQueries(EventSink &events, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent), events_(events), limit_(limit)
{}

void DesktopQueries::ask(const std::string &text, int limit, Done done)
{
    const std::uint64_t id = nextId_++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait up to 5 % early
    connect(timer, &QTimer::timeout, this, [this, id] {
        finish(id, QueryError{QueryFailure::ServiceFailed,
                              "the window did not answer within " + std::to_string(limit_.count() / 1000) + " s"});
    });
    pending_.emplace(id, Pending{std::move(done), timer});
    timer->start(limit_);
    const nlohmann::json payload{{"id", id}, {"text", stripControlCharacters(text)}, {"limit", limit}};
    events_.sendEvent("desktop-query", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QJsonValue DesktopQueries::answer(const QJsonObject &args)
{
    const QByteArray text = QJsonDocument(args).toJson(QJsonDocument::Compact);
    const auto parsed = parsePageAnswer(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed || !pending_.contains(parsed->id)) return false;
    finish(parsed->id, parsed->answer);
    return true;
}

void DesktopQueries::finish(std::uint64_t id, const QueryAnswer &answer)
{
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    Pending pending = std::move(found->second);
    pending_.erase(found);
    pending.timer->deleteLater();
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
    if (place.path.isEmpty()) {
        std::cerr << "quillmere: no running instance: " << place.error.toStdString() << std::endl;
        return QueryNoInstance;
    }
    // The page's own limit is 3 s; the margin covers the hop through the window.
    const Exchange exchange =
        exchangeWithInstance(place.path, encodeRequest(QueryRequest{query.text, query.limit}), 5000);
    if (exchange.outcome == ExchangeOutcome::NoInstance) {
        std::cerr << "quillmere: no running instance; start Quillmere and log in first" << std::endl;
        return QueryNoInstance;
    }
    const auto answer = exchange.outcome == ExchangeOutcome::Answered ? parseAnswer(exchange.reply) : std::nullopt;
    if (!answer) {
        std::cerr << "quillmere: the running instance gave no answer" << std::endl;
        return QueryFailed;
    }
    return printQueryAnswer(*answer, query.json, std::cout, std::cerr);
}

} // namespace quillmere
