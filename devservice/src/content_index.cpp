/*
 * Turns files of a FileIndex into an in-memory full-text index and answers scored queries over it.
 * ContentRules decides which files are taken and how their text is read; ContentIndex::build then
 * keeps each file's text beside a lower-cased copy, so a search never goes back to the disk.
 * ContentQuery::parse compiles a request once, into either a regular expression or a list of words
 * per term. ContentIndex::search runs that query over each stored text, evaluates the term
 * expression, and scores, sorts and cuts the hits into a page of rows. Both parsers report a
 * malformed request by throwing BadRequest, before any file is looked at.
 */
#include "content_index.h"

#include "core/html_escape.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

#include "text.h"

namespace qm {
namespace {

const std::set<std::string, std::less<>> kTextExtensions = {
    "txt", "md",   "markdown", "rst", "csv",  "tsv", "log", "json", "yaml", "yml", "toml", "ini",
    "cfg", "conf", "c",        "h",   "cc",   "cpp", "cxx", "hpp",  "hxx",  "cs",  "java", "js",
    "mjs", "ts",   "tsx",      "jsx", "vue",  "py",  "rb",  "go",   "rs",   "php", "pl",   "lua",
    "sh",  "bash", "sql",      "css", "scss", "tex", "bat", "cmd",  "ps1",  "xml", "svg"};
const std::set<std::string, std::less<>> kHtmlExtensions = {"html", "htm", "xhtml"};
// "none" is a valid choice, so that a request can switch off an extension the built-in sets would
// index.
const std::set<std::string, std::less<>> kHandlers = {"text", "html", "none"};

// A one-pass state machine: what stands between '<' and '>' is dropped, and a '>' outside a tag is
// kept as text.
std::string strip_tags(std::string_view html)
{
    std::string out;
    bool in_tag = false;
    for (char c : html) {
        if (c == '<')
            in_tag = true;
        else if (c == '>' && in_tag) {
            in_tag = false;
            // The space keeps words apart that only a tag separated: two table cells holding "one"
            // and "two" must not become "onetwo".
            out += ' ';
        } else if (!in_tag)
            out += c;
    }
    // Entities are decoded after the tags are gone, so an escaped '<' is not taken for the start
    // of a tag. "&amp;" has to come last: "&amp;lt;" then ends as "&lt;", while decoding it first
    // would turn it into "<".
    for (auto [entity, plain] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
        // The search goes on behind the replaced character, so the result of one replacement is
        // not decoded again in the same pass.
        for (std::size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
            out.replace(at, std::strlen(entity), plain);
    }
    return out;
}

// None when the file cannot be opened or holds a NUL byte; build leaves such a file out without an
// error. The NUL test also turns away UTF-16 text, whose ASCII characters each carry a zero byte.
std::optional<std::string> read_text(const std::string &path, const std::string &handler)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.find('\0') != std::string::npos) return std::nullopt; // not text after all
    return handler == "html" ? strip_tags(data) : data;
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself above U+10FFFF.
std::u32string code_points(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // a lead byte of no known form.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            // Only this one byte is consumed, so a good character right behind a broken one is
            // still decoded.
            out.push_back(0x110000 + c);
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte. For C3 A9 the length is 2, the mask
        // 0x1F leaves 3, and the next byte's low six bits 0x29 make (3 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

// Levenshtein distance kept in a single row, over bytes or code points alike. Every distance above
// the limit comes back as limit + 1, so callers may only compare the result with the limit. For
// "cat" and "cut" the row goes from 0 1 2 3 through 1 0 1 2 and 2 1 1 2 to 3 2 2 1, and the last
// cell gives 1.
template <class Text>
int edit_distance(const Text &a, const Text &b, int limit)
{
    // The difference in length is a lower bound of the distance, so most unlike words are turned
    // down before a row is allocated.
    if (std::abs(static_cast<int>(a.size()) - static_cast<int>(b.size())) > limit) return limit + 1;
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the single row has already overwritten by
        // the time cell j needs it.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        int best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            int next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
            best = std::min(best, next);
        }
        // The smallest value of a row never falls from one row to the next, so no later row could
        // come back within the limit.
        if (best > limit) return limit + 1;
    }
    return std::min(row[b.size()], limit + 1);
}

// How much a term's occurrences in one file weigh: 1 + ln n from one occurrence on; fuzzy hits count
// 1 / (1 + distance) each, and a sum below one weighs as it is (never negative, never more than an exact hit).
double occurrence_weight(double occurrences)
{
    // Both branches give 1 at one occurrence, so the weight has no jump there. Three occurrences
    // weigh about 2.1; a lone fuzzy hit of 1/3 stays 1/3, where the logarithm would make it about
    // -0.1.
    return occurrences < 1 ? occurrences : 1 + std::log(occurrences);
}

// Characters other than '*' and '?' are gathered into runs and quoted, so a '.' in the term
// matches only a dot. Neither wildcard crosses a line break, and '*' is greedy: "a*b" reaches to
// the last b of the line.
std::string wildcard_to_regex(std::string_view term)
{
    std::string out;
    std::string literal;
    auto flush = [&] {
        out += RE2::QuoteMeta(literal);
        literal.clear();
    };
    for (char c : term) {
        if (c == '*' || c == '?') {
            flush();
            out += c == '*' ? "[^\\n]*" : "[^\\n]";
        } else {
            literal += c;
        }
    }
    flush();
    return out;
}

} // namespace

