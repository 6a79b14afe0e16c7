/*
 * Checks what InterfaceFiles answers for a request path: the start page with its headers, or an
 * embedded file by its name. The tests take a real script name from the embedded files, since
 * digests change with content. Bodies are compared by pointer where sharing matters and by text
 * where content does.
 */
#include "engine/interface_files.h"

#include "assets/embedded_files.h"
#include "core/content_security_policy.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmere;

namespace {

// Matches the name exactly, case included, and gives an empty string when the header is absent, so
// comparing with "" checks for absence.
std::string header(const InterfaceReply &reply, std::string_view name)
{
    for (const auto &[key, value] : reply.headers)
        if (key == name) return value;
    return {};
}

// A file of the built interface under static/, whose names carry a digest of their content.
std::string hashedFile()
{
    for (const EmbeddedFile &file : embeddedFiles())
        if (file.path.starts_with("static/") && file.path.ends_with(".js")) return std::string(file.path);
    return {};
}

} // namespace

TEST(InterfaceFiles, theStartPageForRoutesWithThePolicyAsAHeaderAndNoCaching)
{
    InterfaceFiles files("http://127.0.0.1:9527");
    // The last path matches no embedded file, yet it must get the start page as HTML, not an empty
    // reply.
    for (const char *path : {"/", "/search", "/settings/x", "/index.html", "/no-such-file.js"}) {
        const auto reply = files.reply(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->mimeType, "text/html") << path;
        EXPECT_EQ(header(*reply, "Content-Type"), "text/html;charset=utf-8");
        EXPECT_EQ(header(*reply, "Content-Security-Policy"), contentSecurityPolicy()) << path;
        EXPECT_EQ(header(*reply, "Cache-Control"), "no-cache") << path;
        EXPECT_NE(reply->body->find(R"(<meta name="quillmere-service" content="http://127.0.0.1:9527">)"),
                  std::string::npos);
        // The policy is a header now, not a tag the page could be served without.
        EXPECT_EQ(reply->body->find("Content-Security-Policy"), std::string::npos);
    }
    // Compares the two body pointers, not their text, so equal copies would fail.
    EXPECT_EQ(files.reply("/")->body, files.reply("/search")->body) << "decompressed once, then shared";
}

TEST(InterfaceFiles, hashedFilesAreCachedForGoodAndDecompressedOnce)
{
    const std::string name = hashedFile();
    ASSERT_FALSE(name.empty()) << "the build embeds the interface's static/ files";
    InterfaceFiles files(std::nullopt);
    // Embedded paths have no leading slash but request paths do: "static/a.js" is asked for as
    // "/static/a.js".
    const auto first = files.reply("/" + name);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mimeType, "text/javascript");
    EXPECT_EQ(header(*first, "Cache-Control"), "max-age=31536000, immutable");
    EXPECT_EQ(header(*first, "Content-Security-Policy"), "");
    EXPECT_EQ(*first->body, *decompress(*findEmbeddedFile(name)));
    EXPECT_EQ(files.reply("/" + name)->body.get(), first->body.get());
}

TEST(InterfaceFiles, withoutAStartServiceThePageNamesNone)
{
    InterfaceFiles files(std::nullopt);
    EXPECT_EQ(files.reply("/")->body->find("quillmere-service"), std::string::npos);
}
