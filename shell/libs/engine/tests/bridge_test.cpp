#include "engine/bridge.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace quillmere;
using nlohmann::json;

namespace {

// A bridge with a command that echoes its arguments, one that answers null, and one that fails.
Bridge sampleBridge(std::vector<json> &seen)
{
    Bridge bridge;
    bridge.addCommand("echo", [&seen](const json &args) {
        seen.push_back(args);
        return args;
    });
    bridge.addCommand("nothing", [](const json &) { return json(); });
    bridge.addCommand("broken", [](const json &) -> json { throw std::runtime_error("the disk is full"); });
    return bridge;
}

} // namespace

TEST(Bridge, repliesWithResultOrErrorAsCompactJson)
{
    std::vector<json> seen;
    const Bridge bridge = sampleBridge(seen);
    struct Case {
        std::string command;
        std::string args;
        std::string reply;
    };
    const Case cases[] = {
        {"echo", R"({"id": 7, "text": "é"})", R"({"result":{"id":7,"text":"é"}})"},
        {"echo", "", R"({"result":{}})"},
        {"echo", "  \n", R"({"result":{}})"},
        {"nothing", "{}", R"({"result":null})"},
        {"broken", "{}", R"({"error":"broken failed: the disk is full"})"},
        {"echo", "[1]", R"({"error":"arguments of echo must be a JSON object"})"},
        {"echo", "{", R"({"error":"arguments of echo must be a JSON object"})"},
        {"unknown", "{}", R"({"error":"unknown command: unknown"})"},
        {"", "{}", R"({"error":"unknown command: "})"},
    };
    for (const Case &c : cases) EXPECT_EQ(bridge.invoke(c.command, c.args), c.reply) << c.command << " " << c.args;
    // Only well-formed calls of known commands ran.
    EXPECT_EQ(seen, (std::vector<json>{json{{"id", 7}, {"text", "é"}}, json::object(), json::object()}));
}

TEST(Bridge, aSecondRegistrationOfANameIsAnErrorAndKeepsTheFirst)
{
    Bridge bridge;
    bridge.addCommand("exit_for_relaunch", [](const json &) { return json("first"); });
    EXPECT_THROW(bridge.addCommand("exit_for_relaunch", [](const json &) { return json("second"); }), std::logic_error);
    EXPECT_EQ(bridge.invoke("exit_for_relaunch", "{}"), R"({"result":"first"})");
}

TEST(Bridge, readsThePagesMessage)
{
    std::vector<json> seen;
    const Bridge bridge = sampleBridge(seen);
    const std::pair<std::string, std::string> cases[] = {
        {R"({"command":"echo","args":"{\"a\":1}"})", R"({"result":{"a":1}})"},
        {R"({"command":"echo"})", R"({"result":{}})"},
        {R"({"command":"unknown","args":"{}"})", R"({"error":"unknown command: unknown"})"},
        {R"({"command":"echo","args":{"a":1}})", R"({"error":"the arguments of a shell message are JSON text"})"},
        {R"({"command":1})", R"({"error":"a shell message names its command as a string"})"},
        {R"("echo")", R"({"error":"a shell message names its command as a string"})"},
        {"not json", R"({"error":"a shell message names its command as a string"})"},
    };
    for (const auto &[message, reply] : cases) EXPECT_EQ(bridge.invokeMessage(message), reply) << message;
    EXPECT_EQ(seen.size(), 2u);
}
