/*
 * Checks how interfaceFileFor turns a request path into the name of an embedded file, asking a
 * predicate which names exist. Leading slashes are dropped; a path that then names no file gets
 * index.html.
 */
#include "core/interface_files.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillmere;

TEST(InterfaceFileFor, knownFilesElseTheStartPage)
{
    // std::less<> lets count take a string_view without building a string.
    const std::set<std::string, std::less<>> files = {"index.html", "static/index-abc.js", "favicon.ico"};
    auto isEmbedded = [&](std::string_view p) { return files.count(p) > 0; };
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
