/*
 * Converts hotkey texts to Shortcut values and back to a readable form. Both directions rely on
 * the letters in Key being numbered from 0 in alphabetical order, so new keys belong after Z.
 * Modifiers are written in a fixed order, whatever the order in the parsed text: "shift+ctrl+f"
 * comes back as "Ctrl+Shift+F".
 */
#include "core/shortcut.h"

#include <cctype>

namespace quillmere {

std::optional<Shortcut> parseShortcut(std::string_view text)
{
    std::uint8_t modifiers = NoModifier;
    std::optional<Key> key; // none: no key part yet, or the last key part was invalid
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        // An empty part, as after the "+" in "ctrl+", is a part too: it reaches the last branch
        // and clears the key.
        std::string part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        for (char &c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

        if (part == "alt")
            modifiers |= AltModifier;
        else if (part == "ctrl" || part == "control")
            modifiers |= ControlModifier;
        else if (part == "shift")
            modifiers |= ShiftModifier;
        else if (part == "win" || part == "cmd" || part == "meta" || part == "super")
            modifiers |= SuperModifier;
        else if (part.size() == 1 && part[0] >= 'a' && part[0] <= 'z')
            key = static_cast<Key>(part[0] - 'a');
        else if (part == "`")
            key = Key::Backquote;
        else
            key.reset();

        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers are optional and may follow the key: "f" and "f+ctrl" are accepted, "f+f1" is not.
    if (!key) return std::nullopt;
    return Shortcut{modifiers, *key};
}

std::string describeShortcut(const Shortcut &shortcut)
{
    std::string text;
    if (shortcut.modifiers & ControlModifier) text += "Ctrl+";
    if (shortcut.modifiers & AltModifier) text += "Alt+";
    if (shortcut.modifiers & ShiftModifier) text += "Shift+";
    if (shortcut.modifiers & SuperModifier) text += "Super+";
    if (shortcut.key == Key::Backquote)
        text += '`';
    else
        text += static_cast<char>('A' + static_cast<int>(shortcut.key));
    return text;
}

} // namespace quillmere
