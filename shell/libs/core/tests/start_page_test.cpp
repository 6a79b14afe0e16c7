#include "core/start_page.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(StartService, namedInTheHeadEscaped)
{
    EXPECT_EQ(withStartService("<head><script src=a></script></head>", "http://127.0.0.1:9527"),
              R"(<head><meta name="quillmere-service" content="http://127.0.0.1:9527"><script src=a></script></head>)");
    // An attribute value cannot be left early, whatever the text.
    EXPECT_EQ(withStartService("<head></head>", R"(x"><script>alert(1)</script><a b="&)"),
              R"(<head><meta name="quillmere-service" content="x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;)"
              R"(&lt;a b=&quot;&amp;"></head>)");
    // <header> is no <head>; without a head the element goes first, still before every script.
    EXPECT_EQ(withStartService("<header></header><script src=a></script>", "http://a:1"),
              R"(<meta name="quillmere-service" content="http://a:1"><header></header><script src=a></script>)");
    EXPECT_EQ(withStartService("<HTML><HEAD lang=en><title>x</title>", "http://a:1"),
              R"(<HTML><HEAD lang=en><meta name="quillmere-service" content="http://a:1"><title>x</title>)");
}
