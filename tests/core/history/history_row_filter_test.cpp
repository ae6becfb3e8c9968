/*
 * Checks which history rows a filter keeps and in what order, and how light rows are read from the
 * store. The filter tests work in memory: inputs are turned into a context once, and that context
 * is then matched against records, light rows or index rows. Where several paths answer the same
 * question, the plain record filter on one worker is the reference for the others. The remaining
 * tests write clips through a store connection, bend single columns with SQL and read the rows
 * back, so they also fix what happens to values of an unexpected type.
 */
#include "core/history/history_row_filter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/search/items/clip_search_texts.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

Instant at(std::string_view rfc3339) {
    return parse_rfc3339(rfc3339).value();
}

// The id is replaced so that tests can name their rows, and both times are set alike. Tests in
// which time plays no part leave `created` at its default.
ClipRecord text_clip(std::string id, std::string text, Instant created = {}) {
    ClipRecord record = new_text_clip(std::move(text), "editor.exe");
    record.id = std::move(id);
    record.create_time = created;
    record.update_time = created;
    return record;
}

// The current time is an argument, so the rolling windows can be tested at exact bounds without
// reading the clock.
FilterContext context_with(ClipListRequest request, Instant now = {}) {
    FilterInputs inputs;
    inputs.request = std::move(request);
    inputs.now = now;
    return make_filter_context(std::move(inputs));
}

// Sets TZ for one test and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The value is copied before setenv runs, because the pointer from getenv may not survive
        // a change to the environment.
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
    }
    // The environment belongs to the whole process, so the old zone must be back before another
    // test compares local dates.
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

private:
    // Empty when TZ was not set. The destructor then unsets it, since the C library treats an
    // empty TZ differently from a missing one.
    std::optional<std::string> previous_;
};

TEST(HistoryRowFilter, RollingWindowsCountBackFromNowWhateverTheCalendarDay) {
    // Half past midnight separates elapsed time from calendar days: a clip from 00:29 on the day
    // before is only one date back, yet already outside the 24 hours of code 1.
    const Instant now = at("2026-03-02T00:30:00Z");
    struct Case {
        std::int32_t code;
        const char* created;
        bool kept;
    };
    // Codes 1, 2, 7 and 30 are lengths in days of 24 hours. For 30 the bound falls on January 31
    // at 00:30, as the window spans the 28 days of February. The bound itself is kept, and a clip
    // one nanosecond older is not.
    const Case cases[] = {
        {1, "2026-03-01T00:31:00Z", true},   // 23 h 59 min ago
        {1, "2026-03-01T00:29:00Z", false},  // 24 h 1 min ago
        {1, "2026-03-01T00:30:00Z", true},   // exactly 24 h: at the bound
        {1, "2026-03-01T00:29:59.999999999Z", false},
        {2, "2026-02-28T00:31:00Z", true},
        {2, "2026-02-28T00:29:00Z", false},
        {7, "2026-02-23T00:31:00Z", true},
        {7, "2026-02-23T00:29:00Z", false},
        {30, "2026-01-31T00:31:00Z", true},
        {30, "2026-01-31T00:29:00Z", false},
        {0, "1990-01-01T00:00:00Z", true},
        {5, "1990-01-01T00:00:00Z", true},  // an unknown code keeps everything
    };
    for (const Case& c : cases) {
        ClipListRequest request;
        request.create_time_filter = c.code;
        const FilterContext context = context_with(request, now);
        EXPECT_EQ(match_history_row(context, text_clip("a", "x", at(c.created))), c.kept)
            << c.code << " " << c.created;
    }
}

TEST(HistoryRowFilter, RangeBoundsAreInclusiveAndUnreadableOnesDoNotLimit) {
    // Code -1 selects the range. With no start given, the range is open at that side, so a clip
    // from 1990 passes.
    ClipListRequest only_end;
    only_end.create_time_filter = -1;
    only_end.create_time_filter_end = Json("2026-03-01T10:00:00Z");
    const FilterContext context = context_with(only_end);
    EXPECT_TRUE(match_history_row(context, text_clip("a", "x", at("1990-01-01T00:00:00Z"))));
    EXPECT_TRUE(match_history_row(context, text_clip("a", "x", at("2026-03-01T10:00:00Z"))));
    // One nanosecond past the end is enough to be refused, so the comparison must not round to
    // seconds or milliseconds.
    EXPECT_FALSE(
        match_history_row(context, text_clip("a", "x", at("2026-03-01T10:00:00.000000001Z"))));

    // The copy keeps code -1 but swaps the end for a number. The start must still limit when the
    // end cannot be read: each bound stands on its own.
    ClipListRequest both = only_end;
    both.create_time_filter_start = Json("2026-03-01T09:00:00+00:00");
    both.create_time_filter_end = Json(12345);  // not a string: no bound
    const FilterContext open_end = context_with(both);
    EXPECT_FALSE(match_history_row(open_end, text_clip("a", "x", at("2026-03-01T08:59:59Z"))));
    EXPECT_TRUE(match_history_row(open_end, text_clip("a", "x", at("2030-01-01T00:00:00Z"))));
}

