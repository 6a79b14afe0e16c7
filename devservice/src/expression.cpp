/*
 * Turns query text into a tree of terms and operators, and reads such a tree back as text or as a
 * list of term numbers. The text is first cut into tokens and rid of unmatched <right> tokens; a
 * recursive-descent parser then reads them once, left to right, with one method per precedence
 * level. Each level returns an empty optional when it finds no operand, and the level above leaves
 * it out. Term nodes hold only an index, so a tree must stay with the term list of the same parse.
 */
#include "expression.h"

#include <array>
#include <optional>

namespace qm {
namespace {

enum class Tok { Term, And, Or, Not, Left, Right };

struct Token {
    Tok kind;
    std::string text;
};

std::vector<Token> tokenize(std::string_view text)
{
    static const std::array<std::pair<std::string_view, Tok>, 5> operators{
        {{"<and>", Tok::And}, {"<or>", Tok::Or}, {"<not>", Tok::Not}, {"<left>", Tok::Left}, {"<right>", Tok::Right}}};
    std::vector<Token> tokens;
    std::string term;
    auto flush = [&] {
        if (!term.empty()) tokens.push_back({Tok::Term, std::move(term)});
        // A moved-from string has an unspecified value, so it is cleared before it collects the
        // next term.
        term.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        if (text[i] == '<') {
            for (const auto &[word, kind] : operators) {
                if (text.substr(i, word.size()) == word) {
                    flush();
                    tokens.push_back({kind, {}});
                    i += word.size();
                    matched = true;
                    break;
                }
            }
        }
        // A '<' that starts no operator word is plain text, so "a<b" stays one term.
        if (!matched) term += text[i++];
    }
    flush();
    // Drop every <right> that closes nothing, so the parser only meets balanced groups.
    std::vector<Token> balanced;
    // parse_or stops at a <right>, so a stray one at the outer level would cut off the rest of the
    // query. In "a<right><or>b" it is met at depth 0 and dropped, and the depth goes back from -1
    // to 0.
    int depth = 0;
    for (auto &t : tokens) {
        if (t.kind == Tok::Left) ++depth;
        if (t.kind == Tok::Right && depth-- == 0) {
            depth = 0;
            continue;
        }
        balanced.push_back(std::move(t));
    }
    return balanced;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    ParsedExpression parse()
    {
        ParsedExpression out;
        // parse_unary stores terms through this pointer, so it must be set first. It points into
        // the local result and is good only during this call.
        terms_ = &out.terms;
        if (auto root = parse_or()) out.root = std::move(*root);
        return out;
    }

private:
    // Extends a left operand of the same kind instead of nesting it, so "a<and>b<and>c" becomes
    // one And with three children. A lone operand is returned as it is, so And and Or nodes have
    // at least two children.
    static Expr combine(Expr::Kind kind, std::optional<Expr> left, Expr right)
    {
        if (!left) return right;
        if (left->kind == kind) {
            left->children.push_back(std::move(right));
            return std::move(*left);
        }
        Expr e{kind, 0, {}};
        e.children.push_back(std::move(*left));
        e.children.push_back(std::move(right));
        return e;
    }

    bool at(Tok kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

    std::optional<Expr> parse_or()
    {
        std::optional<Expr> result;
        while (pos_ < tokens_.size() && !at(Tok::Right)) {
            if (at(Tok::Or)) {
                ++pos_;
                continue;
            }
            if (auto e = parse_and()) result = combine(Expr::Kind::Or, std::move(result), std::move(*e));
        }
        return result;
    }

    // Operands that stand side by side are joined as well: "a<not>b" gives (and a (not b)).
    std::optional<Expr> parse_and()
    {
        std::optional<Expr> result;
        while (pos_ < tokens_.size() && !at(Tok::Right) && !at(Tok::Or)) {
            if (at(Tok::And)) {
                ++pos_;
                continue;
            }
            if (auto e = parse_unary()) result = combine(Expr::Kind::And, std::move(result), std::move(*e));
        }
        return result;
    }

    std::optional<Expr> parse_unary()
    {
        if (at(Tok::Not)) {
            ++pos_;
            while (at(Tok::And)) ++pos_; // "<not><and>x" comes from "! x"
            auto operand = parse_unary();
            if (!operand) return std::nullopt;
            // Two negations cancel, so a Not node never has a Not as its child.
            if (operand->kind == Expr::Kind::Not) return std::move(operand->children[0]);
            Expr e{Expr::Kind::Not, 0, {}};
            e.children.push_back(std::move(*operand));
            return e;
        }
        if (at(Tok::Left)) {
            ++pos_;
            // An empty group yields no operand and disappears, just like a missing one.
            auto inner = parse_or();
            if (at(Tok::Right)) ++pos_;
            return inner;
        }
        if (at(Tok::Term)) {
            terms_->push_back(std::move(tokens_[pos_++].text));
            // The index is taken after the push. A repeated word gets its own entry, so "a<or>a"
            // uses terms 0 and 1.
            return Expr{Expr::Kind::Term, terms_->size() - 1, {}};
        }
        return std::nullopt; // an operator where an operand belongs: the caller skips it
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::vector<std::string> *terms_ = nullptr;
};

void describe_into(const Expr &e, const std::vector<std::string> &terms, std::string &out)
{
    switch (e.kind) {
    case Expr::Kind::All:
        out += "*all*";
        return;
    case Expr::Kind::Term:
        out += terms[e.term];
        return;
    case Expr::Kind::Not:
        out += "(not ";
        break;
    case Expr::Kind::And:
        out += "(and ";
        break;
    case Expr::Kind::Or:
        out += "(or ";
        break;
    }
    for (std::size_t i = 0; i < e.children.size(); ++i) {
        if (i > 0) out += ' ';
        describe_into(e.children[i], terms, out);
    }
    out += ')';
}

} // namespace

ParsedExpression parse_expression(std::string_view text)
{
    return Parser(tokenize(text)).parse();
}

std::string describe(const ParsedExpression &parsed)
{
    std::string out;
    describe_into(parsed.root, parsed.terms, out);
    return out;
}

void positive_terms(const Expr &e, std::vector<std::size_t> &out, bool negated)
{
    if (e.kind == Expr::Kind::Term && !negated) out.push_back(e.term);
    // Each Not on the way down flips the flag. In (not (and a (not b))) the term a is reached
    // negated and left out, while b is flipped twice and collected.
    for (const auto &c : e.children) positive_terms(c, out, negated != (e.kind == Expr::Kind::Not));
}

} // namespace qm
