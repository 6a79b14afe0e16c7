#include "core/control_characters.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(StripControlCharacters, keepsEveryOtherCharacter)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"\x01\x1f\x7f", ""},
        {"tab\there", "tabhere"},
        {"C1 \xc2\x80\xc2\x9f end", "C1  end"},
        {"Latin-1 \xc2\xa0\xc3\xa9", "Latin-1 \xc2\xa0\xc3\xa9"}, // no-break space and é stay
        {"中文 ✓", "中文 ✓"},
        {"\xc2", "\xc2"}, // a cut sequence is not a control
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(stripControlCharacters(text), expected) << text;
}
