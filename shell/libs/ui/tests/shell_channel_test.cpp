/*
 * Drives a bare channel without a web page or run loop: lambdas record what the handler and the
 * signal receive, and replies and payloads are compared as exact text.
 */
#include "shell_channel.h"

#include <gtest/gtest.h>

using namespace quillmere;

// The reply format is the contract of ui/frame/shellBridge.ts: {"result": ...} or {"error": "..."}.
TEST(ShellChannel, onlyAddedCommandsRunAndEveryReplyIsJson)
{
    ShellChannel channel;
    // One entry per run of the handler, so its size shows whether a refused call still got
    // through.
    std::vector<QJsonObject> calls;
    channel.addCommand(QStringLiteral("exit_for_relaunch"), [&](const QJsonObject &args) {
        calls.push_back(args);
        return QJsonValue(QJsonValue::Null);
    });

    EXPECT_EQ(channel.invoke(QStringLiteral("exit_for_relaunch"), QStringLiteral("{}")),
              QStringLiteral(R"({"result":null})"));
    // A null argument string must run the command just as "{}" does.
    EXPECT_EQ(channel.invoke(QStringLiteral("exit_for_relaunch"), QString()), QStringLiteral(R"({"result":null})"));
    ASSERT_EQ(calls.size(), 2u);

    // The last row differs from the added name in case alone: the lookup is exact.
    const std::pair<QString, QString> refused[] = {
        {QStringLiteral("open_the_door"), QStringLiteral(R"({"error":"unknown command: open_the_door"})")},
        {QString(), QStringLiteral(R"({"error":"unknown command: "})")},
        {QStringLiteral("EXIT_FOR_RELAUNCH"), QStringLiteral(R"({"error":"unknown command: EXIT_FOR_RELAUNCH"})")},
    };
    for (const auto &[command, reply] : refused) EXPECT_EQ(channel.invoke(command, QStringLiteral("{}")), reply);
    // The array is well-formed JSON and fails only the object check, while the lone brace already
    // fails to parse; both give the same error.
    for (const QString &args : {QStringLiteral("[1]"), QStringLiteral("{"), QStringLiteral("\"x\"")}) {
        EXPECT_EQ(channel.invoke(QStringLiteral("exit_for_relaunch"), args),
                  QStringLiteral(R"({"error":"arguments of exit_for_relaunch must be a JSON object"})"));
    }
    EXPECT_EQ(calls.size(), 2u); // refusals change nothing
}

TEST(ShellChannel, eventsReachTheSignalUnchanged)
{
    ShellChannel channel;
    std::vector<std::pair<QString, QString>> seen;
    // Connected directly on one thread, the lambda runs inside sendEvent, so seen is filled when
    // that call returns.
    QObject::connect(&channel, &ShellChannel::event,
                     [&](const QString &name, const QString &payload) { seen.emplace_back(name, payload); });
    EXPECT_TRUE(channel.sendEvent("navigate", "\"/quick-launcher\""));
    EXPECT_TRUE(channel.sendEvent("navigate-with-params", R"({"params":"e30=","route":"/search"})"));
    EXPECT_EQ(seen,
              (std::vector<std::pair<QString, QString>>{
                  {QStringLiteral("navigate"), QStringLiteral("\"/quick-launcher\"")},
                  {QStringLiteral("navigate-with-params"), QStringLiteral(R"({"params":"e30=","route":"/search"})")},
              }));
}
