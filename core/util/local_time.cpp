#include "core/util/local_time.h"

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/numeric.h"

namespace qm {
namespace {

using Seconds = std::chrono::seconds;

// The calendar range in which the zone rules are consulted; beyond it the rules at its edge
// hold (no zone has rules for such years, and the offsets there are the last ones known).
constexpr std::int64_t kMinRuleYear = -30'000;
constexpr std::int64_t kMaxRuleYear = 30'000;

// The zone named by $TZ (a leading ':' ignored; an unknown name is UTC), else the system's.
const date::time_zone* resolve_local_zone(const char* tz) {
    try {
        if (tz != nullptr) {
            std::string_view name = tz;
            if (!name.empty() && name.front() == ':')
                name.remove_prefix(1);
            if (name.empty())
                return date::locate_zone("Etc/UTC");
            constexpr std::string_view kZoneInfo = "/usr/share/zoneinfo/";
            if (name.starts_with(kZoneInfo))
                name.remove_prefix(kZoneInfo.size());
            try {
                return date::locate_zone(name);
            } catch (const std::exception&) {
                return date::locate_zone("Etc/UTC");
            }
        }
        return date::current_zone();
    } catch (const std::exception&) {
        return nullptr;  // no time-zone data at all: treated as UTC
    }
}

// Per thread: the zone last resolved and the rule period last consulted in it. Finding the
// system's zone reads /etc/localtime and a rule lookup searches the zone's transitions, so
// converting a list of dates would otherwise pay both for every date. A changed $TZ is seen at
// once; a changed system zone within a second.
struct ZoneCache {
    bool resolved = false;
    bool tz_set = false;
    std::string tz;
    std::chrono::steady_clock::time_point resolved_at;
    const date::time_zone* zone = nullptr;
    // The period [begin, end) in seconds since the epoch in which `offset` holds.
    bool has_period = false;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    int offset = 0;
};

constexpr auto kSystemZoneRecheck = std::chrono::seconds(1);

ZoneCache& zone_cache() {
    thread_local ZoneCache cache;
    return cache;
}

const date::time_zone* local_zone() {
    ZoneCache& cache = zone_cache();
    const char* tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    const bool same = cache.resolved && cache.tz_set == (tz != nullptr) &&
                      (tz != nullptr ? cache.tz == tz : now - cache.resolved_at < kSystemZoneRecheck);
    if (!same) {
        const date::time_zone* zone = resolve_local_zone(tz);
        cache.has_period = cache.has_period && zone == cache.zone;
        cache.zone = zone;
        cache.resolved = true;
        cache.tz_set = tz != nullptr;
        cache.tz = tz != nullptr ? tz : "";
        cache.resolved_at = now;
    }
    return cache.zone;
}

std::int64_t civil_seconds(std::int64_t year, int month, int day, int hour, int minute,
                           int second) {
    return days_from_civil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second;
}

std::int64_t clamp_to_rule_range(std::int64_t seconds) {
    static const std::int64_t lowest = civil_seconds(kMinRuleYear, 1, 1, 0, 0, 0);
    static const std::int64_t highest = civil_seconds(kMaxRuleYear, 12, 31, 23, 59, 59);
    return seconds < lowest ? lowest : seconds > highest ? highest : seconds;
}

}  // namespace

Expected<Instant, LocalTimeError> local_to_utc(const LocalDateTime& local) {
    if (local.year < kMinRuleYear || local.year > kMaxRuleYear || local.month < 1 ||
        local.month > 12 || local.day < 1 || local.hour < 0 || local.hour > 23 ||
        local.minute < 0 || local.minute > 59 || local.second < 0 || local.second > 59 ||
        local.nanos < 0 || local.nanos > 999'999'999) {
        return std::unexpected(LocalTimeError::OutOfRange);
    }
    const date::year_month_day ymd{date::year{static_cast<int>(local.year)} /
                                   static_cast<unsigned>(local.month) /
                                   static_cast<unsigned>(local.day)};
    if (!ymd.ok())
        return std::unexpected(LocalTimeError::OutOfRange);  // e.g. February 30
    const std::int64_t wall =
        civil_seconds(local.year, local.month, local.day, local.hour, local.minute, local.second);
    std::int64_t offset = 0;
    if (const date::time_zone* zone = local_zone()) {
        const date::local_seconds at{Seconds{wall}};
        const date::local_info info = zone->get_info(at);
        switch (info.result) {
            case date::local_info::unique:
                offset = info.first.offset.count();
                break;
            case date::local_info::ambiguous:
                return std::unexpected(LocalTimeError::Ambiguous);
            case date::local_info::nonexistent:
                return std::unexpected(LocalTimeError::Nonexistent);
        }
    }
    const Instant result{wall - offset, local.nanos};
    if (result < min_instant() || result > max_instant()) {
        return std::unexpected(LocalTimeError::OutOfRange);
    }
    return result;
}

int local_utc_offset_seconds(Instant instant) {
    const date::time_zone* zone = local_zone();
    if (zone == nullptr)
        return 0;
    ZoneCache& cache = zone_cache();
    const std::int64_t seconds = clamp_to_rule_range(instant.seconds);
    if (cache.has_period && seconds >= cache.begin && seconds < cache.end) {
        return cache.offset;
    }
    const date::sys_info info = zone->get_info(date::sys_seconds{Seconds{seconds}});
    cache.has_period = true;
    cache.begin = info.begin.time_since_epoch().count();
    cache.end = info.end.time_since_epoch().count();
    cache.offset = static_cast<int>(info.offset.count());
    return cache.offset;
}

LocalDateTime utc_to_local(Instant instant) {
    const std::int64_t wall = instant.seconds + local_utc_offset_seconds(instant);
    const std::int64_t days = floor_div(wall, 86'400);
    const std::int64_t second_of_day = wall - days * 86'400;
    LocalDateTime local;
    const CivilDate date = civil_from_days(days);
    local.year = date.year;
    local.month = date.month;
    local.day = date.day;
    local.hour = static_cast<int>(second_of_day / 3600);
    local.minute = static_cast<int>(second_of_day / 60 % 60);
    local.second = static_cast<int>(second_of_day % 60);
    local.nanos = instant.nanos;
    return local;
}

}  // namespace qm
