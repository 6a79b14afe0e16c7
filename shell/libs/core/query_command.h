#pragma once

#include "core/instance_messages.h"
#include "core/query_answers.h"
#include "core/usage_error.h"

#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmere {

struct QueryArguments {
    std::string text;
    int limit = defaultQueryLimit;
    bool json = false;
};

// The arguments after "query": TEXT [--limit N] [--json], in any order; N is capped at 1000.
std::variant<QueryArguments, UsageError> parseQueryArguments(const std::vector<std::string_view> &arguments);

// Exit statuses of `quillmere query`.
enum QueryExit : int { QueryDone = 0, QueryUsage = 1, QueryNoInstance = 2, QueryNotLoggedIn = 3, QueryFailed = 4 };

// Prints the rows (one full path per line, or one JSON object per line) or the error; answers the exit status.
int printQueryAnswer(const QueryAnswer &answer, bool json, std::ostream &out, std::ostream &err);

} // namespace quillmere
