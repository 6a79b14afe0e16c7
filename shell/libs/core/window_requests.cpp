/*
 * Turns an instance request into either window actions and events, for a window that exists, or an
 * opening path and query, for a page that is yet to load. Both ways pack the search text with
 * searchTextParams, so the same text reaches the search view in the same encoding.
 */
#include "core/window_requests.h"

#include "core/json_text.h"
#include "core/routes.h"

namespace quillmere {

std::string searchTextParams(std::string_view text)
{
    // The JSON step escapes quotes and backslashes in the text, so they cannot break the object.
    return base64Encode(compactJson(OrderedJson{{"search_content", std::string(text)}}));
}

void actOnWindowRequest(ShellWindow *window, EventSink &events, const InstanceRequest &request)
{
    if (!window) return;
    if (const auto *route = std::get_if<RouteRequest>(&request)) {
        navigateToRoute(window, events, route->path);
    } else if (const auto *search = std::get_if<SearchRequest>(&request)) {
        showSearchView(window, events, "/search", search->text);
    } else if (std::holds_alternative<ShowRequest>(request)) {
        bringToFront(*window);
    }
}

void showSearchView(ShellWindow *window, EventSink &events, std::string_view route, std::string_view text)
{
    if (!window) return;
    bringToFront(*window);
    events.sendEvent("navigate-with-params",
                     compactJson(OrderedJson{{"route", std::string(route)}, {"params", searchTextParams(text)}}));
    events.sendEvent("trigger-text-select", "\"\"");
}

StartLocation startLocation(const std::optional<InstanceRequest> &request)
{
    if (!request) return {"/", ""};
    if (const auto *route = std::get_if<RouteRequest>(&*request)) return {route->path, ""};
    if (const auto *search = std::get_if<SearchRequest>(&*request)) {
        // The view reads its opening parameters from the name of a query parameter.
        std::string query;
        // Base64 can contain three characters with a meaning in a query: a bare = would end the
        // parameter name, and + may be read as a space. For example, Ij8/PiJ9 becomes Ij8%2FPiJ9.
        for (const char c : searchTextParams(search->text)) {
            if (c == '+')
                query += "%2B";
            else if (c == '/')
                query += "%2F";
            else if (c == '=')
                query += "%3D";
            else
                query += c;
        }
        return {"/search", query};
    }
    return {"/", ""};
}

} // namespace quillmere