// ASCII words are compared as bytes without decoding. Otherwise both sides are decoded, so that
// "é" against "e" costs one edit and not two for its two bytes.
int bounded_edit_distance(std::string_view a, std::string_view b, int limit)
{
    if (is_ascii(a) && is_ascii(b)) return edit_distance(a, b, limit);
    return edit_distance(code_points(a), code_points(b), limit);
}

// A missing or null member means no rules or no handler rows. Errors name the rule or row by its
// position in the request, counted from 1.
ContentRules ContentRules::parse(const json &body)
{
    require_object(body);
    ContentRules rules;
    if (body.contains("rules") && !body["rules"].is_null()) {
        if (!body["rules"].is_array()) throw BadRequest("field \"rules\" must be an array");
        std::size_t n = 0;
        for (const auto &rule : body["rules"]) {
            ++n;
            try {
                // A copy, so the members filled in below do not alter the request body.
                json checked = require_object(rule, "a rule");
                if (!checked.contains("start")) checked["start"] = 0; // rules carry a window, unused
                if (!checked.contains("end")) checked["end"] = 0;
                rules.rules.push_back(NameQuery::parse(checked));
            } catch (const BadRequest &e) {
                throw BadRequest("rule " + std::to_string(n) + ": " + e.what());
            }
        }
    }
    if (body.contains("ext_handler_map") && !body["ext_handler_map"].is_null()) {
        if (!body["ext_handler_map"].is_array()) throw BadRequest("field \"ext_handler_map\" must be an array");
        std::size_t n = 0;
        for (const auto &row : body["ext_handler_map"]) {
            ++n;
            std::string where = "extension handler row " + std::to_string(n);
            if (!row.is_object()) throw BadRequest(where + " must be an object");
            std::string ext, handler;
            try {
                ext = lower_text(get_string(row, "ext", ""));
                handler = get_string(row, "handler", "");
            } catch (const BadRequest &e) {
                throw BadRequest(where + ": " + e.what());
            }
            // One leading dot is dropped, so ".MD" and "md" name the same extension. A row of "."
            // with a handler ends up empty and is refused below.
            if (ext.starts_with(".")) ext.erase(0, 1);
            // The row was already counted, so later error messages still give the positions of the
            // request.
            if (ext.empty() && handler.empty()) continue; // a blank row left in the form
            if (ext.empty()) throw BadRequest(where + ": the extension is empty");
            if (!kHandlers.contains(handler))
                throw BadRequest(where + ": unknown handler \"" + handler + "\" (known: text, html, none)");
            // When an extension is listed twice, the later row wins.
            rules.handlers[ext] = handler;
        }
    }
    return rules;
}

