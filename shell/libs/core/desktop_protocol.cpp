/*
 * Translates between text and typed values for the shell's requests, query answers and command
 * lines, and carries out the window requests. A request goes out through encodeRequest as one JSON
 * object and comes back through parseRequest, which checks it again and returns a Refusal with the
 * reason. Answers take the same kind of path through encodeAnswer and parseAnswer, or
 * parsePageAnswer when an id comes with them. Malformed input is reported in the return value:
 * none, a Refusal or a UsageError. RecentResults is the part that keeps state between calls; it
 * ties ids to rows handed out earlier.
 */
#include "desktop_protocol.h"

#include "routes.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>

namespace quillmere {

namespace {

// Members keep the order they are written in, so printed rows read name first.
using json = nlohmann::ordered_json;

// The indent of -1 keeps the result on one line, and line breaks inside strings come out escaped,
// so a dumped value can serve as one line of a message or of printed output.
std::string dump(const json &value)
{
    // Text that is not UTF-8 still yields a line: bad bytes become U+FFFD instead of an exception.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Returns a pointer into the object, not a copy, so the object must outlive its use. A missing
// member and one of another type both give null, so callers treat them alike.
const std::string *textMember(const json &object, const char *name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string *>() : nullptr;
}

// A decimal integer (no sign, no blanks); none when it is not one or does not fit.
template <typename Int>
std::optional<Int> decimal(std::string_view text)
{
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "12a" parses as 12 with end
    // short of the text; comparing end rejects it. The test for '-' matters for signed types,
    // where from_chars would accept "-5".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-')
        return std::nullopt;
    return value;
}

// The wire's FileTime arrives as a JSON number or as decimal text; both become decimal text.
std::string fileTimeText(const json &value)
{
    // The unsigned test has to come first: is_number_integer is also true for unsigned values, and
    // reading one above the signed 64-bit maximum as signed would change it.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return std::to_string(static_cast<std::int64_t>(value.get<double>()));
    if (value.is_string()) return value.get<std::string>();
    // Null, booleans, arrays and objects become empty text, which isoFromFileTime later turns into
    // none.
    return {};
}

// Only full_path is required; without it the row is none. Other members that are missing or of an
// unexpected type leave the field at its default, except modified, which goes through
// fileTimeText.
std::optional<QueryRow> rowFrom(const json &value)
{
    if (!value.is_object()) return std::nullopt;
    QueryRow row;
    if (const auto *name = textMember(value, "name")) row.name = *name;
    if (const auto *server = textMember(value, "server_name")) row.serverName = *server;
    const auto *path = textMember(value, "full_path");
    if (!path) return std::nullopt;
    row.fullPath = *path;
    if (const auto size = value.find("size"); size != value.end() && size->is_number())
        row.size = size->is_number_float() ? static_cast<std::int64_t>(size->get<double>()) : size->get<std::int64_t>();
    if (const auto modified = value.find("modified"); modified != value.end()) row.modified = fileTimeText(*modified);
    if (const auto folder = value.find("folder"); folder != value.end() && folder->is_boolean())
        row.folder = folder->get<bool>();
    return row;
}

// Writes the member names that rowFrom reads, so the two must change together. The order here is
// the order of the printed JSON.
json rowJson(const QueryRow &row)
{
    return {{"name", row.name}, {"server_name", row.serverName}, {"full_path", row.fullPath},
            {"size", row.size}, {"modified", row.modified},      {"folder", row.folder}};
}

std::optional<QueryAnswer> answerFrom(const json &object)
{
    // An error member wins over rows. Any error text other than "not-logged-in" counts as a
    // service failure, and that text stands in for a missing message.
    if (const auto *error = textMember(object, "error")) {
        const auto *message = textMember(object, "message");
        if (*error == "not-logged-in") return QueryError{QueryFailure::NotLoggedIn, message ? *message : ""};
        return QueryError{QueryFailure::ServiceFailed, message ? *message : *error};
    }
    const auto rows = object.find("rows");
    if (rows == object.end() || !rows->is_array()) return std::nullopt;
    std::vector<QueryRow> out;
    for (const json &value : *rows) {
        auto row = rowFrom(value);
        // One bad row rejects the whole answer, so a caller never gets a silently shortened list.
        if (!row) return std::nullopt;
        out.push_back(std::move(*row));
    }
    return out;
}

json answerJson(const QueryAnswer &answer)
{
    if (const auto *error = std::get_if<QueryError>(&answer))
        return {{"error", error->kind == QueryFailure::NotLoggedIn ? "not-logged-in" : "failed"},
                {"message", error->message}};
    json rows = json::array();
    for (const QueryRow &row : std::get<std::vector<QueryRow>>(answer)) rows.push_back(rowJson(row));
    return {{"rows", std::move(rows)}};
}

std::optional<json> objectFrom(std::string_view text)
{
    // With exceptions switched off, a syntax error gives a discarded value, which the next line
    // turns into none.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

} // namespace

std::string encodeRequest(const InstanceRequest &request)
{
    // One overload for each kind of request; std::visit does not compile if an alternative of
    // InstanceRequest has none, so a new kind must be added here. parseRequest needs the matching
    // branch, which the compiler does not check.
    struct Encoder {
        json operator()(const ShowRequest &) const { return {{"command", "show"}}; }
        json operator()(const RouteRequest &r) const { return {{"command", "route"}, {"path", r.path}}; }
        json operator()(const SearchRequest &r) const { return {{"command", "search"}, {"text", r.text}}; }
        json operator()(const QueryRequest &r) const
        {
            return {{"command", "query"}, {"text", r.text}, {"limit", r.limit}};
        }
    };
    return dump(std::visit(Encoder{}, request));
}

std::variant<InstanceRequest, Refusal> parseRequest(std::string_view line)
{
    // The length is checked before parsing, so an oversized message costs no parsing work.
    if (line.size() > maxInstanceMessageBytes) return Refusal{"a message over 64 KiB"};
    const auto object = objectFrom(line);
    if (!object) return Refusal{"a message that is not a JSON object"};
    const auto *command = textMember(*object, "command");
    if (!command) return Refusal{"a message without a command"};
    if (*command == "show") return ShowRequest{};
    if (*command == "route") {
        const auto *path = textMember(*object, "path");
        // The route is checked on receipt even though parseStartArguments checks it too, because
        // the line need not come from that function.
        if (!path || !isRouterPath(*path)) return Refusal{"a route that the interface does not have"};
        return RouteRequest{*path};
    }
    if (*command == "search" || *command == "query") {
        const auto *text = textMember(*object, "text");
        if (!text) return Refusal{"a " + *command + " without a text"};
        if (*command == "search") return SearchRequest{stripControlCharacters(*text)};
        const auto limit = object->find("limit");
        // A limit of 0, -3, 2.5 or "10" is refused. One that is merely too large is accepted and
        // lowered to maxQueryLimit, and that happens before the cast so the value fits an int.
        if (limit == object->end() || !limit->is_number_integer() || limit->get<std::int64_t>() < 1)
            return Refusal{"a query without a positive limit"};
        return QueryRequest{stripControlCharacters(*text),
                            static_cast<int>(std::min<std::int64_t>(limit->get<std::int64_t>(), maxQueryLimit))};
    }
    return Refusal{"an unknown command"};
}

// Removes control characters without putting anything in their place: "a", tab, "b" becomes "ab".
// Text made only of such characters ends up empty, so callers that need text must test after this
// call.
std::string stripControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) continue;
        // U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // Only the pair is dropped. 0xC2 followed by a higher byte, such as 0xC2 0xA9, is an
            // ordinary character and is kept, as are bytes from 0x80 to 0x9F after another lead
            // byte.
            if (next >= 0x80 && next <= 0x9f) {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Compares the whole text exactly, so a different case, a trailing slash or an added query string
// makes a path unknown.
bool isRouterPath(std::string_view path)
{
    for (const std::string_view known : routerPaths)
        if (path == known) return true;
    return false;
}

std::string routerPathList()
{
    std::string list;
    for (const std::string_view path : routerPaths) {
        if (!list.empty()) list += ", ";
        list += path;
    }
    return list;
}

// Packs the text as base64 of a one-member JSON object. showSearchView sends this form as it is,
// while startLocation must escape it for an address.
std::string searchTextParams(std::string_view text)
{
    return base64Encode(dump(json{{"search_content", std::string(text)}}));
}

// Does nothing without a window, and nothing for a QueryRequest, which asks for rows and not for a
// change of view.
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
    // The navigation event is sent before the selection event, so the selection request follows
    // the change to the search view. Both payloads are JSON text.
    events.sendEvent("navigate-with-params",
                     dump(json{{"route", std::string(route)}, {"params", searchTextParams(text)}}));
    events.sendEvent("trigger-text-select", "\"\"");
}

StartLocation startLocation(const std::optional<InstanceRequest> &request)
{
    if (!request) return {"/", ""};
    if (const auto *route = std::get_if<RouteRequest>(&*request)) return {route->path, ""};
    if (const auto *search = std::get_if<SearchRequest>(&*request)) {
        // The view reads its opening parameters from the name of a query parameter.
        std::string query;
        // Of the characters base64 uses, these three have a meaning of their own in a query
        // string; a bare '+', for one, is commonly read as a space. Letters and digits pass
        // unchanged.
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
    // Show and query requests open at the root, the same as no request at all.
    return {"/", ""};
}

std::optional<PageAnswer> parsePageAnswer(std::string_view text)
{
    const auto object = objectFrom(text);
    if (!object) return std::nullopt;
    const auto id = object->find("id");
    // The parser stores whole numbers without a minus sign as unsigned, so this refuses -1, 1.5
    // and "1" as ids.
    if (id == object->end() || !id->is_number_unsigned()) return std::nullopt;
    auto answer = answerFrom(*object);
    if (!answer) return std::nullopt;
    return PageAnswer{id->get<std::uint64_t>(), std::move(*answer)};
}

std::string encodeAnswer(const QueryAnswer &answer)
{
    return dump(answerJson(answer));
}

std::optional<QueryAnswer> parseAnswer(std::string_view line)
{
    const auto object = objectFrom(line);
    return object ? answerFrom(*object) : std::nullopt;
}

std::optional<std::string> isoFromFileTime(std::string_view ticks)
{
    using namespace std::chrono;
    const auto value = decimal<std::uint64_t>(ticks);
    if (!value) return std::nullopt;
    // 1601-01-01 is 11644473600 s before 1970-01-01; years past 9999 do not fit the format.
    constexpr std::int64_t epochOffset = 11644473600;
    // Ticks are 100 ns long, so dividing by ten million gives whole seconds and drops the
    // fraction. For example, 116444736000000000 gives 11644473600, which is 0 after the offset and
    // prints as 1970-01-01T00:00:00Z. The quotient of any 64-bit value fits the signed type, so
    // the subtraction cannot overflow.
    const auto unixSeconds = static_cast<std::int64_t>(*value / 10'000'000) - epochOffset;
    if (unixSeconds > 253402300799) return std::nullopt;
    const sys_seconds when{seconds{unixSeconds}};
    // Times before 1970 are negative here. floor rounds them down to the start of their day, which
    // keeps the time of day from going negative; a cast that rounds toward zero would not.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return std::string(text);
}

// Options and words may be mixed: foo --json bar searches for "foo bar". After "--" everything is
// a word, which allows text that starts with a dash. A repeated --limit replaces the earlier one.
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
                // The next argument is taken as the value whatever it looks like, so --limit
                // --json fails as a bad number and is not read as two options.
                if (++i == arguments.size()) return UsageError{"--limit needs a number"};
                value = arguments[i];
            } else {
                value = arg.substr(8);
            }
            const auto limit = decimal<std::int64_t>(value);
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
    // Tested after stripping, so text that held only control characters is refused as well.
    if (parsed.text.empty()) return UsageError{"query needs a TEXT to search for"};
    return parsed;
}

// Failures write to err and leave out untouched, so a reader of the output sees rows only. An
// empty result prints nothing and still returns QueryDone.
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
        json line = rowJson(row);
        const auto iso = isoFromFileTime(row.modified);
        // Assigning to an existing member keeps its place in the ordered object. A time that
        // cannot be converted becomes null, not the raw tick text.
        line["modified"] = iso ? json(*iso) : json(nullptr);
        out << dump(line) << '\n';
    }
    out.flush();
    return QueryDone;
}

