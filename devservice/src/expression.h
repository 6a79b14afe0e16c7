// The query syntax: terms joined by the operator tokens <and>, <or>, <not>, <left>, <right>.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct Expr {
    enum class Kind { All, Term, And, Or, Not };
    Kind kind = Kind::All;
    std::size_t term = 0; // index into the term list, for Kind::Term
    std::vector<Expr> children;
};

struct ParsedExpression {
    Expr root;
    std::vector<std::string> terms; // in order of appearance
};

// Parses text in the query syntax. "not" binds tighter than "and", "and" tighter than "or",
// <left> ... <right> group. Parsing is forgiving, because clients send what the user is typing:
// empty operands are skipped ("a<and><and>b" is "a and b"), a missing <right> is implied at the
// end, and a stray <right> is ignored. Text with no term at all matches everything.
ParsedExpression parse_expression(std::string_view text);

// A compact Lisp-like rendering ("(or a (and b (not c)))"), for logs and tests.
std::string describe(const ParsedExpression &parsed);

// Evaluates the tree; term_matches(i) tells whether term i matches.
template <class TermMatches>
bool evaluate(const Expr &e, TermMatches &&term_matches)
{
    switch (e.kind) {
    case Expr::Kind::All:
        return true;
    case Expr::Kind::Term:
        return term_matches(e.term);
    case Expr::Kind::Not:
        return !evaluate(e.children[0], term_matches);
    case Expr::Kind::And:
        for (const auto &c : e.children)
            if (!evaluate(c, term_matches)) return false;
        return true;
    case Expr::Kind::Or:
        for (const auto &c : e.children)
            if (evaluate(c, term_matches)) return true;
        return false;
    }
    return false;
}

// Collects the terms that count positively (not under an odd number of "not"s).
void positive_terms(const Expr &e, std::vector<std::size_t> &out, bool negated = false);

} // namespace qm