// The request's own rows come before the built-in sets, so they can override them. An empty result
// means the file is not indexed, which is also what "none" becomes here.
std::string ContentRules::handler_for(std::string_view ext) const
{
    if (auto it = handlers.find(std::string(ext)); it != handlers.end()) return it->second == "none" ? "" : it->second;
    if (kHtmlExtensions.contains(ext)) return "html";
    if (kTextExtensions.contains(ext)) return "text";
    return "";
}

// Works in two passes: the files are chosen first and read second, so that progress can be given
// the full count from the start. Returns null when progress answers false, and the partly built
// index is dropped.
std::shared_ptr<ContentIndex> ContentIndex::build(std::shared_ptr<const FileIndex> files, const ContentRules &rules,
                                                  const ReadableFn &readable, const ProgressFn &progress)
{
    auto index = std::make_shared<ContentIndex>();
    const FileIndex &f = *files;
    std::vector<std::pair<std::uint32_t, std::string>> chosen;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const FileRecord &r = f.record(i);
        if (r.folder || r.size > kMaxContentBytes) continue;
        std::string handler = rules.handler_for(f.ext(i));
        if (handler.empty()) continue;
        // A file needs to match only one of the rules; with no rules, every file that has a
        // handler is taken.
        if (!rules.rules.empty() &&
            std::none_of(rules.rules.begin(), rules.rules.end(), [&](const NameQuery &q) { return q.matches(f, i); }))
            continue;
        chosen.emplace_back(static_cast<std::uint32_t>(i), handler);
    }
    for (std::size_t n = 0; n < chosen.size(); ++n) {
        if (!progress(n, chosen.size())) return nullptr;
        auto [entry, handler] = chosen[n];
        std::string path(f.full_path(entry));
        // Asked before the file is opened; a refused file is skipped, and the build goes on.
        if (!readable(path)) continue;
        if (auto text = read_text(path, handler)) {
            std::string lowered = lower_text(*text);
            index->docs_.push_back({entry, std::move(*text), std::move(lowered)});
        }
    }
    progress(chosen.size(), chosen.size());
    // The documents store entry numbers of this very FileIndex, so the index shares its ownership
    // to keep the numbers meaningful. The reference f stays valid, as the move hands over only the
    // pointer.
    index->files_ = std::move(files);
    return index;
}

// Defaulted here, where RE2 is a complete type, which destroying a unique_ptr to it requires.
ContentQuery::ContentQuery(ContentQuery &&) noexcept = default;
ContentQuery &ContentQuery::operator=(ContentQuery &&) noexcept = default;
ContentQuery::~ContentQuery() = default;

