#pragma once

#include "core/instance_messages.h"
#include "core/window_control.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The `params` text of "navigate-with-params" that opens a search view with `text` typed: the Base64 text of the
// compact JSON object {"search_content": text}.
std::string searchTextParams(std::string_view text);

// What a later start asks of the running instance's window: show it (never hiding it), show it on a route, or show
// the file-name search with the text typed and searched, through the events the hotkeys send. A query is not a
// window request and does nothing here. Nothing happens without a window.
void actOnWindowRequest(ShellWindow *window, EventSink &events, const InstanceRequest &request);

// Brings the window forward on a search view (its route) with the text typed and searched.
void showSearchView(ShellWindow *window, EventSink &events, std::string_view route, std::string_view text);

// Where a first start's page opens for the same request: the path, and the percent-encoded query (may be empty).
struct StartLocation {
    std::string path;
    std::string query;
};
StartLocation startLocation(const std::optional<InstanceRequest> &request);

} // namespace quillmere
