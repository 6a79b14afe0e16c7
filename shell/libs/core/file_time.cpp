/*
 * Turns tick text into a UTC timestamp by shifting the epoch and splitting the seconds into a day
 * and a time of day.
 */
#include "core/file_time.h"

#include "core/decimal.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace quillmere {

std::optional<std::string> isoFromFileTime(std::string_view ticks)
{
    using namespace std::chrono;
    const auto value = parseDecimal<std::uint64_t>(ticks);
    if (!value) return std::nullopt;
    // 1601-01-01 is 11644473600 s before 1970-01-01; years past 9999 do not fit the format.
    constexpr std::int64_t epochOffset = 11644473600;
    // Dividing before the cast leaves at most about 1.8e12, so the signed value cannot overflow;
    // fractions of a second are dropped. Ticks 116444736000000000 give 0, hence
    // 1970-01-01T00:00:00Z.
    const auto unixSeconds = static_cast<std::int64_t>(*value / 10'000'000) - epochOffset;
    if (unixSeconds > 253402300799) return std::nullopt;
    const sys_seconds when{seconds{unixSeconds}};
    // floor rounds towards the past, so times before 1970 keep a non-negative time of day: -1 s is
    // 23:59:59 on 1969-12-31.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return std::string(text);
}

} // namespace quillmere