// Unlike parseQueryArguments, this skips arguments it does not know. Without --background the
// handover is always set, to a ShowRequest when nothing else was asked; with it the handover is
// not set here.
std::variant<StartRequest, UsageError> parseStartArguments(const std::vector<std::string_view> &arguments)
{
    StartRequest start;
    std::optional<InstanceRequest> asked;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--background") {
            start.background = true;
            continue;
        }
        std::string_view option;
        for (const std::string_view name : {std::string_view("--route"), std::string_view("--search")})
            if (arg == name || (arg.size() > name.size() && arg.rfind(name, 0) == 0 && arg[name.size()] == '='))
                option = name;
        if (option.empty()) continue;
        std::string_view value;
        if (arg.size() > option.size()) {
            value = arg.substr(option.size() + 1);
        } else {
            if (++i == arguments.size()) return UsageError{std::string(option) + " needs a value"};
            value = arguments[i];
        }
        // Reached for the second of the two options in any combination, even when the same one is
        // repeated with an equal value.
        if (asked) return UsageError{"--route and --search are given once, and not together"};
        if (option == "--route") {
            if (!isRouterPath(value))
                return UsageError{"--route " + std::string(value) +
                                  ": not a path of the interface; the paths are: " + routerPathList()};
            asked = RouteRequest{std::string(value)};
        } else {
            asked = SearchRequest{stripControlCharacters(value)};
        }
    }
    if (start.background && asked) return UsageError{"--background shows no window: it takes no --route or --search"};
    if (!start.background) start.handover = asked ? *asked : InstanceRequest{ShowRequest{}};
    return start;
}

