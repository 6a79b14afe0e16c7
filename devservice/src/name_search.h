// File-name search: the request record, its checks, and the search over a FileIndex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expression.h"
#include "file_index.h"
#include "json_fields.h"
#include "term_matcher.h"

namespace qm {

// The largest window one request may ask for (end - start + 1).
constexpr std::int64_t kMaxWindow = 10000;

struct Window {
    std::size_t start = 0;
    std::size_t end = 0; // inclusive
};
// Reads and checks start and end.
Window parse_window(const json &body);

enum class SortKey { Name, FullPath, Size, Modified, Ext, Score, None };

// The server name of this instance's own rows.
inline constexpr const char *kLocalServer = "local";

// One result row as it goes on the wire.
struct Row {
    std::string server_name = kLocalServer;
    std::string name;
    std::string full_path;
    std::string ext;
    std::uint64_t size = 0;
    FileTime modified = 0;
    bool folder = false;
    std::optional<double> score;
    std::optional<std::string> snippet;
};
json row_to_json(const Row &row);
Row row_from_json(const json &value); // throws BadRequest on a malformed row
// A remote's own rows (named "local", or not named) are, seen from here, on that remote: names them so in
// the result page ({"data": [rows]}) it sent. Anything else in the page is left as it is.
void name_remote_rows(json &page, const std::string &remote);
Row row_from_index(const FileIndex &index, std::size_t i);
// Strict weak order of rows by key and direction; ties go by full path, then server name.
bool row_before(const Row &a, const Row &b, SortKey key, bool ascending);

class NameQuery {
public:
    // Parses a SearchRequest body; throws BadRequest with the reason when it is not valid.
    static NameQuery parse(const json &body);

    bool matches(const FileIndex &index, std::size_t i) const;
    // Indices of all matches in index order.
    std::vector<std::uint32_t> all_matches(const FileIndex &index) const;

    SortKey sort_key() const { return sort_key_; }
    bool sort_ascending() const { return sort_asc_; }
    // Puts positions `from` to `count` - 1 of the ordered `matches` in place, in order; the positions before
    // `from` hold the matches that sort before them, in no order, and the rest are unordered. A deep window
    // costs about as much as the first one.
    void sort_top(const FileIndex &index, std::vector<std::uint32_t> &matches, std::size_t count,
                  std::size_t from = 0) const;

private:
    struct TermSet {
        ParsedExpression expression;
        std::vector<TermMatcher> matchers;
        bool test(std::string_view text, std::string_view lowered, bool ascii) const;
    };

    TermSet name_terms_;
    std::optional<TermSet> path_terms_;
    bool by_full_path_ = false;
    int kind_ = 0;
    std::vector<std::string> exts_;
    std::optional<FileTime> modified_left_, modified_right_;
    std::optional<double> size_left_, size_right_;
    SortKey sort_key_ = SortKey::Modified;
    bool sort_asc_ = false;
};

// A finished local search: the sorted first rows and the count of all matches.
struct SearchPage {
    std::size_t first = 0; // position of rows[0] in the ordered result
    std::vector<Row> rows;
    std::size_t total = 0;
};
// Runs the query and keeps the first `keep` rows in order, materialising only from `from` on.
SearchPage run_name_search(const FileIndex &index, const NameQuery &query, std::size_t from, std::size_t keep);

} // namespace qm
