/*
 * Checks that parseShortcut reads "+"-separated parts into modifier flags and one key, and that
 * describeShortcut writes them back in a fixed order.
 */
#include "core/shortcut.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(ParseShortcut, acceptedTexts)
{
    // Modifiers add up, so repeating one changes nothing, and cmd, meta, super and win all set the
    // same flag.
    const std::pair<const char *, Shortcut> cases[] = {
        {"ctrl+shift+f", {ControlModifier | ShiftModifier, Key::F}},
        {"F+CTRL", {ControlModifier, Key::F}},
        {"alt+`", {AltModifier, Key::Backquote}},
        {"ctrl+a+b", {ControlModifier, Key::B}}, // a later key replaces an earlier one
        {"foo+a", {NoModifier, Key::A}},         // an invalid key replaced by a valid one
        {"a", {NoModifier, Key::A}},
        {"Control+Win+z", {ControlModifier | SuperModifier, Key::Z}},
        {"cmd+meta+super+q", {SuperModifier, Key::Q}},
        {"a+ctrl", {ControlModifier, Key::A}}, // modifiers may follow the key
        {"shift+shift+x", {ShiftModifier, Key::X}},
    };
    for (const auto &[text, expected] : cases) {
        const auto parsed = parseShortcut(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(ParseShortcut, rejectedTexts)
{
    // The last part that is no modifier decides: "a+foo" fails although "foo+a" passes, and the
    // empty part after a final "+" fails too. Spaces are not trimmed, and modifiers without a key
    // are no shortcut.
    for (const char *text : {"ctrl+space", "ctrl+1", "ctrl + f", "ctrl+alt", "", "a+foo", "ctrl+", "+a+", "ctrl+f1",
                             "ctrl+ab", "ctrl+\xc3\xa4", "ctrl+up"}) {
        EXPECT_FALSE(parseShortcut(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseShortcut, equalityComparesModifiersAndKey)
{
    // Order, letter case and the alias "control" leave no trace in the parsed value.
    EXPECT_EQ(parseShortcut("ctrl+shift+f"), parseShortcut("SHIFT+F+control"));
    EXPECT_NE(parseShortcut("ctrl+f"), parseShortcut("ctrl+shift+f"));
    EXPECT_NE(parseShortcut("ctrl+f"), parseShortcut("ctrl+g"));
    EXPECT_EQ(describeShortcut(*parseShortcut("super+shift+ctrl+alt+`")), "Ctrl+Alt+Shift+Super+`");
}
