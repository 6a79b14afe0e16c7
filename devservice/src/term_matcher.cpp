/*
 * Decides whether one search term matches a text. The constructor does the costly work once,
 * either compiling a regular expression or bringing the term into the form its texts will have.
 * Each match then picks the original or lowered text, normalises it only where folding or the
 * ignore flags could change it, and compares. A term with wildcards goes to the glob matcher,
 * other terms to a substring search bounded by the flags.
 */
#include "term_matcher.h"

#include <re2/re2.h>

#include <cstring>

#include "json_fields.h"
#include "text.h"

namespace qm {

// Greedy matching that remembers only the latest "*". With "*ab" against "aab", the star first
// takes nothing, "b" fails on the second "a", so the star takes one character and "ab" then fits.
bool glob_match(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    auto next_char = [&](std::size_t i) { return utf8_ceil(text, i + 1); };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            t = next_char(t);
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Retry just after the star, letting it swallow one more whole UTF-8 character.
            p = star + 1;
            t = resume = next_char(resume);
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

TermMatcher::TermMatcher(std::string_view term, MatchMode mode, const MatchFlags &flags) : mode_(mode), flags_(flags)
{
    if (mode == MatchMode::Regex) {
        RE2::Options options;
        options.set_case_sensitive(flags.case_sensitive);
        options.set_log_errors(false);
        regex_ = std::make_unique<RE2>(re2::StringPiece(term.data(), term.size()), options);
        if (!regex_->ok())
            throw BadRequest("invalid regular expression \"" + std::string(term) + "\": " + regex_->error());
        return;
    }
    // Must be set before normalise() runs, which reads it to keep the wildcards. Lowering the term
    // means a caller's lowered text has to come from lower_text() too.
    glob_ = term.find_first_of("*?") != std::string_view::npos;
    term_ = normalise(flags.case_sensitive ? std::string(term) : lower_text(term), true);
}

// Defined here, where RE2 is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
TermMatcher::~TermMatcher() = default;
TermMatcher::TermMatcher(TermMatcher &&) noexcept = default;

std::string TermMatcher::normalise(std::string_view text, bool is_term) const
{
    std::string out = flags_.match_diacritics ? std::string(text) : fold_diacritics(text);
    if (!flags_.ignore_punctuation && !flags_.ignore_whitespace) return out;
    std::string kept;
    for (char c : out) {
        auto u = static_cast<unsigned char>(c);
        // With ignore_punctuation, the term "a-*.txt" becomes "a*txt" and the text "a-1.txt"
        // becomes "a1txt", which still match. Bytes from 0x80 up are kept, so multi-byte
        // characters stay whole.
        bool wildcard = is_term && glob_ && (c == '*' || c == '?');
        if (flags_.ignore_punctuation && u < 0x80 && std::ispunct(u) && !wildcard) continue;
        if (flags_.ignore_whitespace && u < 0x80 && std::isspace(u)) continue;
        kept += c;
    }
    return kept;
}

bool TermMatcher::matches(std::string_view text, std::string_view lowered, bool ascii) const
{
    if (mode_ == MatchMode::Regex) return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *regex_);
    std::string_view subject = flags_.case_sensitive ? text : lowered;
    // Pure ASCII text is unchanged by diacritic folding; only the ignore flags need a copy then.
    if (!(ascii || flags_.match_diacritics) || flags_.ignore_punctuation || flags_.ignore_whitespace)
        return matches_normalised(normalise(subject, false));
    return matches_normalised(subject);
}

bool TermMatcher::matches_normalised(std::string_view text) const
{
    if (glob_) return glob_match(term_, text);
    // A term can become empty here, for instance "--" with ignore_punctuation; it then matches
    // every text.
    if (term_.empty()) return true;
    // Whole word: no word character right before the term, nor right after it.
    auto starts_word = [&](std::size_t at) {
        return at == 0 || !is_word_byte(static_cast<unsigned char>(text[at - 1]));
    };
    auto ends_word = [&](std::size_t at) {
        return at == text.size() || !is_word_byte(static_cast<unsigned char>(text[at]));
    };
    const bool whole = flags_.match_whole_word;
    if (flags_.match_prefix && flags_.match_suffix) return text == term_;
    if (flags_.match_prefix) return text.starts_with(term_) && (!whole || ends_word(term_.size()));
    if (flags_.match_suffix) return text.ends_with(term_) && (!whole || starts_word(text.size() - term_.size()));
    for (std::size_t at = 0; at < text.size();) {
        const void *hit = ::memmem(text.data() + at, text.size() - at, term_.data(), term_.size());
        if (!hit) return false;
        std::size_t h = static_cast<std::size_t>(static_cast<const char *>(hit) - text.data());
        if (!whole || (starts_word(h) && ends_word(h + term_.size()))) return true;
        // Step one byte past a rejected hit, so overlapping ones are tried. The whole word "cat"
        // in "concat cat" is refused at 3, after "n", and accepted at 7.
        at = h + 1;
    }
    return false;
}

} // namespace qm
