/*
 * Checks the policy by substring: the semicolon right after script-src 'self' proves that no
 * further script source follows, while connect-src admits any http or https host.
 */
#include "core/content_security_policy.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(ContentSecurityPolicy, onlyOwnScriptsAnyHttpService)
{
    const std::string policy(contentSecurityPolicy());
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    EXPECT_EQ(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
    EXPECT_NE(policy.find("connect-src 'self' http: https:"), std::string::npos);
}
