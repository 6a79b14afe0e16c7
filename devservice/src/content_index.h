// Content search: the texts of the files chosen by the content rules, and queries over them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expression.h"
#include "file_index.h"
#include "name_search.h"

namespace re2 {
class RE2;
}

namespace qm {

// Files larger than this are not read for content search.
constexpr std::uint64_t kMaxContentBytes = 1 << 20;

// The content rules as sent by a client, checked. A file's content is indexed when some rule
// selects it (every file when there are no rules) and its extension has a handler.
struct ContentRules {
    std::vector<NameQuery> rules;
    std::map<std::string, std::string> handlers; // ext -> "text", "html" or "none"

    // Throws BadRequest naming the invalid rule or handler row.
    static ContentRules parse(const json &body);
    // The handler for an extension: the map's entry, else the built-in one, else "".
    std::string handler_for(std::string_view ext) const;
};

struct ReindexProgress {
    bool is_running = false;
    std::int64_t start_time = 0; // seconds since 1970
    std::size_t total_file_count = 0;
    std::size_t current_file_count = 0;
    std::string message = "idle";
};

class ContentQuery;

class ContentIndex {
public:
    using ProgressFn = std::function<bool(std::size_t current, std::size_t total)>; // false: give up
    using ReadableFn = std::function<bool(const std::string &path)>;

    // Reads every chosen file that readable() allows; nullptr when progress asked to give up.
    static std::shared_ptr<ContentIndex> build(std::shared_ptr<const FileIndex> files, const ContentRules &rules,
                                               const ReadableFn &readable, const ProgressFn &progress);

    std::size_t size() const { return docs_.size(); }
    const FileIndex &files() const { return *files_; }
    SearchPage search(const ContentQuery &query, std::size_t from, std::size_t keep) const;

private:
    struct Doc {
        std::uint32_t entry; // index into files_
        std::string text;    // as read (HTML without its tags)
        std::string lowered; // lower_text(text), byte-aligned with text
    };
    std::shared_ptr<const FileIndex> files_;
    std::vector<Doc> docs_;
    friend class ContentQuery;
};

struct Span {
    std::size_t begin, end;
};

class ContentQuery {
public:
    enum class Mode { Regular, Prefix, Fuzzy, Regex, Wildcard };
    enum class Sort { None, Score, File };

    static ContentQuery parse(const json &body); // throws BadRequest
    ContentQuery(ContentQuery &&) noexcept;
    ContentQuery &operator=(ContentQuery &&) noexcept;
    ~ContentQuery();

    Window window() const { return window_; }
    Sort sort() const { return sort_; }
    bool sort_ascending() const { return sort_asc_; }
    const std::optional<NameQuery> &condition() const { return condition_; }

private:
    ContentQuery() = default;
    struct TermHits {
        std::vector<Span> spans;
        double weight = 0; // occurrences, fuzzy ones counting less
    };
    TermHits find(std::size_t term, const std::string &text, const std::string &lowered) const;
    std::string snippet(const std::string &text, std::vector<Span> spans) const;

    ParsedExpression expression_;
    Mode mode_ = Mode::Regular;
    int fuzzy_distance_ = 2;
    std::size_t top_k_ = 100;
    Sort sort_ = Sort::Score;
    bool sort_asc_ = false;
    bool snippet_ = false;
    std::size_t snippet_radius_ = 100;
    Window window_;
    std::optional<NameQuery> condition_;
    std::vector<std::vector<std::string>> term_words_;  // regular, prefix, fuzzy
    std::vector<std::unique_ptr<re2::RE2>> term_regex_; // regex, wildcard
    friend class ContentIndex;
};

// Levenshtein distance in characters (code points, not bytes), or limit + 1 as soon as it is certain
// to exceed limit.
int bounded_edit_distance(std::string_view a, std::string_view b, int limit);

} // namespace qm
