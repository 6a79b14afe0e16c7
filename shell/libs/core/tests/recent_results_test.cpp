/*
 * Checks that RecentResults gives one id per remembered row and that find returns null for an id
 * it did not issue or has since forgotten.
 */
#include "core/recent_results.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(RecentResults, onlyIdsOfRecentSetsNameRows)
{
    RecentResults recent(2);
    const auto first = recent.remember({{"a", "local", "/a", 0, "", false}, {"b", "local", "/b", 0, "", false}});
    ASSERT_EQ(first.size(), 2u);
    ASSERT_NE(recent.find(first[1]), nullptr);
    EXPECT_EQ(recent.find(first[1])->fullPath, "/b");
    for (const char *forged : {"", "/etc/passwd", "1-2", "1-", "-0", "9-0", "1-0x"})
        EXPECT_EQ(recent.find(forged), nullptr) << forged;

    const auto second = recent.remember({{"c", "local", "/c", 0, "", false}});
    EXPECT_NE(recent.find(first[0]), nullptr);
    // An empty set takes a place too: with room for two, it pushes out the first set while the
    // second stays.
    recent.remember({});
    EXPECT_EQ(recent.find(first[0]), nullptr); // the oldest set is forgotten
    EXPECT_EQ(recent.find(second[0])->fullPath, "/c");
}
