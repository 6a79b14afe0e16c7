/*
 * Carries calls both ways between the page and the shell: a command arrives as a name with JSON
 * text, runs at once in the handler stored under that name, and its value returns wrapped as JSON,
 * while events leave as a Qt signal.
 */
#include "shell_channel.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillmere {

namespace {
QString reply(const QString &member, const QJsonValue &value)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{member, value}}).toJson(QJsonDocument::Compact));
}
} // namespace

void ShellChannel::addCommand(const QString &name, Command command)
{
    // A name added twice keeps the later handler.
    commands_[name] = std::move(command);
}

QString ShellChannel::invoke(const QString &command, const QString &argsJson)
{
    const auto found = commands_.find(command);
    if (found == commands_.end())
        return reply(QStringLiteral("error"), QString(QStringLiteral("unknown command: ") + command));
    QJsonObject args;
    // Blank text counts as no arguments, so the handler gets an empty object.
    if (!argsJson.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(argsJson.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return reply(QStringLiteral("error"),
                         QString(QStringLiteral("arguments of ") + command + QStringLiteral(" must be a JSON object")));
        args = doc.object();
    }
    return reply(QStringLiteral("result"), found->second(args));
}

bool ShellChannel::sendEvent(std::string_view name, const std::string &payloadJson)
{
    // The length is passed because a string_view need not end in a null byte.
    Q_EMIT event(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                 QString::fromStdString(payloadJson));
    return true;
}

} // namespace quillmere
