#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quillmere {

// The commands the page may run in the shell. Only commands added here exist; any other name is refused without
// effect. Replies are compact JSON text: {"result": ...} or {"error": "..."}.
class Bridge {
public:
    using Command = std::function<nlohmann::json(const nlohmann::json &args)>;

    // A second command of the same name is a programming error: std::logic_error, and the first one stays.
    void addCommand(const std::string &name, Command command);

    // Runs `command` with `argsJson` (a JSON object; empty text counts as {}). A command that throws answers
    // {"error": what it says}.
    std::string invoke(std::string_view command, std::string_view argsJson) const;

    // The page's message as the engine hands it over, in JSON: {"command": string, "args": string (JSON text)}.
    std::string invokeMessage(std::string_view messageJson) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

} // namespace quillmere
