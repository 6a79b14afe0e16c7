/*
 * Tests of the text functions behind the embedded interface: choosing a file for a URL path, its
 * MIME type, the content security policy, the two meta elements put into the start page, and free
 * file names. Lambdas over a std::set stand in for the embedded files and for a folder's contents,
 * so no disk is touched. Expected pages are compared as whole strings, so a misplaced element or a
 * character left unescaped fails the test.
 */
#include "web_content.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillmere;

TEST(InterfaceFileFor, knownFilesElseTheStartPage)
{
    // The transparent comparator std::less<> lets count take a string_view without building a
    // std::string.
    const std::set<std::string, std::less<>> files = {"index.html", "static/index-abc.js", "favicon.ico"};
    auto isEmbedded = [&](std::string_view p) { return files.count(p) > 0; };
    // Leading slashes are all dropped, so //favicon.ico still finds its file. Dot segments are not
    // resolved: ../index.html is no name in the set and gets the start page as the fallback, not
    // as a match.
    const std::pair<const char *, const char *> cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/index.html", "index.html"},
        {"/static/index-abc.js", "static/index-abc.js"},
        {"//favicon.ico", "favicon.ico"},
        {"/search", "index.html"}, // a route of the interface
        {"/settings/deeper", "index.html"},
        {"/static/index-old.js", "index.html"}, // a file of an earlier build
        {"/../index.html", "index.html"},
    };
    for (const auto &[path, file] : cases) EXPECT_EQ(interfaceFileFor(path, isEmbedded), file) << path;
}

TEST(MimeTypeFor, byExtensionIgnoringCase)
{
    EXPECT_EQ(mimeTypeFor("index.html"), "text/html;charset=utf-8");
    EXPECT_EQ(mimeTypeFor("static/index-X.JS"), "text/javascript;charset=utf-8");
    EXPECT_EQ(mimeTypeFor("static/a.css"), "text/css;charset=utf-8");
    EXPECT_EQ(mimeTypeFor("static/font.woff2"), "font/woff2");
    EXPECT_EQ(mimeTypeFor("logo.svg"), "image/svg+xml");
    // The only dot belongs to the folder, so README has no extension and gets the generic type.
    EXPECT_EQ(mimeTypeFor("static.dir/README"), "application/octet-stream");
}

TEST(ContentSecurityPolicy, onlyOwnScriptsAnyHttpService)
{
    const std::string policy(contentSecurityPolicy());
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    // The policy does allow inline styles, so a search for 'unsafe-inline' alone would find
    // something; only its place after script-src is ruled out.
    EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
    EXPECT_NE(policy.find("connect-src 'self' http: https:"), std::string::npos);
}

TEST(ContentSecurityPolicy, metaBecomesTheFirstHeadElement)
{
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content="P">)";
    EXPECT_EQ(withContentSecurityPolicy("<html><head><script src=a></script></head></html>", "P"),
              "<html><head>" + meta + "<script src=a></script></head></html>");
    // The tag is found whatever its case, the element goes after the whole opening tag including
    // its attributes, and the page keeps its own spelling.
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
    // Both functions insert directly after the opening head tag, so the one called last ends up
    // first.
    EXPECT_EQ(page, R"(<head><meta http-equiv="Content-Security-Policy" content="P">)"
                    R"(<meta name="quillmere-service" content="http://a:1"></head>)");
}

TEST(UniqueFileName, suggestedNameThenNumbered)
{
    std::set<std::string> taken;
    // The set is captured by reference, so each new value of taken below changes what this lambda
    // answers.
    auto exists = [&](const std::string &n) { return taken.count(n) > 0; };
    EXPECT_EQ(uniqueFileName("report.pdf", exists), "report.pdf");
    // Number 1 is taken too, so the count goes on to 2, and the number lands before the extension.
    taken = {"report.pdf", "report (1).pdf"};
    EXPECT_EQ(uniqueFileName("report.pdf", exists), "report (2).pdf");
    taken = {"Makefile"};
    EXPECT_EQ(uniqueFileName("Makefile", exists), "Makefile (1)");
    // A dot at the very start begins no extension, so the number follows the whole name.
    taken = {".bashrc"};
    EXPECT_EQ(uniqueFileName(".bashrc", exists), ".bashrc (1)");
    taken = {};
    EXPECT_EQ(uniqueFileName("../../etc/passwd", exists), "passwd");
    EXPECT_EQ(uniqueFileName("a\\b\\c.txt", exists), "c.txt");
    // Neither a parent reference nor an empty text is a usable file name, so a fixed name takes
    // its place.
    EXPECT_EQ(uniqueFileName("..", exists), "download");
    EXPECT_EQ(uniqueFileName("", exists), "download");
}
