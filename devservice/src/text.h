// Text helpers shared by the matchers: case folding, diacritic folding, words, UTF-8 positions.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Lower-cases ASCII and the two-byte UTF-8 letters of Latin-1, Latin Extended-A, Greek (with the
// accented capitals) and Cyrillic. Byte lengths never change, so a lowered copy lines up with the original.
std::string lower_text(std::string_view text);

// Replaces Latin letters with diacritics by their base letter ("é" -> "e"); other text is kept.
std::string fold_diacritics(std::string_view text);

bool is_ascii(std::string_view text);
// A word character: ASCII letter or digit, or any byte of a non-ASCII character.
bool is_word_byte(unsigned char c);

// Calls fn(begin, end) for each word of text, a longest run of word bytes. The one tokeniser of the service.
template <class Fn>
void for_each_word(std::string_view text, Fn &&fn)
{
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !is_word_byte(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t begin = i;
        while (i < text.size() && is_word_byte(static_cast<unsigned char>(text[i]))) ++i;
        if (i > begin) fn(begin, i);
    }
}

// Moves a byte position back (or forward) to the start of the UTF-8 character that holds it.
std::size_t utf8_floor(std::string_view text, std::size_t pos);
std::size_t utf8_ceil(std::string_view text, std::size_t pos);

} // namespace qm
