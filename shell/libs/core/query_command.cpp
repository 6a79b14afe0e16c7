#include "core/query_command.h"

#include "core/control_characters.h"
#include "core/decimal.h"
#include "core/file_time.h"

#include <algorithm>
#include <cstdint>

namespace quillmere {

std::variant<QueryArguments, UsageError> parseQueryArguments(const std::vector<std::string_view> &arguments)
{
    QueryArguments parsed;
    std::vector<std::string_view> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (optionsEnded || arg.empty() || arg.front() != '-') {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            parsed.json = true;
        } else if (arg == "--limit" || arg.rfind("--limit=", 0) == 0) {
            std::string_view value;
            if (arg == "--limit") {
                if (++i == arguments.size()) return UsageError{"--limit needs a number"};
                value = arguments[i];
            } else {
                value = arg.substr(8);
            }
            const auto limit = parseDecimal<std::int64_t>(value);
            if (!limit || *limit < 1) return UsageError{"--limit takes a whole number from 1 (at most 1000 are used)"};
            parsed.limit = static_cast<int>(std::min<std::int64_t>(*limit, maxQueryLimit));
        } else {
            return UsageError{"unknown option of query: " + std::string(arg)};
        }
    }
    for (const std::string_view word : words) {
        if (!parsed.text.empty()) parsed.text += ' ';
        parsed.text += word;
    }
    parsed.text = stripControlCharacters(parsed.text);
    if (parsed.text.empty()) return UsageError{"query needs a TEXT to search for"};
    return parsed;
}

int printQueryAnswer(const QueryAnswer &answer, bool asJson, std::ostream &out, std::ostream &err)
{
    if (const auto *error = std::get_if<QueryError>(&answer)) {
        if (error->kind == QueryFailure::NotLoggedIn) {
            err << "quillmere: not logged in; log in in the Quillmere window first" << std::endl;
            return QueryNotLoggedIn;
        }
        err << "quillmere: the service failed: " << error->message << std::endl;
        return QueryFailed;
    }
    for (const QueryRow &row : std::get<std::vector<QueryRow>>(answer)) {
        if (!asJson) {
            out << row.fullPath << '\n';
            continue;
        }
        OrderedJson line = queryRowJson(row);
        const auto iso = isoFromFileTime(row.modified);
        line["modified"] = iso ? OrderedJson(*iso) : OrderedJson(nullptr);
        out << compactJson(line) << '\n';
    }
    out.flush();
    return QueryDone;
}

} // namespace quillmere
