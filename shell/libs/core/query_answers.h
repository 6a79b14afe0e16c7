#pragma once

#include "core/json_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmere {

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
std::optional<PageAnswer> parsePageAnswer(std::string_view text);

// The answer as one line for the socket and back.
std::string encodeAnswer(const QueryAnswer &answer);
std::optional<QueryAnswer> parseAnswer(std::string_view line);

// The row as the wire writes it, members in the service's order.
OrderedJson queryRowJson(const QueryRow &row);

} // namespace quillmere
