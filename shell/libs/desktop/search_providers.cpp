#include "search_providers.h"

#include "desktop_queries.h"

#include "core/control_characters.h"
#include "core/recent_results.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace quillmere {

namespace {

constexpr auto busName = "org.quillmere.Quillmere.SearchProvider";
constexpr auto objectPath = "/org/quillmere/Quillmere/SearchProvider";
// How many rows a desktop search shows at most.
constexpr int desktopSearchLimit = 20;

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QString themedIcon(const QueryRow &row)
{
    return row.folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic");
}

// Asks the page and answers the D-Bus call that is being delivered once the rows are there.
void answerLater(QDBusContext &context, DesktopQueries &queries, RecentResults &recent, const QString &terms,
                 std::function<QVariant(const std::vector<QueryRow> &, const std::vector<std::string> &)> reply)
{
    context.setDelayedReply(true);
    const QDBusMessage call = context.message();
    QDBusConnection bus = context.connection();
    queries.ask(terms.toStdString(), desktopSearchLimit,
                [call, bus, &recent, reply](const QueryAnswer &answer) mutable {
                    const auto *rows = std::get_if<std::vector<QueryRow>>(&answer);
                    if (!rows) {
                        bus.send(call.createErrorReply(
                            QDBusError::Failed,
                            QStringLiteral("no results: %1").arg(text(std::get<QueryError>(answer).message))));
                        return;
                    }
                    const std::vector<std::string> ids = recent.remember(*rows);
                    bus.send(call.createReply(reply(*rows, ids)));
                });
}

QVariant idList(const std::vector<QueryRow> &, const std::vector<std::string> &ids)
{
    QStringList list;
    for (const std::string &id : ids) list << text(id);
    return list;
}

} // namespace

// GNOME Shell's overview search.
class GnomeSearchProvider final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    explicit GnomeSearchProvider(DesktopSearchProviders *parent) : QDBusAbstractAdaptor(parent), providers_(*parent) {}

public Q_SLOTS:
    QStringList GetInitialResultSet(const QStringList &terms)
    {
        answerLater(providers_, providers_.queries(), recent_, terms.join(QLatin1Char(' ')), idList);
        return {};
    }
    QStringList GetSubsearchResultSet(const QStringList &, const QStringList &terms)
    {
        return GetInitialResultSet(terms);
    }
    QList<QVariantMap> GetResultMetas(const QStringList &ids)
    {
        QList<QVariantMap> metas;
        for (const QString &id : ids) {
            const QueryRow *row = recent_.find(id.toStdString());
            if (!row) continue;
            metas.push_back({{QStringLiteral("id"), id},
                             {QStringLiteral("name"), text(row->name)},
                             {QStringLiteral("description"), text(row->fullPath)},
                             {QStringLiteral("gicon"), themedIcon(*row)}});
        }
        return metas;
    }
    void ActivateResult(const QString &id, const QStringList &, uint)
    {
        if (const QueryRow *row = recent_.find(id.toStdString())) providers_.actions().open(*row);
    }
    void LaunchSearch(const QStringList &terms, uint)
    {
        providers_.actions().launchSearch(stripControlCharacters(terms.join(QLatin1Char(' ')).toStdString()));
    }

private:
    DesktopSearchProviders &providers_;
    RecentResults recent_;
};

// KRunner's match record and action record.
struct RunnerMatch {
    QString id, text, iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
struct RunnerAction {
    QString id, text, iconName;
};

QDBusArgument &operator<<(QDBusArgument &argument, const RunnerMatch &match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, RunnerMatch &match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument &operator<<(QDBusArgument &argument, const RunnerAction &action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, RunnerAction &action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::RunnerMatch)
Q_DECLARE_METATYPE(quillmere::RunnerAction)

namespace quillmere {

// KDE's KRunner.
class KRunnerProvider final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    explicit KRunnerProvider(DesktopSearchProviders *parent) : QDBusAbstractAdaptor(parent), providers_(*parent) {}

public Q_SLOTS:
    QList<quillmere::RunnerAction> Actions() { return {}; }
    QList<quillmere::RunnerMatch> Match(const QString &query)
    {
        answerLater(providers_, providers_.queries(), recent_, query,
                    [](const std::vector<QueryRow> &rows, const std::vector<std::string> &ids) {
                        // KRunner's PossibleMatch; relevance falls with the service's order.
                        constexpr int possibleMatch = 30;
                        QList<RunnerMatch> matches;
                        for (std::size_t i = 0; i < rows.size(); ++i) {
                            matches.push_back({text(ids[i]),
                                               text(rows[i].name),
                                               themedIcon(rows[i]),
                                               possibleMatch,
                                               1.0 - static_cast<double>(i) / static_cast<double>(rows.size() + 1),
                                               {{QStringLiteral("subtext"), text(rows[i].fullPath)}}});
                        }
                        return QVariant::fromValue(matches);
                    });
        return {};
    }
    void Run(const QString &matchId, const QString &)
    {
        if (const QueryRow *row = recent_.find(matchId.toStdString())) providers_.actions().open(*row);
    }
    void Teardown() {}

private:
    DesktopSearchProviders &providers_;
    RecentResults recent_;
};

DesktopSearchProviders::DesktopSearchProviders(DesktopQueries &queries, Actions actions, QObject *parent)
    : QObject(parent), queries_(queries), actions_(std::move(actions))
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<RunnerMatch>();
    qDBusRegisterMetaType<QList<RunnerMatch>>();
    qDBusRegisterMetaType<RunnerAction>();
    qDBusRegisterMetaType<QList<RunnerAction>>();
    new GnomeSearchProvider(this);
    new KRunnerProvider(this);
}

void DesktopSearchProviders::registerOnSessionBus(std::ostream &out)
{
    // Silent when it works: the start-up prints only the configuration and hotkey lines.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QLatin1String(busName)))
        out << "Desktop search providers not registered: " << bus.lastError().message().toStdString() << std::endl;
}

} // namespace quillmere

#include "search_providers.moc"
