#pragma once

#include "window_control.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmere {

// The instance socket carries one compact JSON object per line each way; a longer line is refused unread.
inline constexpr std::size_t maxInstanceMessageBytes = 64 * 1024;

// The paths of the interface's router that a start may open (`--route`).
inline constexpr std::string_view routerPaths[] = {"/login",          "/search",         "/content-search",
                                                   "/quick-launcher", "/launcher-panel", "/settings"};

// What a later start or a `query` asks of the running instance.
struct ShowRequest {}; // bring the window forward
struct RouteRequest {
    std::string path;
}; // bring the window forward on a route
struct SearchRequest {
    std::string text;
};                    // the file-name search with this text searched
struct QueryRequest { // quick-launcher rows, answered on the socket
    std::string text;
    int limit = 20;
};
using InstanceRequest = std::variant<ShowRequest, RouteRequest, SearchRequest, QueryRequest>;

// Why a message was refused; never quotes the message itself.
struct Refusal {
    std::string reason;
};

std::string encodeRequest(const InstanceRequest &request);
std::variant<InstanceRequest, Refusal> parseRequest(std::string_view line);

// C0 controls, DEL and C1 controls (U+0080..U+009F) removed; every other byte kept.
std::string stripControlCharacters(std::string_view text);

bool isRouterPath(std::string_view path);
// "/login, /search, ..." for messages.
std::string routerPathList();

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

// --------------------------------------------------------------------------------------------- query answers

// One row of a query answer: the quick launcher's row as the service sends it.
struct QueryRow {
    std::string name;
    std::string serverName;
    std::string fullPath;
    std::int64_t size = 0;
    std::string modified; // the wire FileTime as decimal text: 100-ns ticks since 1601-01-01 UTC
    bool folder = false;
};

enum class QueryFailure { NotLoggedIn, ServiceFailed };

struct QueryError {
    QueryFailure kind = QueryFailure::ServiceFailed;
    std::string message;
};

using QueryAnswer = std::variant<std::vector<QueryRow>, QueryError>;

// The page's `answer_desktop_query` arguments: {"id": n, "rows": [...]} or {"id": n, "error": "not-logged-in" |
// "failed", "message": "..."}. None when the text is not such an object.
struct PageAnswer {
    std::uint64_t id = 0;
    QueryAnswer answer;
};
std::optional<PageAnswer> parsePageAnswer(std::string_view json);

// The answer as one line for the socket and back.
std::string encodeAnswer(const QueryAnswer &answer);
std::optional<QueryAnswer> parseAnswer(std::string_view line);

// "2024-01-02T03:04:05Z" from a FileTime's decimal text; none when it is not a number in range.
std::optional<std::string> isoFromFileTime(std::string_view ticks);

// ------------------------------------------------------------------------------------------- the query command

struct QueryArguments {
    std::string text;
    int limit = 20;
    bool json = false;
};
inline constexpr int defaultQueryLimit = 20;
inline constexpr int maxQueryLimit = 1000;

struct UsageError {
    std::string message;
};

// The arguments after "query": TEXT [--limit N] [--json], in any order; N is capped at 1000.
std::variant<QueryArguments, UsageError> parseQueryArguments(const std::vector<std::string_view> &arguments);

// Exit statuses of `quillmere query`.
enum QueryExit : int { QueryDone = 0, QueryUsage = 1, QueryNoInstance = 2, QueryNotLoggedIn = 3, QueryFailed = 4 };

// Prints the rows (one full path per line, or one JSON object per line) or the error; answers the exit status.
int printQueryAnswer(const QueryAnswer &answer, bool json, std::ostream &out, std::ostream &err);

// ---------------------------------------------------------------------------------------- the start arguments

// What a start of the client asks for besides the configuration options.
struct StartRequest {
    std::optional<InstanceRequest> handover; // none: --background
    bool background = false;
};

// Reads --route PATH, --search TEXT and --background (also with "="); other arguments are left to the caller.
std::variant<StartRequest, UsageError> parseStartArguments(const std::vector<std::string_view> &arguments);

// --------------------------------------------------------------------------------------- recent result sets

// The rows a desktop search provider has handed out, in the result sets it answered most recently. Ids are
// made here; only an id from one of these sets names a row, so no caller can name an arbitrary path.
class RecentResults {
public:
    explicit RecentResults(std::size_t keptSets = 8) : keptSets_(keptSets) {}

    // Keeps the rows as a new set; answers their ids in order.
    std::vector<std::string> remember(std::vector<QueryRow> rows);
    const QueryRow *find(std::string_view id) const;

private:
    struct Set {
        std::uint64_t number;
        std::vector<QueryRow> rows;
    };
    std::size_t keptSets_;
    std::uint64_t nextSet_ = 1;
    std::vector<Set> sets_; // oldest first
};

} // namespace quillmere
