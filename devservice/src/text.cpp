/*
 * Lowers case, strips diacritics and finds character boundaries in UTF-8 text, working on bytes
 * and without a locale. Case and diacritics are handled for ASCII and two-byte characters; longer
 * sequences and malformed bytes pass through unchanged.
 */
#include "text.h"

namespace qm {
namespace {

// Each result stays between U+0080 and U+07FF, so it still takes two bytes; lower_text() relies on
// this. 0xD7 is the multiplication sign and 0x3A2 is unassigned, so neither is shifted.
unsigned lower_code_point(unsigned cp)
{
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
        (cp >= 0x410 && cp <= 0x42F))
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    // Greek capitals with tonos: Ά, Έ Ή Ί, Ό, Ύ Ώ.
    if (cp == 0x386) return 0x3AC;
    if (cp >= 0x388 && cp <= 0x38A) return cp + 0x25;
    if (cp == 0x38C) return 0x3CC;
    if (cp == 0x38E || cp == 0x38F) return cp + 0x3F;
    if (cp == 0x178) return 0xFF;
    // Capitals and small letters alternate here, with capitals on even code points in some ranges
    // and odd in others: 0x100 becomes 0x101, 0x139 becomes 0x13A.
    bool even_upper = (cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177);
    bool odd_upper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if ((even_upper && cp % 2 == 0) || (odd_upper && cp % 2 == 1)) return cp + 1;
    return cp;
}

// Base letters of U+00C0..U+017F; '.' keeps the character.
constexpr std::string_view kLatin1Base = "AAAAAAACEEEEIIIIDNOOOOO.OUUUUY..aaaaaaaceeeeiiiidnooooo.ouuuuy.y";
constexpr std::string_view kLatinExtABase =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKk.LlLlLlLlLlNnNnNnn..OoOoOo..RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

char base_letter(unsigned cp)
{
    if (cp >= 0xC0 && cp <= 0xFF) return kLatin1Base[cp - 0xC0];
    if (cp >= 0x100 && cp <= 0x17F) return kLatinExtABase[cp - 0x100];
    return '.';
}

// 0xC0 and 0xC1 would start overlong forms, which are not valid UTF-8.
bool two_byte_lead(unsigned char c)
{
    return c >= 0xC2 && c <= 0xDF;
}
bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

// Keeps the length, so offsets in the result also fit the original. "É" is C3 89, code point 0xC9,
// lowered to 0xE9 and written as C3 A9.
std::string lower_text(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (two_byte_lead(c) && i + 1 < out.size() && continuation(out[i + 1])) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu);
            unsigned lower = lower_code_point(cp);
            out[i] = static_cast<char>(0xC0 | (lower >> 6));
            out[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
            ++i;
        }
    }
    return out;
}

// Keeps case but can shorten the text, so offsets do not carry over: "é" becomes the single byte
// "e". Separate combining marks stay.
std::string fold_diacritics(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (two_byte_lead(c) && i + 1 < text.size() && continuation(text[i + 1])) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            if (char base = base_letter(cp); base != '.') {
                out += base;
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

bool is_ascii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Every non-ASCII byte counts as part of a word.
bool is_word_byte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// In "aé" (61 C3 A9) position 2 is inside "é": this gives 1, utf8_ceil() gives 3.
std::size_t utf8_floor(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) return text.size();
    while (pos > 0 && continuation(static_cast<unsigned char>(text[pos]))) --pos;
    return pos;
}

std::size_t utf8_ceil(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && continuation(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

} // namespace qm