TEST(HistoryRowFilter, OneDayWindowComparesLocalDates) {
    // Must be in place before the context is made and stay until the last match, since both may
    // turn times into local dates.
    const ScopedTimeZone zone("Asia/Shanghai");
    ClipListRequest request;
    // Code -2 selects the single day named by the date field.
    request.create_time_filter = -2;
    request.create_time_filter_date = Json("2026-03-01");
    const FilterContext context = context_with(request);
    struct Case {
        const char* created;
        bool kept;
    };
    // Shanghai is eight hours ahead of UTC, so local March 1 runs from 16:00Z on February 28 up
    // to, but not including, 16:00Z on March 1. The last case has the same month and day a year
    // earlier, so the year has to count too.
    for (const Case c :
         {Case{"2026-02-28T15:59:59Z", false}, Case{"2026-02-28T16:00:00Z", true},
          Case{"2026-03-01T15:59:59Z", true}, Case{"2026-03-01T16:00:00Z", false},
          Case{"2026-03-01T08:00:00+08:00", true}, Case{"2025-03-01T04:00:00Z", false}}) {
        EXPECT_EQ(match_history_row(context, text_clip("a", "x", at(c.created))), c.kept)
            << c.created;
    }

    // A date that cannot be read lifts the limit instead of refusing every row.
    ClipListRequest unreadable = request;
    unreadable.create_time_filter_date = Json("yesterday");
    EXPECT_TRUE(match_history_row(context_with(unreadable),
                                  text_clip("a", "x", at("1999-01-01T00:00:00Z"))));
}

TEST(HistoryRowFilter, PinUsageHiddenAndProcessChecks) {
    ClipRecord pinned_image = text_clip("img", "");
    pinned_image.kind = ClipKind::ImageClipItem;
    pinned_image.body_text.reset();
    pinned_image.is_top = true;
    pinned_image.image_path = "/pictures/cat.png";

    FilterInputs inputs;
    // Selector 2 refuses pinned rows and selector 1 keeps them.
    inputs.pin_selector = 2;
    EXPECT_FALSE(match_history_row(make_filter_context(inputs), pinned_image));
    inputs.pin_selector = 1;
    EXPECT_TRUE(match_history_row(make_filter_context(inputs), pinned_image));
    // The selector is still 1, which has just let this row through, so the refusal can come only
    // from the hidden id.
    inputs.hidden_ids = {"img"};
    EXPECT_FALSE(match_history_row(make_filter_context(inputs), pinned_image));

    ClipRecord used = text_clip("u", "hello");
    used.usage_count = 1;
    ClipRecord unused = text_clip("n", "hello");
    ClipListRequest request;
    // Code 1 keeps rows that were used and code 2 those that never were. The used row also passes
    // under code 3, so an unknown code does not filter it out.
    request.usage_filter = 1;
    EXPECT_TRUE(match_history_row(context_with(request), used));
    EXPECT_FALSE(match_history_row(context_with(request), unused));
    request.usage_filter = 2;
    EXPECT_FALSE(match_history_row(context_with(request), used));
    EXPECT_TRUE(match_history_row(context_with(request), unused));
    request.usage_filter = 3;
    EXPECT_TRUE(match_history_row(context_with(request), used));
}

