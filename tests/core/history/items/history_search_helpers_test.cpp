/*
 * Pins how history search ranks a clip, decides whether a row matches, reads time limits and
 * filters by source process. Two builders make the text and image records, and the larger tests
 * walk a table of named rows, so a failure prints the row that broke. Ranking yields a key of
 * time, score, top flag and sub_index, while the matching helpers give a plain yes or no. The
 * functions work on the values passed in, apart from bare dates, which depend on the time zone
 * that the test sets first.
 */
#include "core/history/items/history_search_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace qm {
namespace {

ClipRecord text_clip(std::optional<std::string> title, std::string body,
                     std::string description = "") {
    ClipRecord record;
    // The copy into id has to come before body is moved from below, since a moved-from string has
    // an unspecified value.
    record.id = body;
    record.kind = ClipKind::TextClipItem;
    record.title = std::move(title);
    record.body_text = std::move(body);
    record.description = std::move(description);
    // A fixed creation time keeps the expected keys independent of the clock. The sort option test
    // overwrites it where order matters.
    record.create_time = Instant{1'700'000'000, 0};
    return record;
}

// The body stays unset, so an image row can match only through its title, description or path.
ClipRecord image_clip(std::optional<std::string> title, std::optional<std::string> path,
                      std::string description = "") {
    ClipRecord record;
    record.kind = ClipKind::ImageClipItem;
    record.title = std::move(title);
    record.image_path = std::move(path);
    record.description = std::move(description);
    return record;
}

// With nothing to search for, the score is 0, but the key still carries the creation time, the top
// flag and a negative sub_index unchanged.
TEST(RankSearchHit, EmptyQueryScoresZero) {
    ClipRecord record = text_clip("title", "body");
    record.is_top = true;
    record.sub_index = -3;
    const SearchRankKey key = rank_search_hit(record, "", std::nullopt);
    EXPECT_EQ(key, (SearchRankKey{record.create_time, 0, true, -3}));
}

// A score is a tier base plus a match quality: 1'000'000 for the title, 100'000 for the plain text
// and 10'000 for the description. A prefix has quality 100, so a plain-text prefix gives 100'100.
// The gaps between the bases are far wider than the quality, which keeps the tiers from
// overlapping. Tiers are not summed: a title at 1'000'060 gains nothing from a body that matches
// too.
TEST(RankSearchHit, ScoresByTheBestTierThatMatched) {
    struct Case {
        const char* name;
        ClipRecord record;
        std::int32_t score;
    };
    const Case cases[] = {
        // "abc" at UTF-16 offset 6 of 9 units: 80 - 6 * 30 / 9 = 60.
        {"title substring", text_clip("hello abc", "zzz"), 1'000'060},
        {"title prefix", text_clip("abc", "zzz"), 1'000'100},
        {"plain-text prefix", text_clip("zzz", "abc def"), 100'100},
        {"description prefix", text_clip("zzz", "qqq", "abc"), 10'100},
        // Without a title the primary text stands in for it, here the body.
        {"no title", text_clip(std::nullopt, "abc def"), 1'000'100},
        {"empty title", text_clip("", "abc def"), 1'000'100},
        // A weaker title match still outranks a perfect plain-text match.
        {"title beats body", text_clip("hello abc", "abc"), 1'000'060},
        {"nothing scored", text_clip("zzz", "qqq", "www"), 0},
    };
    for (const Case& c : cases) {
        // The query is the same for each row, so the scores differ only by where the text sits in
        // the record.
        EXPECT_EQ(rank_search_hit(c.record, "abc", std::nullopt).score, c.score) << c.name;
    }
}

TEST(RankSearchHit, KindMatchAloneScoresBelowEveryFuzzyMatch) {
    // A command is searched by its text, which is neither its primary nor its plain text.
    ClipRecord command = text_clip(std::nullopt, "git status --short");
    command.kind = ClipKind::CmdClipItem;
    // The upper-case query finds the lower-case word, so the kind test ignores ASCII case.
    EXPECT_EQ(rank_search_hit(command, "STATUS", std::nullopt).score, kKindMatchScore);
    command.description = "status of the tree";
    // The description now starts with the word and gives 10'000 + 100. The kind score is replaced,
    // not added on top.
    EXPECT_EQ(rank_search_hit(command, "STATUS", std::nullopt).score, 10'100);
    // Two terms that each match the body, though the query as a whole is found nowhere.
    const ClipRecord two_terms = text_clip("zzz", "hello big world");
    EXPECT_EQ(rank_search_hit(two_terms, "hello world", std::nullopt).score, kKindMatchScore);
    // A row that fails the kind test as well drops to 0.
    EXPECT_EQ(rank_search_hit(text_clip("zzz", "qqq"), "abc", std::nullopt).score, 0);
}

// Ranking has a second overload that takes texts and a query prepared beforehand. It must agree
// with the plain one in the whole key, not just in the score.
TEST(RankSearchHit, PreparedTextsGiveTheSameKey) {
    ClipRecord record = text_clip("zzz", "hello abc", "abc");
    record.is_top = true;
    record.sub_index = 4;
    // Later than the creation time, so sort option 1 changes the time in the key. With equal
    // times, an overload that ignored the option would still pass.
    record.last_access = Instant{1'800'000'000, 0};
    // "abc" is inside the body and at the start of the description, "hello" starts the body, "qqq"
    // is nowhere, and the empty query takes the zero-score path.
    for (const std::string_view query : {"abc", "hello", "qqq", ""}) {
        for (const std::optional<std::uint32_t> option :
             {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{1}}) {
            EXPECT_EQ(rank_search_hit(record, make_clip_search_texts(record),
                                      make_clip_search_query(query), option),
                      rank_search_hit(record, query, option))
                << query;
        }
    }
}

TEST(RankSearchHit, SortOptionOneOrdersByTheLaterOfUseAndCreation) {
    ClipRecord used_today = text_clip("a", "a");
    used_today.create_time = Instant{1'000'000, 0};
    // The 5 nanoseconds check that the whole Instant reaches the key, not only its seconds.
    used_today.last_access = Instant{2'000'000, 5};
    ClipRecord never_used = text_clip("b", "b");
    never_used.create_time = Instant{1'500'000, 0};
    ClipRecord used_before_creation = text_clip("c", "c");
    used_before_creation.create_time = Instant{1'000'000, 0};
    // Use before creation must not pull the row back: the later of 900'000 and 1'000'000 is the
    // creation time.
    used_before_creation.last_access = Instant{900'000, 0};

    EXPECT_EQ(rank_search_hit(used_today, "", 1u).time, (Instant{2'000'000, 5}));
    EXPECT_EQ(rank_search_hit(never_used, "", 1u).time, (Instant{1'500'000, 0}));
    EXPECT_EQ(rank_search_hit(used_before_creation, "", 1u).time, (Instant{1'000'000, 0}));
    // Any other option, or none, orders by creation.
    for (const std::optional<std::uint32_t> option :
         {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{0},
          std::optional<std::uint32_t>{2}}) {
        EXPECT_EQ(rank_search_hit(used_today, "", option).time, (Instant{1'000'000, 0}));
    }
}

TEST(RowMatchesQuery, BlankQueryMatchesEveryRow) {
    for (const ClipRecord& record :
         {text_clip("t", "b"), image_clip(std::nullopt, std::nullopt), ClipRecord{}}) {
        EXPECT_TRUE(row_matches_query(record, ""));
        // U+3000, the ideographic space, takes three bytes in UTF-8, so a trim that knows only
        // ASCII blanks would leave a query that matches nothing.
        EXPECT_TRUE(row_matches_query(record, " \t\u3000"));
    }
}

TEST(RowMatchesQuery, MatchesOtherKindsByKindTestTitleBodyOrDescription) {
    struct Case {
        const char* name;
        ClipRecord record;
        const char* query;
        bool matches;
    };
    // Title and description are empty here, so the row can match only through the command text.
    ClipRecord command = text_clip(std::nullopt, "make install");
    command.kind = ClipKind::CmdClipItem;
    // Title and body differ on purpose: "me" occurs only in the body and "zz" only in the title.
    ClipRecord favorite = text_clip("zzz", "find me");
    favorite.kind = ClipKind::FavoriteClipItem;
    const Case cases[] = {
        // Terms spread over the body: only the kind test finds them.
        {"kind test alone", text_clip("zzz", "find the way home"), "find home", true},
        {"command text by the kind test", command, "INSTALL", true},
        {"title", text_clip("find me", "qqq"), "find", true},
        {"body", text_clip("zzz", "find me"), "find", true},
        {"description", text_clip("zzz", "qqq", "find me"), "find", true},
        {"primary text without title", text_clip(std::nullopt, "find me"), "find", true},
        // A favorite's body is not searched; its title still is.
        {"favorite body", favorite, "me", false},
        {"favorite title", favorite, "zz", true},
        {"nothing", text_clip("zzz", "qqq", "www"), "find", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_matches_query(c.record, c.query), c.matches) << c.name;
    }
}

// The searched name is the last path component, split at both kinds of slash. Trailing separators
// and "." are skipped, so "/tmp/shot.png/." gives "shot.png", while ".." or a bare drive gives no
// name at all. A title that is the placeholder after trimming counts as absent, and the
// description is still searched.
TEST(RowMatchesQuery, MatchesImagesByTitleDescriptionOrFileName) {
    struct Case {
        const char* name;
        ClipRecord record;
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {"title", image_clip("Sunset", std::nullopt), "sun", true},
        {"placeholder title skipped", image_clip("(no title)", std::nullopt), "title", false},
        {"placeholder in any case", image_clip(" (No Title) ", std::nullopt), "no", false},
        {"placeholder, description", image_clip("(NO TITLE)", std::nullopt, "sea view"), "sea",
         true},
        {"file name", image_clip(std::nullopt, "/home/u/Pictures/beach.png"), "beach", true},
        {"windows file name", image_clip(std::nullopt, "C:\\pics\\beach.png"), "beach", true},
        {"folder before a trailing backslash", image_clip(std::nullopt, "C:\\pics\\holiday\\"),
         "holiday", true},
        {"earlier folders do not count", image_clip(std::nullopt, "/home/u/Pictures/beach.png"),
         "pictures", false},
        {"dot components skipped", image_clip(std::nullopt, "/tmp/shot.png/."), "shot", true},
        {"parent component", image_clip(std::nullopt, "/tmp/a/.."), "a", false},
        {"drive only", image_clip(std::nullopt, "C:\\"), "c", false},
        {"no path", image_clip(std::nullopt, std::nullopt), "a", false},
        {"blank path", image_clip(std::nullopt, "  "), "a", false},
    };
    for (const Case& c : cases) {
        // The kind test plays no part for images.
        EXPECT_EQ(row_matches_query(c.record, c.query), c.matches) << c.name;
    }
}

TEST(TimeBounds, ReadsOffsetsDatesAndUtcDateTimes) {
    // Set before the first parse, because the bare-date rows expect UTC+8 whatever zone the
    // machine uses.
    const test::ScopedTimeZone zone("Asia/Shanghai");
    const Instant utc_midnight{1'772'323'200, 0};  // 2026-03-01T00:00:00Z
    struct Case {
        const char* text;
        std::optional<Instant> bound;
    };
    // A bare date means local midnight: 1'772'323'200 - 28'800 = 1'772'294'400. A date and time
    // joined by T without an offset is UTC, but with a space the Z or offset is required. An
    // offset is subtracted, so 23:59:59-02:30 lies 86'399 + 9'000 = 95'399 seconds after UTC
    // midnight. Impossible dates, hour 24, missing seconds and trailing text give no bound rather
    // than an adjusted one.
    const Case cases[] = {
        {"2026-03-01", Instant{utc_midnight.seconds - 8 * 3600, 0}},
        {"  2026-03-01\t", Instant{utc_midnight.seconds - 8 * 3600, 0}},
        {"2026-3-1", Instant{utc_midnight.seconds - 8 * 3600, 0}},
        {"2026-03-01T00:00:00", utc_midnight},
        {"2026-03-01T00:00:00+08:00", Instant{utc_midnight.seconds - 8 * 3600, 0}},
        {"2026-03-01 00:00:00Z", utc_midnight},
        {"2026-03-01t00:00:00.5z", Instant{utc_midnight.seconds, 500'000'000}},
        {"2026-03-01T23:59:59-02:30", Instant{utc_midnight.seconds + 86'399 + 9000, 0}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-03-01T24:00:00", std::nullopt},
        {"2026-03-01T00:00", std::nullopt},
        {"2026-03-01T00:00:00 extra", std::nullopt},
        {"2026-03-01 00:00:00", std::nullopt},
        {"2026-03-01T00:00:00 UTC", std::nullopt},
        {"20260301", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_time_bound_text(c.text), c.bound) << c.text;
    }
}

// On the day with two midnights the later one would be 3600 seconds on, at 1'699'160'400.
TEST(TimeBounds, LocalMidnightTakesTheEarlierOfTwoAndNoneWhenSkipped) {
    // Havana turns its clocks back from 01:00 to 00:00 on 2023-11-05 and forward from 00:00 to
    // 01:00 on 2023-03-12.
    const test::ScopedTimeZone zone("America/Havana");
    // 00:00 CDT (UTC-4) comes before 00:00 CST (UTC-5).
    EXPECT_EQ(parse_time_bound_text("2023-11-05"), (Instant{1'699'156'800, 0}));
    // A skipped midnight gives no bound; it is not moved to 01:00.
    EXPECT_EQ(parse_time_bound_text("2023-03-12"), std::nullopt);
    // The next day resolves normally, already at UTC-4: 04:00 UTC.
    EXPECT_EQ(parse_time_bound_text("2023-03-13"), (Instant{1'678'680'000, 0}));
}

TEST(TimeBounds, OnlyJsonStringsAreRead) {
    // The number is the very instant that the string below parses to, and the object holds a valid
    // date, yet neither is converted.
    const Json values[] = {Json(nullptr), Json(1'772'323'200), Json(true), Json::array(),
                           Json::object({{"date", "2026-03-01"}})};
    for (const Json& value : values) {
        EXPECT_EQ(parse_time_bound_value(&value), std::nullopt) << value.dump();
    }
    // A null pointer is a separate case from the JSON null above, and gives no bound either.
    EXPECT_EQ(parse_time_bound_value(nullptr), std::nullopt);
    const Json text("2026-03-01T00:00:00Z");
    EXPECT_EQ(parse_time_bound_value(&text), (Instant{1'772'323'200, 0}));
}

TEST(ProcessFilter, MatchesNamesAndTheForegroundEntry) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string process;
        std::optional<Names> filter;
        std::string foreground;
        bool matches;
    };
    // Names are compared trimmed and without regard to ASCII case. A filter with no usable entry
    // lets everything through, just like no filter. The entry "foreground" stands for the
    // foreground process name, so it matches only when that name equals the source process. Two
    // empty names do not count as equal.
    const Case cases[] = {
        {"no filter", "code.exe", std::nullopt, "", true},
        {"empty list", "code.exe", Names{}, "", true},
        {"blank entries only", "code.exe", Names{" ", "", "\u3000"}, "", true},
        {"same name, other case and blanks", " Code.EXE", Names{"code.exe "}, "", true},
        {"other name", "code.exe", Names{"notepad.exe"}, "", false},
        {"second entry", "code.exe", Names{"notepad.exe", "CODE.exe"}, "", true},
        {"foreground equal", "code.exe", Names{" Foreground "}, "Code.exe", true},
        {"foreground other", "code.exe", Names{"foreground"}, "notepad.exe", false},
        {"foreground unknown", "code.exe", Names{"foreground"}, "", false},
        {"no source process", "", Names{"code.exe"}, "", false},
        {"no source process, foreground", "", Names{"foreground"}, "code.exe", false},
        {"no source process, no foreground", "", Names{"foreground"}, "", false},
    };
    for (const Case& c : cases) {
        // The span only views the vector held by the case, which outlives the call. An absent
        // filter stays absent, so it is tested apart from an empty list.
        std::optional<std::span<const std::string>> filter;
        if (c.filter) {
            filter = std::span<const std::string>(*c.filter);
        }
        EXPECT_EQ(matches_process_filter(c.process, filter, c.foreground), c.matches) << c.name;
    }
}

TEST(ContainsIgnoreAsciiCase, FoldsAsciiLettersOnly) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool contained;
    };
    // An empty needle is contained in any text, even an empty one. The umlaut row differs only in
    // the case of a non-ASCII letter and must not match.
    const Case cases[] = {
        {"Hello World", "WORLD", true},
        {"abc", "", true},
        {"", "", true},
        {"", "a", false},
        {"WeChat.exe", "chat", true},
        {"\u00c4bc", "\u00e4bc", false},
        {"abc", "abcd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains_ignore_ascii_case(c.haystack, c.needle), c.contained)
            << c.haystack << " / " << c.needle;
    }
}

}  // namespace
}  // namespace qm
