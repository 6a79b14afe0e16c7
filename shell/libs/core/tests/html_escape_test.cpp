#include "core/html_escape.h"

#include <gtest/gtest.h>

#include <utility>

using namespace quillmere;

TEST(HtmlEscape, markupCharactersBecomeReferencesOthersStay)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", "&gt;"},
        {"\"", "&quot;"},
        {"'", "&#39;"},
        // A reference in the input is escaped again, so the text reads back as it was written.
        {"&amp;", "&amp;amp;"},
        {R"(x"><script>alert('1')</script>)", "x&quot;&gt;&lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;"},
        {"中文 é ✓", "中文 é ✓"},
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
    };
    for (const auto &[text, escaped] : cases) EXPECT_EQ(htmlEscape(text), escaped) << text;
}