TEST(HistoryRowFilter, ProcessFilterOfBlankNamesFiltersNothing) {
    ClipRecord record = text_clip("a", "hello");
    record.source_process_name = "Code.exe";
    struct Case {
        std::optional<std::vector<std::string>> names;
        std::string foreground;
        bool kept;
    };
    // Names are compared without regard to case or surrounding blanks, so " code.EXE " finds
    // "Code.exe". A list with only blank names counts as no filter. The word "foreground", in any
    // case, stands for the process in front; when none is known it matches nothing, rather than
    // lifting the filter.
    const Case cases[] = {
        {std::vector<std::string>{" ", "", "\t"}, "", true},
        {std::nullopt, "", true},
        {std::vector<std::string>{"notepad.exe"}, "", false},
        {std::vector<std::string>{" code.EXE "}, "", true},
        {std::vector<std::string>{"Foreground"}, "code.exe", true},
        {std::vector<std::string>{"foreground"}, "", false},
        {std::vector<std::string>{"foreground"}, "notepad.exe", false},
    };
    for (const Case& c : cases) {
        FilterInputs inputs;
        inputs.request.process_filter = ClipProcessFilterSpec{c.names};
        inputs.foreground_process = c.foreground;
        const FilterContext context = make_filter_context(inputs);
        EXPECT_EQ(match_history_row(context, record), c.kept) << c.foreground;
        // The light row carries the same process name, so both matchers have to reach the same
        // answer in each case.
        ClipListRow row;
        row.id = "a";
        row.source_process = record.source_process_name;
        EXPECT_EQ(match_light_row(context, row), c.kept) << c.foreground;
    }
}

TEST(HistoryRowFilter, UrlFilterTestsTheTitleWhenTheBodyHasNoLink) {
    ClipRecord link = text_clip("l", "see the page");
    link.kind = ClipKind::LinkClipItem;
    link.title = "https://example.org/page";
    FilterInputs inputs;
    inputs.type_filter = "url";
    EXPECT_TRUE(match_history_row(make_filter_context(inputs), link));
    // Kind and inputs stay the same and only the title changes, so being a link item is not
    // enough: the filter looks for a link in the text itself.
    link.title = "no link here";
    EXPECT_FALSE(match_history_row(make_filter_context(inputs), link));
    inputs.type_filter = "image";
    EXPECT_FALSE(match_history_row(make_filter_context(inputs), text_clip("t", "x")));
}

