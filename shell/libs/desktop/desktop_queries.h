#pragma once

#include "core/query_answers.h"
#include "core/window_control.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

class QTimer;

namespace quillmere {

// Quick-launcher queries answered by the page: one "desktop-query" event out ({"id", "text", "limit"}), one
// `answer_desktop_query` command back. The page sends nothing to the service while no one is logged in and says
// so; a query it leaves unanswered fails after the time limit.
class DesktopQueries final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QueryAnswer &answer)>;

    explicit DesktopQueries(EventSink &events, std::chrono::milliseconds limit = std::chrono::seconds(3),
                            QObject *parent = nullptr);

    // The text is stripped of control characters before it goes to the page.
    void ask(const std::string &text, int limit, Done done);

    // The command: answers a pending query; an unknown, late or malformed answer is refused.
    QJsonValue answer(const QJsonObject &args);

private:
    struct Pending {
        Done done;
        QTimer *timer;
    };
    void finish(std::uint64_t id, const QueryAnswer &answer);

    EventSink &events_;
    std::chrono::milliseconds limit_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Pending> pending_;
};

// `quillmere query TEXT [--limit N] [--json]`: asks the running instance and prints its rows. Uses QtCore and
// QtNetwork only, without an application object. `arguments` are those after "query".
int runQueryCommand(const std::vector<std::string_view> &arguments);

} // namespace quillmere
