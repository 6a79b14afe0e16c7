/*
 * Dispatches named commands with JSON arguments to registered handlers and returns JSON text with
 * a single member, "result" or "error". invokeMessage unpacks a whole message and hands it to
 * invoke, which looks up the handler added by addCommand.
 */
#include "engine/bridge.h"

#include <exception>
#include <stdexcept>

namespace quillmere {

namespace {

std::string reply(const char *member, const nlohmann::json &value)
{
    // Invalid UTF-8 is replaced, as dump would otherwise throw; error texts may quote the caller's
    // bytes.
    return nlohmann::json{{member, value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string error(const std::string &message)
{
    return reply("error", message);
}

} // namespace

void Bridge::addCommand(const std::string &name, Command command)
{
    // emplace keeps the first handler when a name is taken.
    if (!commands_.emplace(name, std::move(command)).second)
        throw std::logic_error("the shell command " + name + " is registered twice");
}

std::string Bridge::invoke(std::string_view command, std::string_view argsJson) const
{
    const auto found = commands_.find(command);
    if (found == commands_.end()) return error("unknown command: " + std::string(command));
    nlohmann::json args = nlohmann::json::object();
    if (argsJson.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        // With exceptions off, malformed text yields a discarded value, which is no object, so it
        // gets the same error as [1]. Blank text counts as {}.
        args = nlohmann::json::parse(argsJson, nullptr, false);
        if (!args.is_object()) return error("arguments of " + std::string(command) + " must be a JSON object");
    }
    try {
        return reply("result", found->second(args));
    } catch (const std::exception &failure) {
        return error(std::string(command) + " failed: " + failure.what());
    }
}

std::string Bridge::invokeMessage(std::string_view messageJson) const
{
    const nlohmann::json message = nlohmann::json::parse(messageJson, nullptr, false);
    if (!message.is_object() || !message.contains("command") || !message["command"].is_string())
        return error("a shell message names its command as a string");
    const auto args = message.find("args");
    // Arguments are JSON inside a string, as in "{\"id\":1}"; a nested object is refused, and a
    // missing member means none.
    if (args != message.end() && !args->is_string()) return error("the arguments of a shell message are JSON text");
    return invoke(message["command"].get<std::string>(), args != message.end() ? args->get<std::string>() : "");
}

} // namespace quillmere
