#pragma once

#include "core/query_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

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
