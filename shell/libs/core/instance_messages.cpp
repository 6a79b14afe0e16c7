#include "core/instance_messages.h"

#include "core/control_characters.h"
#include "core/json_text.h"
#include "core/router_paths.h"

#include <algorithm>
#include <cstdint>

namespace quillmere {

std::string encodeRequest(const InstanceRequest &request)
{
    struct Encoder {
        OrderedJson operator()(const ShowRequest &) const { return {{"command", "show"}}; }
        OrderedJson operator()(const RouteRequest &r) const { return {{"command", "route"}, {"path", r.path}}; }
        OrderedJson operator()(const SearchRequest &r) const { return {{"command", "search"}, {"text", r.text}}; }
        OrderedJson operator()(const QueryRequest &r) const
        {
            return {{"command", "query"}, {"text", r.text}, {"limit", r.limit}};
        }
    };
    return compactJson(std::visit(Encoder{}, request));
}

std::variant<InstanceRequest, Refusal> parseRequest(std::string_view line)
{
    if (line.size() > maxInstanceMessageBytes) return Refusal{"a message over 64 KiB"};
    const auto object = jsonObjectFrom(line);
    if (!object) return Refusal{"a message that is not a JSON object"};
    const auto *command = textMember(*object, "command");
    if (!command) return Refusal{"a message without a command"};
    if (*command == "show") return ShowRequest{};
    if (*command == "route") {
        const auto *path = textMember(*object, "path");
        if (!path || !isRouterPath(*path)) return Refusal{"a route that the interface does not have"};
        return RouteRequest{*path};
    }
    if (*command == "search" || *command == "query") {
        const auto *text = textMember(*object, "text");
        if (!text) return Refusal{"a " + *command + " without a text"};
        if (*command == "search") return SearchRequest{stripControlCharacters(*text)};
        const auto limit = object->find("limit");
        if (limit == object->end() || !limit->is_number_integer() || limit->get<std::int64_t>() < 1)
            return Refusal{"a query without a positive limit"};
        return QueryRequest{stripControlCharacters(*text),
                            static_cast<int>(std::min<std::int64_t>(limit->get<std::int64_t>(), maxQueryLimit))};
    }
    return Refusal{"an unknown command"};
}

} // namespace quillmere