// Fills term_regex_ and term_words_ in step with expression_.terms: each term adds one element to
// both, one of them empty, so that a term number indexes all three.
ContentQuery ContentQuery::parse(const json &body)
{
    require_object(body);
    ContentQuery q;
    get_bool(body, "linear", false); // checked; every mode works either way
    std::string mode = get_string(body, "mode", "regular");
    if (mode == "regular")
        q.mode_ = Mode::Regular;
    else if (mode == "prefix")
        q.mode_ = Mode::Prefix;
    else if (mode == "fuzzy")
        q.mode_ = Mode::Fuzzy;
    else if (mode == "regex")
        q.mode_ = Mode::Regex;
    else if (mode == "wildcard")
        q.mode_ = Mode::Wildcard;
    else
        throw BadRequest("field \"mode\" must be one of regular, prefix, fuzzy, regex, wildcard");
    q.fuzzy_distance_ = static_cast<int>(get_int(body, "fuzzy_distance", 1, 10, 2));
    q.top_k_ = static_cast<std::size_t>(get_int(body, "score_top_k", 1, 1000000, 100));
    std::string sort = get_string(body, "sort_by", "score");
    if (sort == "none")
        q.sort_ = Sort::None;
    else if (sort == "score")
        q.sort_ = Sort::Score;
    else if (sort == "file")
        q.sort_ = Sort::File;
    else
        throw BadRequest("field \"sort_by\" must be one of none, score, file");
    q.sort_asc_ = get_bool(body, "sort_asc", false);
    q.snippet_ = get_bool(body, "snippet", false);
    q.snippet_radius_ = static_cast<std::size_t>(get_int(body, "snippet_radius", 1, 100000, 100));
    q.window_ = parse_window(body);
    if (body.contains("file_search_condition") && !body["file_search_condition"].is_null()) {
        json condition = require_object(body["file_search_condition"], "field \"file_search_condition\"");
        if (!condition.contains("start")) condition["start"] = 0;
        if (!condition.contains("end")) condition["end"] = 0;
        try {
            q.condition_ = NameQuery::parse(condition);
        } catch (const BadRequest &e) {
            throw BadRequest(std::string("file_search_condition: ") + e.what());
        }
    }
    q.expression_ = parse_expression(get_string(body, "search_content"));
    for (const auto &term : q.expression_.terms) {
        if (q.mode_ == Mode::Regex || q.mode_ == Mode::Wildcard) {
            RE2::Options options;
            // Expressions run over the original text, not the lower-cased copy, so the case is
            // ignored here instead.
            options.set_case_sensitive(false);
            options.set_log_errors(false);
            std::string pattern = q.mode_ == Mode::Regex ? term : wildcard_to_regex(term);
            auto re = std::make_unique<RE2>(pattern, options);
            // A bad expression is refused while the request is parsed, so find can rely on each
            // stored one being usable.
            if (!re->ok()) throw BadRequest("invalid regular expression \"" + term + "\": " + re->error());
            q.term_regex_.push_back(std::move(re));
            q.term_words_.emplace_back();
        } else {
            // The term's words, lower-cased as the contents are.
            std::string lowered = lower_text(term);
            // A term without a single word, such as bare punctuation, leaves this list empty, and
            // find then reports no hit for it.
            auto &words = q.term_words_.emplace_back();
            for_each_word(lowered, [&](std::size_t begin, std::size_t end) {
                words.push_back(lowered.substr(begin, end - begin));
            });
            q.term_regex_.emplace_back();
        }
    }
    return q;
}

