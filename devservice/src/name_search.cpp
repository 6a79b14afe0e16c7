/*
 * Checks a file-name search request, runs it over a FileIndex and returns one ordered window of
 * rows. NameQuery::parse compiles the body into term sets and filters; run_name_search collects
 * the matching index numbers, orders the part it needs and builds Row values for that part alone.
 * The remaining functions convert rows to and from JSON, rename rows that came from a remote, and
 * compare finished rows. row_before and sort_top both apply the direction to the sort key only and
 * break ties by ascending lowered path, so a change to one usually concerns the other.
 */
#include "name_search.h"

#include <algorithm>
#include <thread>

#include "text.h"

namespace qm {
namespace {

// Score and None have no request text here, so a request cannot select them through this function.
SortKey parse_sort_key(const std::string &text)
{
    if (text == "name") return SortKey::Name;
    if (text == "full_path") return SortKey::FullPath;
    if (text == "size") return SortKey::Size;
    if (text == "modified") return SortKey::Modified;
    if (text == "ext") return SortKey::Ext;
    throw BadRequest("field \"sort_by\" must be one of name, full_path, size, modified, ext");
}

MatchMode parse_mode(const std::string &key, const std::string &text)
{
    if (text == "wildcard") return MatchMode::Wildcard;
    if (text == "regex") return MatchMode::Regex;
    throw BadRequest("field \"" + key + "\" must be \"wildcard\" or \"regex\"");
}

// Three-way comparison of the sort key alone.
template <class T>
int three_way(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

Window parse_window(const json &body)
{
    auto start = get_int(body, "start", 0, INT32_MAX);
    auto end = get_int(body, "end", 0, INT32_MAX);
    if (end < start) throw BadRequest("field \"end\" must not be before \"start\"");
    // Both ends are inclusive: 0 to 9999 is exactly 10000 rows and passes, 0 to 10000 is refused.
    // The bounds given to get_int keep this sum far from overflow.
    if (end - start + 1 > kMaxWindow)
        throw BadRequest("a window may hold at most " + std::to_string(kMaxWindow) + " rows");
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

json row_to_json(const Row &row)
{
    json j = {{"name", row.name}, {"server_name", row.server_name}, {"full_path", row.full_path}, {"ext", row.ext},
              {"size", row.size}, {"modified", row.modified},       {"folder", row.folder}};
    // Unset optional values are left out of the object rather than sent as null.
    if (row.score) j["score"] = *row.score;
    if (row.snippet) j["snippet"] = *row.snippet;
    return j;
}

Row row_from_json(const json &value)
{
    require_object(value, "a result row");
    Row row;
    row.server_name = get_string(value, "server_name", kLocalServer);
    row.name = get_string(value, "name");
    row.full_path = get_string(value, "full_path");
    row.ext = get_string(value, "ext", "");
    row.size = get_ticks(value, "size");
    row.modified = get_ticks(value, "modified");
    row.folder = get_bool(value, "folder", false);
    // Score and snippet are lenient, unlike the fields above: a value of the wrong type is dropped
    // and the row is still accepted.
    if (value.contains("score") && value["score"].is_number()) row.score = value["score"].get<double>();
    if (value.contains("snippet") && value["snippet"].is_string()) row.snippet = value["snippet"].get<std::string>();
    return row;
}

void name_remote_rows(json &page, const std::string &remote)
{
    // The order of these tests matters. The page is not const, so page["data"] would insert a null
    // entry when the key is missing, and would throw on an array.
    if (!page.is_object() || !page.contains("data") || !page["data"].is_array()) return;
    for (auto &row : page["data"])
        if (row.is_object() && row.value("server_name", kLocalServer) == kLocalServer) row["server_name"] = remote;
}

// The server name keeps its default, kLocalServer, and score and snippet stay unset.
Row row_from_index(const FileIndex &index, std::size_t i)
{
    const FileRecord &r = index.record(i);
    Row row;
    row.name = index.name(i);
    row.full_path = index.full_path(i);
    row.ext = index.ext(i);
    row.size = r.size;
    row.modified = r.modified;
    row.folder = r.folder;
    return row;
}

bool row_before(const Row &a, const Row &b, SortKey key, bool ascending)
{
    int c = 0;
    switch (key) {
    case SortKey::Name:
        c = three_way(lower_text(a.name), lower_text(b.name));
        break;
    case SortKey::FullPath:
        c = three_way(lower_text(a.full_path), lower_text(b.full_path));
        break;
    case SortKey::Size:
        c = three_way(a.size, b.size);
        break;
    case SortKey::Modified:
        c = three_way(a.modified, b.modified);
        break;
    case SortKey::Ext:
        c = three_way(a.ext, b.ext);
        break;
    case SortKey::Score:
        // A row without a score ranks as if it scored 0.
        c = three_way(a.score.value_or(0), b.score.value_or(0));
        break;
    case SortKey::None:
        // No row comes before another, so a stable sort or merge keeps the order it was given.
        return false;
    }
    // The direction applies to the key alone. Sizes 10 and 5 give c = 1, so a descending sort puts
    // 10 first, while rows of equal size run by ascending path in both directions.
    if (c != 0) return ascending ? c < 0 : c > 0;
    if (int p = three_way(lower_text(a.full_path), lower_text(b.full_path)); p != 0) return p < 0;
    return a.server_name < b.server_name;
}

// The expression tree names its terms by position, so matchers[t] must be built from
// expression.terms[t]. The caller passes the same text twice, as it is and lowered.
bool NameQuery::TermSet::test(std::string_view text, std::string_view lowered, bool ascii) const
{
    return evaluate(expression.root, [&](std::size_t t) { return matchers[t].matches(text, lowered, ascii); });
}

// Reads the fields in a fixed order, so the first bad one decides the error message. Filters
// missing from the body stay unset, and matches() then skips them.
NameQuery NameQuery::parse(const json &body)
{
    require_object(body);
    NameQuery q;
    MatchFlags flags;
    flags.case_sensitive = get_bool(body, "case_sensitive", false);
    auto mode = parse_mode("mode", get_string(body, "mode", "wildcard"));
    if (body.contains("wildcard_param") && !body["wildcard_param"].is_null()) {
        const json &w = require_object(body["wildcard_param"], "field \"wildcard_param\"");
        flags.match_prefix = get_bool(w, "match_prefix", false);
        flags.match_suffix = get_bool(w, "match_suffix", false);
        flags.match_whole_word = get_bool(w, "match_whole_word", false);
        flags.match_diacritics = get_bool(w, "match_diacritics", false);
        flags.ignore_punctuation = get_bool(w, "ignore_punctuation", false);
        flags.ignore_whitespace = get_bool(w, "ignore_whitespace", false);
    }
    // The wildcard flags shape wildcard terms only; regex terms take the case switch alone.
    auto compile = [&](const std::string &text, MatchMode m) {
        TermSet set{parse_expression(text), {}};
        MatchFlags f = m == MatchMode::Wildcard ? flags : MatchFlags{flags.case_sensitive};
        // Appending in term order is what keeps matchers and terms aligned for TermSet::test.
        for (const auto &term : set.expression.terms) set.matchers.emplace_back(term, m, f);
        return set;
    };
    q.name_terms_ = compile(get_string(body, "search_content"), mode);
    std::string search_by = get_string(body, "search_by", "name");
    if (search_by != "name" && search_by != "full_path")
        throw BadRequest("field \"search_by\" must be \"name\" or \"full_path\"");
    q.by_full_path_ = search_by == "full_path";
    q.sort_key_ = parse_sort_key(get_string(body, "sort_by", "modified"));
    q.sort_asc_ = get_bool(body, "sort_asc", false);
    if (body.contains("content_plugin")) get_string_array(body, "content_plugin"); // checked, not used
    q.kind_ = static_cast<int>(get_int(body, "kind", 0, 2, 0));
    // Extensions count only for kind 2. Each is lowered and loses one leading dot, so ".TXT"
    // becomes "txt", while "" and "." are dropped. If nothing is left, the list is empty and does
    // not filter.
    if (q.kind_ == 2 && body.contains("ext"))
        for (auto &e : get_string_array(body, "ext")) {
            std::string ext = lower_text(e);
            if (ext.starts_with(".")) ext.erase(0, 1);
            if (!ext.empty()) q.exts_.push_back(ext);
        }
    // An empty path means no folder filter, but a null one is refused by get_string. path_mode is
    // checked only when there is a path to use it on.
    if (body.contains("path") && !get_string(body, "path").empty()) {
        auto path_mode = parse_mode("path_mode", get_string(body, "path_mode", "wildcard"));
        q.path_terms_ = compile(get_string(body, "path"), path_mode);
    }
    if (body.contains("modified_left")) q.modified_left_ = get_ticks(body, "modified_left");
    if (body.contains("modified_right")) q.modified_right_ = get_ticks(body, "modified_right");
    if (body.contains("size_left")) q.size_left_ = get_number(body, "size_left", 0);
    if (body.contains("size_right")) q.size_right_ = get_number(body, "size_right", 0);
    return q;
}

// An entry must pass every filter that is set. The record checks run before the term matching,
// which spares the text work for entries they already rule out.
bool NameQuery::matches(const FileIndex &index, std::size_t i) const
{
    const FileRecord &r = index.record(i);
    // Kind 1 keeps folders only, kind 2 keeps files only, and 0 keeps both.
    if ((kind_ == 1 && !r.folder) || (kind_ == 2 && r.folder)) return false;
    if (!exts_.empty() && std::find(exts_.begin(), exts_.end(), index.ext(i)) == exts_.end()) return false;
    // Both bounds are inclusive, as are the size bounds below. A left bound above the right one
    // matches nothing.
    if ((modified_left_ && r.modified < *modified_left_) || (modified_right_ && r.modified > *modified_right_))
        return false;
    if ((size_left_ && static_cast<double>(r.size) < *size_left_) ||
        (size_right_ && static_cast<double>(r.size) > *size_right_))
        return false;
    bool hit = by_full_path_ ? name_terms_.test(index.full_path(i), index.lower_full_path(i), r.ascii)
                             : name_terms_.test(index.name(i), index.lower_name(i), r.ascii);
    if (!hit) return false;
    if (path_terms_) {
        auto folder = index.folder_of(i);
        // The lowered folder is cut from the lowered path by byte count. This needs folder_of to
        // be a prefix of the full path, and lowering to keep that part's byte length.
        if (!path_terms_->test(folder, index.lower_full_path(i).substr(0, folder.size()), r.ascii)) return false;
    }
    return true;
}

std::vector<std::uint32_t> NameQuery::all_matches(const FileIndex &index) const
{
    // Large indexes are scanned in slices on every core; each slice keeps index order.
    const std::size_t n = index.size();
    // hardware_concurrency may return 0 when the count is unknown; the clamp lifts that to 1 and
    // stops at 8 slices.
    std::size_t slices = n < 50000 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::vector<std::uint32_t>> found(slices);
    auto scan = [&](std::size_t s) {
        // Neighbouring slices share a bound, so no entry is skipped or scanned twice: 100001
        // entries in 4 slices split at 25000, 50000 and 75000. Each thread appends only to its own
        // found[s], so no lock is needed, but the index must not change during the scan.
        for (std::size_t i = n * s / slices, stop = n * (s + 1) / slices; i < stop; ++i)
            if (matches(index, i)) found[s].push_back(static_cast<std::uint32_t>(i));
    };
    std::vector<std::thread> workers;
    for (std::size_t s = 1; s < slices; ++s) workers.emplace_back(scan, s);
    // The calling thread takes slice 0, so a small index starts no threads at all.
    scan(0);
    for (auto &w : workers) w.join();
    std::vector<std::uint32_t> all = std::move(found[0]);
    // Joining the slices in number order gives the index order that the header promises.
    for (std::size_t s = 1; s < slices; ++s) all.insert(all.end(), found[s].begin(), found[s].end());
    return all;
}

void NameQuery::sort_top(const FileIndex &index, std::vector<std::uint32_t> &matches, std::size_t count,
                         std::size_t from) const
{
    auto primary = [&](std::uint32_t a, std::uint32_t b) -> int {
        const FileRecord &ra = index.record(a), &rb = index.record(b);
        switch (sort_key_) {
        case SortKey::Name:
            return index.lower_name(a).compare(index.lower_name(b));
        case SortKey::FullPath:
            return index.lower_full_path(a).compare(index.lower_full_path(b));
        case SortKey::Size:
            return three_way(ra.size, rb.size);
        case SortKey::Modified:
            return three_way(ra.modified, rb.modified);
        case SortKey::Ext:
            return index.ext(a).compare(index.ext(b));
        // Keys without a case here compare as equal, which leaves the order to the path.
        default:
            return 0;
        }
    };
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        int c = primary(a, b);
        if (c != 0) return sort_asc_ ? c < 0 : c > 0;
        int p = index.lower_full_path(a).compare(index.lower_full_path(b));
        // The index number settles entries with equal paths, so two different entries never tie.
        return p != 0 ? p < 0 : a < b;
    };
    // Clamping count first and from second keeps both iterators inside the vector. With 30
    // matches, from 20 and count 50 become 20 and 30; a start past the end leaves an empty range.
    count = std::min(count, matches.size());
    from = std::min(from, count);
    const auto first = matches.begin() + static_cast<std::ptrdiff_t>(from);
    // `before` is a strict total order, so the window's rows are the same whichever way they are found.
    if (from > 0) std::nth_element(matches.begin(), first, matches.end(), before);
    if (count == matches.size())
        std::sort(first, matches.end(), before);
    else
        std::partial_sort(first, matches.begin() + static_cast<std::ptrdiff_t>(count), matches.end(), before);
}

// keep is an end position, not a number of rows: from 20 with keep 30 returns at most 10 rows. A
// start past the last match gives no rows, yet total still counts every match.
SearchPage run_name_search(const FileIndex &index, const NameQuery &query, std::size_t from, std::size_t keep)
{
    SearchPage page;
    auto matches = query.all_matches(index);
    page.total = matches.size();
    query.sort_top(index, matches, keep, from);
    page.first = from;
    for (std::size_t i = from; i < std::min(keep, matches.size()); ++i)
        page.rows.push_back(row_from_index(index, matches[i]));
    return page;
}

} // namespace qm
