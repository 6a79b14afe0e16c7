#include "core/json_text.h"

namespace quillmere {

std::string compactJson(const OrderedJson &value)
{
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

const std::string *textMember(const OrderedJson &object, const char *name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string *>() : nullptr;
}

std::optional<OrderedJson> jsonObjectFrom(std::string_view text)
{
    OrderedJson value = OrderedJson::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

} // namespace quillmere
