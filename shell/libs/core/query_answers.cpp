#include "core/query_answers.h"

namespace quillmere {

namespace {

// The wire's FileTime arrives as a JSON number or as decimal text; both become decimal text.
std::string fileTimeText(const OrderedJson &value)
{
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return std::to_string(static_cast<std::int64_t>(value.get<double>()));
    if (value.is_string()) return value.get<std::string>();
    return {};
}

std::optional<QueryRow> rowFrom(const OrderedJson &value)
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

std::optional<QueryAnswer> answerFrom(const OrderedJson &object)
{
    if (const auto *error = textMember(object, "error")) {
        const auto *message = textMember(object, "message");
        if (*error == "not-logged-in") return QueryError{QueryFailure::NotLoggedIn, message ? *message : ""};
        return QueryError{QueryFailure::ServiceFailed, message ? *message : *error};
    }
    const auto rows = object.find("rows");
    if (rows == object.end() || !rows->is_array()) return std::nullopt;
    std::vector<QueryRow> out;
    for (const OrderedJson &value : *rows) {
        auto row = rowFrom(value);
        if (!row) return std::nullopt;
        out.push_back(std::move(*row));
    }
    return out;
}

OrderedJson answerJson(const QueryAnswer &answer)
{
    if (const auto *error = std::get_if<QueryError>(&answer))
        return {{"error", error->kind == QueryFailure::NotLoggedIn ? "not-logged-in" : "failed"},
                {"message", error->message}};
    OrderedJson rows = OrderedJson::array();
    for (const QueryRow &row : std::get<std::vector<QueryRow>>(answer)) rows.push_back(queryRowJson(row));
    return {{"rows", std::move(rows)}};
}

} // namespace

OrderedJson queryRowJson(const QueryRow &row)
{
    return {{"name", row.name}, {"server_name", row.serverName}, {"full_path", row.fullPath},
            {"size", row.size}, {"modified", row.modified},      {"folder", row.folder}};
}

std::optional<PageAnswer> parsePageAnswer(std::string_view text)
{
    const auto object = jsonObjectFrom(text);
    if (!object) return std::nullopt;
    const auto id = object->find("id");
    if (id == object->end() || !id->is_number_unsigned()) return std::nullopt;
    auto answer = answerFrom(*object);
    if (!answer) return std::nullopt;
    return PageAnswer{id->get<std::uint64_t>(), std::move(*answer)};
}

std::string encodeAnswer(const QueryAnswer &answer)
{
    return compactJson(answerJson(answer));
}

std::optional<QueryAnswer> parseAnswer(std::string_view line)
{
    const auto object = jsonObjectFrom(line);
    return object ? answerFrom(*object) : std::nullopt;
}

} // namespace quillmere
