#pragma once

#include "core/window_control.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <functional>
#include <map>

namespace quillmere {

// The one object the page sees on the web channel, as "shell": the command channel (invoke) and the event
// channel (the event signal). Only commands added here exist; any other name is refused without effect.
class ShellChannel final : public QObject, public EventSink {
    Q_OBJECT
public:
    using Command = std::function<QJsonValue(const QJsonObject &args)>;

    explicit ShellChannel(QObject *parent = nullptr) : QObject(parent) {}

    void addCommand(const QString &name, Command command);

    // Answers {"result": ...} or {"error": "..."} as compact JSON text.
    Q_INVOKABLE QString invoke(const QString &command, const QString &argsJson);

    bool sendEvent(std::string_view name, const std::string &payloadJson) override;

Q_SIGNALS:
    void event(const QString &name, const QString &payloadJson);

private:
    std::map<QString, Command> commands_;
};

} // namespace quillmere
