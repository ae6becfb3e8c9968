#include "core/search/candidates/history_candidates.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/history/items/history_search_helpers.h"
#include "core/history/items/search_sort.h"
#include "core/search/filters/type_filter.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"

namespace qm {
namespace {

ClipRecord clip(std::string id, ClipKind kind, std::optional<std::string> body,
                std::int64_t created, std::optional<std::string> title = std::nullopt) {
    ClipRecord record;
    record.id = std::move(id);
    record.kind = kind;
    record.body_text = std::move(body);
    record.title = std::move(title);
    record.create_time = Instant{created, 0};
    return record;
}

std::vector<std::string> ids_of(const std::vector<ClipRecord>& records) {
    std::vector<std::string> ids;
    for (const ClipRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

TEST(ScoreHistoryCandidates, FiltersByTypeAndQueryThenRanks) {
    const std::vector<ClipRecord> records = {
        clip("old-body", ClipKind::TextClipItem, "notes about invoice", 100),
        clip("image", ClipKind::ImageClipItem, std::nullopt, 500, "invoice scan"),
        clip("title", ClipKind::TextClipItem, "something", 50, "Invoice March"),
        clip("new-body", ClipKind::TextClipItem, "invoice 42", 300),
        clip("other", ClipKind::TextClipItem, "unrelated", 400),
    };
    const HistoryCandidatePage all = score_history_candidates(records, "all", "invoice", 0, 10);
    EXPECT_EQ(all.total, 4);
    // A text without a title is scored in the title tier by its text: three prefix matches
    // (newest first), then the substring further into its text.
    EXPECT_EQ(ids_of(all.items),
              (std::vector<std::string>{"image", "new-body", "title", "old-body"}));
    const HistoryCandidatePage text = score_history_candidates(records, "text", "invoice", 0, 10);
    EXPECT_EQ(ids_of(text.items), (std::vector<std::string>{"new-body", "title", "old-body"}));
    // The query is prepared first: blanks trimmed, full-width letters normalised.
    EXPECT_EQ(ids_of(score_history_candidates(records, "text", "  ＩＮＶＯＩＣＥ ", 0, 10).items),
              ids_of(text.items));
}

TEST(ScoreHistoryCandidates, OrdersWithoutQueryPinnedFirstThenNewestThenSubIndex) {
    std::vector<ClipRecord> records = {
        clip("old", ClipKind::TextClipItem, "a", 100),
        clip("sub-2", ClipKind::TextClipItem, "b", 200),
        clip("sub-1", ClipKind::TextClipItem, "c", 200),
        clip("pinned-old", ClipKind::TextClipItem, "d", 10),
    };
    records[1].sub_index = 2;
    records[2].sub_index = 1;
    records[3].is_top = true;
    records[0].last_access = Instant{900, 0};  // the list orders by creation, not use
    const HistoryCandidatePage page = score_history_candidates(records, "", " ", 0, 10);
    EXPECT_EQ(page.total, 4);
    EXPECT_EQ(ids_of(page.items),
              (std::vector<std::string>{"pinned-old", "sub-1", "sub-2", "old"}));
}

TEST(ScoreHistoryCandidates, UrlFilterTestsTheTitleToo) {
    const std::vector<ClipRecord> records = {
        clip("link-in-title", ClipKind::LinkClipItem, "see title", 100, "https://example.org"),
        clip("link-in-body", ClipKind::TextClipItem, "go to https://example.org/x", 200),
        clip("no-link", ClipKind::TextClipItem, "plain words", 300),
    };
    const HistoryCandidatePage page = score_history_candidates(records, "url", "", 0, 10);
    EXPECT_EQ(ids_of(page.items), (std::vector<std::string>{"link-in-body", "link-in-title"}));
}

TEST(ScoreHistoryCandidates, PagesAfterCountingEveryCandidate) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 10; ++i) {
        records.push_back(clip(std::to_string(i), ClipKind::TextClipItem, "entry", i));
    }
    const HistoryCandidatePage middle = score_history_candidates(records, "all", "entry", 3, 4);
    EXPECT_EQ(middle.total, 10);
    EXPECT_EQ(ids_of(middle.items), (std::vector<std::string>{"6", "5", "4", "3"}));
    const HistoryCandidatePage tail = score_history_candidates(records, "all", "entry", 8, 4);
    EXPECT_EQ(ids_of(tail.items), (std::vector<std::string>{"1", "0"}));
    const HistoryCandidatePage beyond = score_history_candidates(records, "all", "entry", 20, 4);
    EXPECT_EQ(beyond.total, 10);
    EXPECT_TRUE(beyond.items.empty());
    const HistoryCandidatePage none = score_history_candidates(records, "all", "entry", 0, 0);
    EXPECT_EQ(none.total, 10);
    EXPECT_TRUE(none.items.empty());
    EXPECT_TRUE(score_history_candidates(records, "all", "entry", -3, -1).items.empty());
    EXPECT_EQ(score_history_candidates(records, "all", "entry", -3, 2).items.size(), 2u);
}

// The page is what the plain composition gives: every record tested by its type and by
// row_matches_query, the candidates copied out and sorted by sort_clip_records, then paged.
TEST(ScoreHistoryCandidates, EqualsTheFilterSortAndPageOfTheRecords) {
    std::mt19937 rng(5);
    const std::vector<std::string> words = {"中国",        "zhong",        "report",
                                            "Report 2024", "https://a.io", "grid",
                                            "我爱中国",    "abc",          "ABC def"};
    std::vector<ClipRecord> records;
    for (int i = 0; i < 400; ++i) {
        const auto pick = [&] {
            return words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(rng)];
        };
        ClipRecord record =
            clip(std::to_string(i), kAllClipKinds[std::uniform_int_distribution<int>(0, 9)(rng)],
                 pick() + " " + pick(), std::uniform_int_distribution<int>(0, 50)(rng));
        if (i % 3 == 0) {
            record.title = pick();
        }
        record.is_top = i % 17 == 0;
        record.sub_index = i % 4;
        records.push_back(record);
    }
    for (const std::string type : {"all", "text", "url", "image"}) {
        for (const std::string query : {"", "zg", "report", "中国", "abc d"}) {
            const std::string prepared = prepare_search_query(query);
            std::vector<ClipRecord> expected;
            for (const ClipRecord& r : records) {
                const bool type_ok =
                    clip_matches_type_filter(r.kind, r.is_top, as_view(r.body_text), type) ||
                    (filter_selects_urls(type) &&
                     clip_matches_type_filter(r.kind, r.is_top, as_view(r.title), type));
                if (type_ok && row_matches_query(r, prepared)) {
                    expected.push_back(r);
                }
            }
            parallel_map_chunks(expected, 0u, prepared, 1);
            const HistoryCandidatePage page = score_history_candidates(records, type, query, 5, 30);
            EXPECT_EQ(page.total, static_cast<std::int32_t>(expected.size())) << type << query;
            const std::size_t first = std::min<std::size_t>(5, expected.size());
            const std::size_t count = std::min<std::size_t>(30, expected.size() - first);
            EXPECT_EQ(ids_of(page.items),
                      ids_of(std::vector<ClipRecord>(expected.begin() + first,
                                                     expected.begin() + first + count)))
                << type << " / " << query;
        }
    }
}

}  // namespace
}  // namespace qm
