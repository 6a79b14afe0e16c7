/*
 * Checks that decimal text counting 100 ns ticks since 1601 becomes ISO UTC, up to the end of year
 * 9999, and that anything else gives nullopt.
 */
#include "core/file_time.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(FileTime, isoUtc)
{
    // 116444736000000000 ticks / 10,000,000 = 11,644,473,600 seconds from 1601 to 1970.
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"0", "1601-01-01T00:00:00Z"},
        {"116444736000000000", "1970-01-01T00:00:00Z"},
        {"133485408000000000", "2024-01-01T00:00:00Z"},
        {"133485408019999999", "2024-01-01T00:00:01Z"}, // ticks below a second are dropped
        {"2650467743990000000", "9999-12-31T23:59:59Z"},
        {"2650467744000000000", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"12x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto &[ticks, iso] : cases) EXPECT_EQ(isoFromFileTime(ticks), iso) << ticks;
}
