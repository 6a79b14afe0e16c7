/*
 * Checks that mimeTypeFor goes by the extension in either letter case.
 */
#include "core/mime_types.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(MimeTypeFor, byExtensionIgnoringCase)
{
    EXPECT_EQ(mimeTypeFor("index.html"), "text/html;charset=utf-8");
    EXPECT_EQ(mimeTypeFor("static/index-X.JS"), "text/javascript;charset=utf-8");
    EXPECT_EQ(mimeTypeFor("static/a.css"), "text/css;charset=utf-8");
    EXPECT_EQ(mimeTypeFor("static/font.woff2"), "font/woff2");
    EXPECT_EQ(mimeTypeFor("logo.svg"), "image/svg+xml");
    // The dot belongs to the folder, so there is no extension and the generic type applies.
    EXPECT_EQ(mimeTypeFor("static.dir/README"), "application/octet-stream");
}