// Finds one term in one document. A weight of 0 means the term does not occur; spans are byte
// ranges for the snippet. Word spans are measured in the lower-cased copy but applied to the
// original text, so the two must keep the same byte offsets.
ContentQuery::TermHits ContentQuery::find(std::size_t term, const std::string &text, const std::string &lowered) const
{
    TermHits hits;
    if (const auto &re = term_regex_[term]) {
        re2::StringPiece input(text);
        re2::StringPiece match;
        std::size_t pos = 0;
        while (pos <= text.size() && re->Match(input, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
            std::size_t begin = static_cast<std::size_t>(match.data() - text.data());
            std::size_t end = begin + match.size();
            if (end > begin) hits.spans.push_back({begin, end});
            hits.weight += 1;
            // An empty match adds weight but no span, and the search has to step past its start,
            // or it would find the same empty match again without end.
            pos = end > begin ? end : utf8_ceil(text, begin + 1);
            // Bounds the memory a very common pattern can take: past 10000 spans the search of
            // this file stops, and the weight stops growing too.
            if (hits.spans.size() > 10000) break;
        }
        return hits;
    }
    const auto &words = term_words_[term];
    if (words.empty()) return hits;
    // Every word of the term has to occur (regular: as a word, prefix: as a word's start,
    // fuzzy: as a word within the edit distance).
    for (const auto &word : words) {
        double weight = 0;
        for_each_word(lowered, [&](std::size_t begin, std::size_t end) {
            std::string_view candidate(lowered.data() + begin, end - begin);
            double w = 0;
            if (mode_ == Mode::Regular)
                w = candidate == word ? 1 : 0;
            else if (mode_ == Mode::Prefix)
                w = candidate.starts_with(word) ? 1 : 0;
            else if (int d = bounded_edit_distance(candidate, word, fuzzy_distance_); d <= fuzzy_distance_)
                w = 1.0 / (1 + d);
            // A fuzzy hit weighs 1 when exact, 1/2 at one edit and 1/3 at two.
            if (w > 0) {
                hits.spans.push_back({begin, end});
                weight += w;
            }
        });
        // One missing word voids the whole term, along with the spans of the words before it. The
        // words may stand anywhere in the file, in any order.
        if (weight == 0) return {};
        hits.weight += weight;
    }
    return hits;
}

// Cuts a window around the earliest span and marks every span that falls inside it; hits further
// on do not appear. The spans are taken by value because they are sorted here.
std::string ContentQuery::snippet(const std::string &text, std::vector<Span> spans) const
{
    if (spans.empty()) return "";
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    std::size_t begin = spans[0].begin, end = spans[0].end;
    // The radius counts steps of the UTF-8 helpers and not bytes, so that neither end cuts a
    // character in two.
    for (std::size_t n = 0; n < snippet_radius_ && begin > 0; ++n) begin = utf8_floor(text, begin - 1);
    for (std::size_t n = 0; n < snippet_radius_ && end < text.size(); ++n) end = utf8_ceil(text, end + 1);
    auto plain = [&](std::size_t from, std::size_t to) {
        std::string piece = text.substr(from, to - from);
        std::replace_if(
            piece.begin(), piece.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
        // Pieces are escaped one by one, after cutting, so the offsets stay those of the raw text
        // and the bold tags added below are the only markup.
        return quillmere::htmlEscape(piece);
    };
    std::string out = begin > 0 ? "…" : "";
    std::size_t at = begin;
    for (const auto &s : spans) {
        if (s.begin >= end) break;
        // Spans of different terms can overlap or repeat. Starting no earlier than the end of the
        // last marked piece keeps text from being output twice: 3 to 7 and 5 to 9 become 3 to 7
        // and 7 to 9, and a repeated span is skipped.
        std::size_t from = std::max(s.begin, at), to = std::min(s.end, end);
        if (from >= to) continue;
        out += plain(at, from) + "<b>" + plain(from, to) + "</b>";
        at = to;
    }
    out += plain(at, end);
    if (end < text.size()) out += "…";
    return out;
}

// Both from and keep are positions in the sorted hits, not a start and a count: 20 and 30 give
// rows 20 to 29.
SearchPage ContentIndex::search(const ContentQuery &query, std::size_t from, std::size_t keep) const
{
    struct Hit {
        // An index into docs_, not the file's entry number in the FileIndex.
        std::size_t doc;
        double score;
        std::vector<Span> spans;
    };
    SearchPage page;
    page.first = from;
    const auto &terms = query.expression_.terms;
    if (terms.empty()) return page; // nothing asked, nothing found
    std::vector<std::size_t> positive;
    positive_terms(query.expression_.root, positive);

    std::vector<Hit> hits;
    // Complete only after the loop over the documents, which is why scores are added in a second
    // pass. With 100 files searched, a term found in 10 of them and 3 times in this one adds (1 +
    // ln 3) * ln 11, about 5.03.
    std::vector<std::size_t> doc_frequency(terms.size(), 0);
    std::size_t searched = 0; // files the query looked at (a file condition of sort "file" leaves some out)
    std::vector<std::vector<ContentQuery::TermHits>> per_term;
    for (std::size_t d = 0; d < docs_.size(); ++d) {
        const Doc &doc = docs_[d];
        // The file condition narrows the search only under sort "file"; under the other sorts it
        // has no effect on the hits.
        if (query.condition_ && query.sort_ == ContentQuery::Sort::File &&
            !query.condition_->matches(*files_, doc.entry))
            continue;
        ++searched;
        // Caches each term's hits for this file, so the term is searched at most once although
        // counting, evaluation and span collection all ask for it.
        std::vector<std::optional<ContentQuery::TermHits>> found(terms.size());
        auto term_hits = [&](std::size_t t) -> const ContentQuery::TermHits & {
            if (!found[t]) found[t] = query.find(t, doc.text, doc.lowered);
            return *found[t];
        };
        // Every searched file that holds a term counts for its weight, whether or not it matches the query.
        for (std::size_t t : positive)
            if (term_hits(t).weight > 0) ++doc_frequency[t];
        if (!evaluate(query.expression_.root, [&](std::size_t t) { return term_hits(t).weight > 0; })) continue;
        // A file that matches without any of the positive terms keeps score 0 and no spans, and so
        // gets an empty snippet.
        Hit hit{d, 0, {}};
        std::vector<ContentQuery::TermHits> kept(terms.size());
        for (std::size_t t : positive) {
            const auto &h = term_hits(t);
            if (h.weight == 0) continue;
            hit.spans.insert(hit.spans.end(), h.spans.begin(), h.spans.end());
            kept[t] = h;
        }
        hits.push_back(std::move(hit));
        // Runs parallel to hits, so the scores have to be added before the hits are sorted.
        per_term.push_back(std::move(kept));
    }
    // Score: over the matched terms, occurrence_weight(occurrences) * ln(1 + files searched / files with the term).
    for (std::size_t h = 0; h < hits.size(); ++h)
        for (std::size_t t : positive)
            if (double w = per_term[h][t].weight; w > 0)
                hits[h].score += occurrence_weight(w) * std::log(1.0 + double(searched) / double(doc_frequency[t]));

    auto path_of = [&](const Hit &h) { return files_->lower_full_path(docs_[h.doc].entry); };
    switch (query.sort_) {
    case ContentQuery::Sort::None:
        break;
    case ContentQuery::Sort::Score: {
        auto best_first = [&](const Hit &a, const Hit &b) {
            // Equal scores fall back to the path, so the order does not vary between runs.
            return a.score != b.score ? a.score > b.score : path_of(a) < path_of(b);
        };
        std::sort(hits.begin(), hits.end(), best_first);
        // Cut before the reversal: ascending order shows the best top_k_ hits with the weakest
        // first, not the weakest of all hits.
        if (hits.size() > query.top_k_) hits.resize(query.top_k_);
        if (query.sort_asc_) std::reverse(hits.begin(), hits.end());
        break;
    }
    case ContentQuery::Sort::File: {
        if (query.condition_) {
            // Order the hits as the condition orders their files.
            std::vector<std::uint32_t> entries;
            entries.reserve(hits.size());
            for (const auto &h : hits) entries.push_back(docs_[h.doc].entry);
            // Asks for all entries, as the page is cut only later; the rank map then turns their
            // new order into positions the hits can be compared by.
            query.condition_->sort_top(*files_, entries, entries.size());
            std::map<std::uint32_t, std::size_t> rank;
            for (std::size_t i = 0; i < entries.size(); ++i) rank[entries[i]] = i;
            std::sort(hits.begin(), hits.end(),
                      [&](const Hit &a, const Hit &b) { return rank[docs_[a.doc].entry] < rank[docs_[b.doc].entry]; });
        } else {
            std::sort(hits.begin(), hits.end(), [&](const Hit &a, const Hit &b) { return path_of(a) < path_of(b); });
        }
        break;
    }
    }
    // Counted after the cut to top_k_, so under sort "score" the total never exceeds that limit.
    page.total = hits.size();
    for (std::size_t i = from; i < std::min(keep, hits.size()); ++i) {
        const Doc &doc = docs_[hits[i].doc];
        Row row = row_from_index(*files_, doc.entry);
        // Rounded to four decimals for output only; the sorting above used the full value.
        row.score = std::round(hits[i].score * 10000) / 10000;
        // Built just for the rows of this page, not for every hit.
        if (query.snippet_) row.snippet = query.snippet(doc.text, hits[i].spans);
        page.rows.push_back(std::move(row));
    }
    return page;
}

} // namespace qm