// Returns one id per row in row order, made of the set's number and the row's index: set 7 with
// two rows gives "7-0" and "7-1". The ids are built before the rows are moved away.
std::vector<std::string> RecentResults::remember(std::vector<QueryRow> rows)
{
    const std::uint64_t number = nextSet_++;
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ids.push_back(std::to_string(number) + "-" + std::to_string(i));
    sets_.push_back(Set{number, std::move(rows)});
    // The oldest set goes first. Its number is not given out again, so an id from a dropped set
    // finds nothing rather than a row of a newer set.
    if (sets_.size() > keptSets_) sets_.erase(sets_.begin());
    return ids;
}

// Returns null for malformed ids, dropped sets and indexes past the end; "7-1-2" fails because
// "1-2" is not a number. The pointer leads into the stored set, so use it before the next
// remember, which may drop that set.
const QueryRow *RecentResults::find(std::string_view id) const
{
    const auto dash = id.find('-');
    if (dash == std::string_view::npos) return nullptr;
    const auto number = decimal<std::uint64_t>(id.substr(0, dash));
    const auto index = decimal<std::size_t>(id.substr(dash + 1));
    if (!number || !index) return nullptr;
    for (const Set &set : sets_)
        if (set.number == *number) return *index < set.rows.size() ? &set.rows[*index] : nullptr;
    return nullptr;
}

} // namespace quillmere
