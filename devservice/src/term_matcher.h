// Matching one search term against a name, a full path or a folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace qm {

enum class MatchMode { Wildcard, Regex };

// The wildcard flags of a request (wildcard_param) and the case switch.
struct MatchFlags {
    bool case_sensitive = false;
    bool match_prefix = false;
    bool match_suffix = false;
    bool match_whole_word = false;
    bool match_diacritics = false; // off: "e" also matches "é"
    bool ignore_punctuation = false;
    bool ignore_whitespace = false;
};

// Wildcard mode: a term with "*" or "?" must match the whole text ("*" any run of characters,
// "?" one character); a term without them matches anywhere in the text, or at its start, its end,
// or both, as the flags ask, and with match_whole_word only where it is not part of a longer word.
// Regex mode: an RE2 search anywhere in the text.
class TermMatcher {
public:
    TermMatcher(std::string_view term, MatchMode mode, const MatchFlags &flags);
    ~TermMatcher();
    TermMatcher(TermMatcher &&) noexcept;

    // text is the original, lowered its lower_text() copy, ascii whether text is pure ASCII.
    bool matches(std::string_view text, std::string_view lowered, bool ascii) const;

private:
    bool matches_normalised(std::string_view text) const;
    // Diacritic folding and the ignore flags; a wildcard term keeps its "*" and "?", a text loses every mark.
    std::string normalise(std::string_view text, bool is_term) const;

    MatchMode mode_;
    MatchFlags flags_;
    bool glob_ = false;
    std::string term_; // normalised like the texts it is compared with
    std::unique_ptr<re2::RE2> regex_;
};

bool glob_match(std::string_view pattern, std::string_view text);

} // namespace qm
