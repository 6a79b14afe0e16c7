/*
 * Checks that redactAccessTokens replaces the value of each Authorization query parameter in free
 * text, in either letter case, and leaves the rest of the text as it was.
 */
#include "core/redaction.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(RedactAccessTokens, everyAuthorizationValueGoesWhateverSurroundsIt)
{
    // A value ends at "&", "#", a space, a quote or a closing bracket. "%2B" inside a plain
    // address belongs to the value and goes with it, but in the percent-encoded address the value
    // stops at "%26", the encoded "&". An empty value gets no marker.
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1:8/api/download/%2Fa.txt?Authorization=5f3a9c&x-proxy=srv%201",
         "http://127.0.0.1:8/api/download/%2Fa.txt?Authorization=[redacted]&x-proxy=srv%201"},
        {"GET http://h/api/download/x?Authorization=abc.def-_~%2B 404 (Not Found)",
         "GET http://h/api/download/x?Authorization=[redacted] 404 (Not Found)"},
        {"Access to fetch at 'http://h/d?t=1&authorization=abc#frag' from origin 'quillmere://app' was blocked",
         "Access to fetch at 'http://h/d?t=1&authorization=[redacted]#frag' from origin 'quillmere://app' was blocked"},
        {"two: \"http://a/?AUTHORIZATION=one\" (http://b/?Authorization=two)",
         "two: \"http://a/?AUTHORIZATION=[redacted]\" (http://b/?Authorization=[redacted])"},
        // An address inside another address's query.
        {"http://h/open?next=http%3A%2F%2Fs%2Fd%3FAuthorization%3Dabc%26t%3D1",
         "http://h/open?next=http%3A%2F%2Fs%2Fd%3FAuthorization%3D[redacted]%26t%3D1"},
        {"http://h/d?Authorization=", "http://h/d?Authorization="},
        // Not a parameter of that name: left alone.
        {"http://h/d?x-Authorization=abc&myauthorization=def", "http://h/d?x-Authorization=abc&myauthorization=def"},
        {"missing or invalid Authorization header", "missing or invalid Authorization header"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(redactAccessTokens(text), expected) << text;
}
