/*
 * Checks three text conversions: a start parameter to a route, bytes to Base64, and a folder path
 * to the Base64 of a small JSON object.
 */
#include "core/routes.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(RouteFromParam, pathAfterTheLoopbackHost)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://localhost:3001/quick-launcher", "/quick-launcher"},
        {"localhost/search?x", "/search?x"},
        {"/settings", "/"},
        {"http://localhost:3001", "/"},
        {"", "/"},
        {"http://127.0.0.1:3001/search", "/"},
        {"https://localhost/content-search?q=a/b", "/content-search?q=a/b"},
        {"http://example.com/a/localhost:80/b", "/b"}, // the first "/" after the host name
        {"http://localhost/x http://localhost/y", "/x http://localhost/y"},
    };
    for (const auto &[param, route] : cases) EXPECT_EQ(routeFromParam(param), route) << param;
}

TEST(Base64, standardAlphabetWithPadding)
{
    // Explicit lengths keep the zero bytes in the string. Two of them make 16 bits, hence three
    // digits and one "=".
    const std::pair<std::string, const char *> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto &[bytes, encoded] : cases) EXPECT_EQ(base64Encode(bytes), encoded);
}

TEST(FolderParams, backslashPathInCompactJsonThenBase64)
{
    // {"path":"C:\\Users\\me"} -> the JSON text escapes each backslash.
    EXPECT_EQ(folderParams("C:/Users/me"), base64Encode(R"({"path":"C:\\Users\\me"})"));
    // A literal result, so this check does not depend on base64Encode.
    EXPECT_EQ(folderParams("C:/Users/me"), "eyJwYXRoIjoiQzpcXFVzZXJzXFxtZSJ9");
    // The slash becomes a backslash like the one already there, and JSON then doubles both; quotes
    // are escaped and the UTF-8 letter stays as it is.
    EXPECT_EQ(folderParams("D:\\a \"b\"/\xc3\xa4"), base64Encode("{\"path\":\"D:\\\\a \\\"b\\\"\\\\\xc3\xa4\"}"));
    // Bytes that are not UTF-8 are replaced instead of throwing.
    EXPECT_EQ(folderParams("x\xff"), base64Encode("{\"path\":\"x\xef\xbf\xbd\"}"));
}
