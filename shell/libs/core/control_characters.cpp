/*
 * Copies the text in one pass, byte by byte, leaving out controls without decoding the rest of the
 * UTF-8.
 */
#include "core/control_characters.h"

namespace quillmere {

std::string stripControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) continue;
        // U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
        if (byte == 0xc2 && i + 1 < text.size()) {
            // A C2 lead with a higher second byte, such as C2 A9 for U+00A9, is kept whole.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace quillmere
