#include "core/recent_results.h"

#include "core/decimal.h"

namespace quillmere {

std::vector<std::string> RecentResults::remember(std::vector<QueryRow> rows)
{
    const std::uint64_t number = nextSet_++;
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ids.push_back(std::to_string(number) + "-" + std::to_string(i));
    sets_.push_back(Set{number, std::move(rows)});
    if (sets_.size() > keptSets_) sets_.erase(sets_.begin());
    return ids;
}

const QueryRow *RecentResults::find(std::string_view id) const
{
    const auto dash = id.find('-');
    if (dash == std::string_view::npos) return nullptr;
    const auto number = parseDecimal<std::uint64_t>(id.substr(0, dash));
    const auto index = parseDecimal<std::size_t>(id.substr(dash + 1));
    if (!number || !index) return nullptr;
    for (const Set &set : sets_)
        if (set.number == *number) return *index < set.rows.size() ? &set.rows[*index] : nullptr;
    return nullptr;
}

} // namespace quillmere
