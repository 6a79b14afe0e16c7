#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

enum Modifier : std::uint8_t {
    NoModifier = 0,
    AltModifier = 1 << 0,
    ControlModifier = 1 << 1,
    ShiftModifier = 1 << 2,
    SuperModifier = 1 << 3, // Command on macOS, the Windows/Super key elsewhere
};

enum class Key : std::uint8_t {
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Backquote,
};

// A system-wide key combination: a set of modifiers and one key.
struct Shortcut {
    std::uint8_t modifiers = NoModifier;
    Key key = Key::A;

    bool operator==(const Shortcut &) const = default;
};

// Parses a hotkey text such as "ctrl+shift+f": split at every "+", each part lower-cased and not trimmed;
// modifier words add to the set, a letter or "`" sets the key, any other part makes the key invalid, and a later
// key part replaces an earlier one. Accepted only when a valid key is set at the end.
std::optional<Shortcut> parseShortcut(std::string_view text);

// A readable form for messages and logs, e.g. "Ctrl+Shift+F".
std::string describeShortcut(const Shortcut &shortcut);

} // namespace quillmere
