#include "core/start_page.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(ContentSecurityPolicy, metaBecomesTheFirstHeadElement)
{
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content="P">)";
    EXPECT_EQ(withContentSecurityPolicy("<html><head><script src=a></script></head></html>", "P"),
              "<html><head>" + meta + "<script src=a></script></head></html>");
    EXPECT_EQ(withContentSecurityPolicy("<HTML><HEAD lang=en><title>x</title>", "P"),
              "<HTML><HEAD lang=en>" + meta + "<title>x</title>");
    // <header> is no <head>; without a head the meta goes first.
    EXPECT_EQ(withContentSecurityPolicy("<header></header><script src=a></script>", "P"),
              meta + "<header></header><script src=a></script>");
}

TEST(StartService, namedInTheHeadEscapedAndBehindThePolicy)
{
    EXPECT_EQ(withStartService("<head><script src=a></script></head>", "http://127.0.0.1:9527"),
              R"(<head><meta name="quillmere-service" content="http://127.0.0.1:9527"><script src=a></script></head>)");
    // An attribute value cannot be left early, whatever the text.
    EXPECT_EQ(withStartService("<head></head>", R"(x"><script>alert(1)</script><a b="&)"),
              R"(<head><meta name="quillmere-service" content="x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;)"
              R"(&lt;a b=&quot;&amp;"></head>)");
    // The shell adds the policy last, so it stays the first element of the head.
    const std::string page = withContentSecurityPolicy(withStartService("<head></head>", "http://a:1"), "P");
    EXPECT_EQ(page, R"(<head><meta http-equiv="Content-Security-Policy" content="P">)"
                    R"(<meta name="quillmere-service" content="http://a:1"></head>)");
}