// The prepared-text filter, in parallel or not, keeps and ranks exactly what the plain record
// filter does.
TEST(HistoryRowFilter, IndexFilterEqualsRecordFilterOnAnyWorkerCount) {
    std::vector<ClipRecord> records;
    const char* const texts[] = {"alpha beta", "Beta gamma", "中国 银行",           "zhong guo",
                                 "gamma",      "ALPHA",      "delta epsilon alpha", "北京 天气"};
    for (int i = 0; i < 1000; ++i) {
        // The times take 200 values, each shared by five rows. Rows 200 and 800 agree in text,
        // time, pin and sub-index, so their order has to be settled the same way on every path and
        // worker count.
        ClipRecord record = text_clip("id" + std::to_string(i), texts[i % 8],
                                      Instant{1'700'000'000 + (i * 37) % 200, 0});
        record.is_top = i % 97 == 0;
        record.sub_index = i % 3;
        records.push_back(std::move(record));
    }
    std::vector<ClipSearchTexts> prepared;
    std::vector<HistoryIndexRow> kept;
    kept.reserve(records.size());
    for (const ClipRecord& record : records) {
        prepared.push_back(make_clip_search_texts(record));
        // The row is handed the address of the record's own process name, so `records` must not
        // change or move while the rows are in use.
        kept.push_back(make_history_row(record, &record.source_process_name));
    }
    // The handles only point at elements of `kept`, which owns the rows. It must neither grow nor
    // go away while they are in use.
    std::vector<HistoryIndexRowHandle> rows;
    for (const HistoryIndexRow& row : kept) {
        rows.emplace_back(&row);
    }
    // The empty query and one that none of the texts contains are included, so the paths must also
    // agree at both extremes.
    for (const char* query : {"alpha", "gamma", "zg", "中国", "", "nothing"}) {
        FilterInputs inputs;
        inputs.query = query;
        inputs.pin_selector = 0;
        const FilterContext context = make_filter_context(inputs);
        const ClipSearchQuery prepared_query = make_clip_search_query(query);
        // Steps of 7 still reach all eight texts, as 7 and 8 share no factor. The prepared texts
        // must give the answer that the record alone gives.
        for (std::size_t i = 0; i < records.size(); i += 7) {
            EXPECT_EQ(match_history_row(context, records[i], prepared[i], prepared_query),
                      match_history_row(context, records[i]))
                << query << " " << records[i].id;
        }
        const std::vector<ClipRecord> reference = filter_history_records(records, context, 1);
        for (const std::size_t processors : {std::size_t{1}, std::size_t{8}}) {
            EXPECT_EQ(filter_history_records(records, context, processors), reference) << query;
            // The answer holds positions in `rows`. These were built in the order of `records`, so
            // the same positions can be used there.
            const std::vector<std::size_t> indices =
                filter_history_indices(rows, context, prepared_query, processors);
            // Stops here on a difference, because the loop below indexes `reference` by the size
            // of `indices`.
            ASSERT_EQ(indices.size(), reference.size()) << query;
            for (std::size_t i = 0; i < indices.size(); ++i) {
                EXPECT_EQ(records[indices[i]].id, reference[i].id) << query << " at " << i;
            }
        }
    }
}

// The history rows keep what each type filter reads of a record (links in the body and the
// title included), and a candidate list restricts the test without changing the ranking.
TEST(HistoryRowFilter, RowsFilterByTypeAndCandidatesAsRecordsDo) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 300; ++i) {
        // Links in body and title overlap on purpose: row 0 has one in the body, row 1 in the
        // title, row 9 in both and row 2 in neither.
        const bool body_link = i % 3 == 0;
        ClipRecord record =
            text_clip("id" + std::to_string(i),
                      body_link ? "see https://example.org/" + std::to_string(i) : "plain words",
                      Instant{1'700'000'000 + i % 40, 0});
        // Kinds cycle independently of the links, so a type filter cannot pass by looking at the
        // kind where it should read the text, or the other way round.
        record.kind = kAllClipKinds[static_cast<std::size_t>(i) % kAllClipKinds.size()];
        if (i % 4 == 1) {
            record.title = "http://title.example/" + std::to_string(i);
        }
        record.is_top = i % 11 == 0;
        records.push_back(std::move(record));
    }
    std::vector<HistoryIndexRow> kept;
    kept.reserve(records.size());
    for (const ClipRecord& record : records) {
        kept.push_back(make_history_row(record, &record.source_process_name));
    }
    std::vector<HistoryIndexRowHandle> rows;
    for (const HistoryIndexRow& row : kept) {
        rows.emplace_back(&row);
    }
    for (const char* type :
         {"all", "url", "URL", "mask:12", "mask:1024", "text", "image", "star", "file", "link"}) {
        FilterInputs inputs;
        inputs.type_filter = type;
        inputs.query = "e";
        const FilterContext context = make_filter_context(inputs);
        const std::vector<ClipRecord> reference = filter_history_records(records, context, 1);
        const ClipSearchQuery query = make_clip_search_query(inputs.query);
        const std::vector<std::size_t> indices = filter_history_indices(rows, context, query, 4);
        ASSERT_EQ(indices.size(), reference.size()) << type;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            EXPECT_EQ(records[indices[i]].id, reference[i].id) << type << " at " << i;
        }

        // Candidates: every survivor and every third other row, in any order.
        std::vector<std::size_t> candidates = indices;
        // The extra candidates are rows that the filter refuses. Being named as a candidate must
        // not let a row skip the test.
        for (std::size_t i = 0; i < rows.size(); i += 3) {
            if (std::ranges::find(indices, i) == indices.end()) {
                candidates.push_back(i);
            }
        }
        // Reversed so that the candidates do not arrive in ranked order; the filter has to rank
        // them itself to equal `indices`.
        std::ranges::reverse(candidates);
        EXPECT_EQ(filter_history_indices(rows, context, query, 4,
                                         std::span<const std::size_t>(candidates)),
                  indices)
            << type;
        // Candidates leave out what they do not name.
        const std::vector<std::size_t> some(
            indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(indices.size() / 2));
        // Only membership is compared for the half list, so both sides are sorted by position.
        // When a type leaves a single survivor, the half is empty, and an empty list of candidates
        // must find nothing, unlike a call without candidates.
        std::vector<std::size_t> sorted_some = some;
        std::vector<std::size_t> found =
            filter_history_indices(rows, context, query, 1, std::span<const std::size_t>(some));
        EXPECT_EQ(found.size(), some.size()) << type;
        std::ranges::sort(found);
        std::ranges::sort(sorted_some);
        EXPECT_EQ(found, sorted_some) << type;
    }
}

// Gives each test its own store connection, with rows inserted through the table code and then
// altered by plain SQL.
class ClipListRows : public test::StoreFixture {
protected:
    void SetUp() override { store_.emplace(open_native_store()); }

    // ASSERT_TRUE returns only from this helper: a failed insert is recorded, but the calling test
    // carries on.
    void insert(const std::vector<ClipRecord>& records) {
        ASSERT_TRUE(insert_clip_item_rows(*store_, records).has_value());
    }
    // Goes around the table code, so a test can leave columns in states that a typed record could
    // not express.
    void exec(std::string_view sql) { test::exec_sql(store_->handle(), sql); }

    std::optional<StoreConnection> store_;
};

TEST_F(ClipListRows, ReadsUsageFromTheUsageRowElseFromTheClipRow) {
    ClipRecord plain = text_clip("plain", "a", from_unix_millis(1000));
    plain.usage_count = 4;
    plain.last_access = from_unix_millis(5000);
    ClipRecord zero = text_clip("zero", "b", from_unix_millis(2000));
    ClipRecord used = text_clip("used", "c", from_unix_millis(3000));
    insert({plain, zero, used});
    // Clearing the usage table first leaves `plain` without a usage row, whatever the insert wrote
    // there. Usage rows are keyed by "clip_item_" followed by the clip's id.
    exec(
        "DELETE FROM usage_info;"
        "INSERT INTO usage_info VALUES ('clip_item_zero', 0, 0), ('clip_item_used', 9000, 2);");

    auto rows = select_light_rows(*store_, "all");
    ASSERT_TRUE(rows.has_value()) << display_core_error(rows.error());
    ASSERT_EQ(rows->size(), 3u);
    // Rows come newest first, and the usage row supplies both the last access and the count.
    EXPECT_EQ((*rows)[0],
              (ClipListRow{"used", ClipKind::TextClipItem, false, "editor.exe", 3000, 9000, 2}));
    // A last access of 0 in the usage row is read as no access at all, not as the start of the
    // Unix epoch.
    EXPECT_EQ((*rows)[1], (ClipListRow{"zero", ClipKind::TextClipItem, false, "editor.exe", 2000,
                                       std::nullopt, 0}));
    // Without a usage row, the count and the last access fall back to those stored with the clip.
    EXPECT_EQ((*rows)[2],
              (ClipListRow{"plain", ClipKind::TextClipItem, false, "editor.exe", 1000, 5000, 4}));
}

TEST_F(ClipListRows, AppliesTheTypeFilterWhileReading) {
    ClipRecord link = text_clip("link", "plain words", from_unix_millis(1000));
    link.title = "https://example.org";
    ClipRecord image = text_clip("image", "", from_unix_millis(2000));
    image.kind = ClipKind::ImageClipItem;
    insert({link, image, text_clip("text", "words", from_unix_millis(3000))});
    // Sets the column by its stored spelling, so the test fixes that "image" in the store is read
    // back as ImageClipItem.
    exec("UPDATE clip_item SET kind='image' WHERE id='image';");

    auto images = select_light_rows(*store_, "image");
    ASSERT_TRUE(images.has_value());
    ASSERT_EQ(images->size(), 1u);
    EXPECT_EQ((*images)[0].id, "image");
    EXPECT_EQ((*images)[0].kind, ClipKind::ImageClipItem);

    // The body of this clip has no link, so the filter must read the title column as well while it
    // goes through the rows.
    auto urls = select_light_rows(*store_, "url");
    ASSERT_TRUE(urls.has_value());
    ASSERT_EQ(urls->size(), 1u);
    EXPECT_EQ((*urls)[0].id, "link");
}

TEST_F(ClipListRows, ColumnOfTheWrongTypeEndsTheQuery) {
    insert({text_clip("a", "x", from_unix_millis(1000))});
    // SQLite keeps a text that is not a number as text even in an integer column, so the wrong
    // type reaches the reader.
    exec("UPDATE clip_item SET create_time='soon' WHERE id='a';");
    auto rows = select_light_rows(*store_, "all");
    // One bad column fails the whole query; the row is not silently left out. The message names
    // the column and both types.
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(display_core_error(rows.error()),
              "sqlite: column 4 (create_time) holds text, expected an integer");
}

TEST_F(ClipListRows, UnreadableTextOfAUrlFilterIsNoText) {
    insert({text_clip("a", "https://example.org", from_unix_millis(1000))});
    // The byte FF never occurs in valid UTF-8, while the cast keeps the column's type as text. The
    // value therefore passes as the right type and fails only when decoded.
    exec("UPDATE clip_item SET body_text=CAST(X'FF68747470' AS TEXT) WHERE id='a';");
    auto rows = select_light_rows(*store_, "url");
    // Unlike a column of the wrong type, undecodable text does not end the query. The row counts
    // as having no body, so no link is found in it.
    ASSERT_TRUE(rows.has_value()) << display_core_error(rows.error());
    EXPECT_TRUE(rows->empty());
}

}  // namespace
}  // namespace qm
