// The candidate index: every record a query matches is among its candidates, and it narrows
// where it can.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/search/index/search_gram_index.h"
#include "core/search/items/clip_search_texts.h"
#include "core/search/matching/text_match.h"
#include "core/util/utf.h"
#include "tests/core/search/items/search_test_inputs.h"

namespace qm {
namespace {

struct IndexedRecords {
    std::vector<ClipSearchTexts> texts;
    std::shared_ptr<const SearchGramIndex> index;
};

IndexedRecords index_records(const std::vector<ClipRecord>& records, std::size_t processors = 2) {
    IndexedRecords out;
    for (const ClipRecord& record : records) {
        out.texts.push_back(make_clip_search_texts(record));
    }
    std::vector<const ClipSearchTexts*> pointers;
    for (const ClipSearchTexts& texts : out.texts) {
        pointers.push_back(&texts);
    }
    out.index = build_search_gram_index(pointers, processors);
    return out;
}

// Positions of the records the query matches that are not among its candidates.
std::vector<std::size_t> missed_matches(const IndexedRecords& indexed,
                                        const ClipSearchQuery& query) {
    const std::optional<std::vector<std::uint32_t>> candidates =
        candidate_positions(*indexed.index, query);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < indexed.texts.size(); ++i) {
        if (clip_search_match_and_score(indexed.texts[i], query) && candidates.has_value() &&
            !std::ranges::binary_search(*candidates, i)) {
            out.push_back(i);
        }
    }
    return out;
}

// Records that only one matcher finds for its query: word initials across words and within
// one, pinyin words and skips, gapped ideographs, the kind's test on a text as written that
// differs from its NFKC form, terms held by different texts of one kind, commands, file names.
struct TrickyRecord {
    ClipKind kind;
    const char* text;
    const char* title;
    const char* query;
};
const TrickyRecord kTrickyRecords[] = {
    {ClipKind::TextClipItem, "the meeting report", nullptr, "mr"},
    {ClipKind::TextClipItem, "the meeting report", nullptr, "mre"},
    {ClipKind::TextClipItem, "the meeting report", nullptr, "mer"},
    {ClipKind::TextClipItem, "the meeting report", nullptr, "tmr"},
    {ClipKind::TextClipItem, "the MEETING... (report)", nullptr, "tmrep"},
    {ClipKind::TextClipItem, "a2b c", nullptr, "ac"},
    {ClipKind::TextClipItem, "x y z", nullptr, "xyz"},
    {ClipKind::TextClipItem, "我们的中国", nullptr, "zg"},
    {ClipKind::TextClipItem, "我们的中国", nullptr, "zhongguo"},
    {ClipKind::TextClipItem, "我们的中国", nullptr, "wmdzg"},
    {ClipKind::TextClipItem, "重庆 road", nullptr, "chongqing"},
    {ClipKind::TextClipItem, "重庆", nullptr, "cq"},
    {ClipKind::TextClipItem, "中一二三国", nullptr, "中国"},
    {ClipKind::TextClipItem, "我爱中国，长城", nullptr, ","},
    {ClipKind::TextClipItem, "我爱中国，长城好", nullptr, "国,长"},
    {ClipKind::TextClipItem, "我爱中国,长城", nullptr, "，长城"},
    {ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf", nullptr, "ｒｅｐ"},
    {ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf", nullptr, "rep"},
    {ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf", nullptr, "ｐｏｒｔ pdf"},
    {ClipKind::TextClipItem, "Ｈｅｌｌｏ ｗｏｒｌｄ", nullptr, "hw"},
    {ClipKind::TextClipItem, "ﬁle.txt", nullptr, "fil"},
    {ClipKind::TextClipItem, "ΟΔΟΣ", nullptr, "οδος"},
    {ClipKind::TextClipItem, "Xi'an Road", nullptr, "xian"},
    {ClipKind::TextClipItem, "Xi'an Road", nullptr, "xi'an ro"},
    {ClipKind::TextClipItem, "world hello", nullptr, "hello wor"},
    {ClipKind::LinkClipItem, "https://example.org/zhongguo", "Example page", "org zhong"},
    {ClipKind::CmdClipItem, "Git Status", nullptr, "status"},
    {ClipKind::CmdClipItem, "Git Status", nullptr, "t st"},
    {ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png", nullptr, "beach"},
    {ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png", nullptr, "day png"},
    {ClipKind::TextClipItem, "a😀b", nullptr, "😀b"},
    // The pinyin pairs: the skip matcher's window of five units (white space is none, a
    // character beyond the Basic Multilingual Plane one), readings other than the primary one,
    // plain words beside ideograph words, digits.
    {ClipKind::TextClipItem, "我1234国", nullptr, "wg"},
    {ClipKind::TextClipItem, "我😀😀😀😀国", nullptr, "wg"},
    {ClipKind::TextClipItem, "我 1 2\t3　4 国", nullptr, "wg"},
    {ClipKind::TextClipItem, "行长", nullptr, "hangzhang"},
    {ClipKind::TextClipItem, "中国KTV银行", nullptr, "guoktvyin"},
    {ClipKind::TextClipItem, "第3季度报告", nullptr, "d3jd"},
    {ClipKind::TextClipItem, "长城 Ｒｅｐｏｒｔ 报告", nullptr, "report"},
    {ClipKind::TextClipItem, "数据a|b库", nullptr, "jub"},
    {ClipKind::TextClipItem, "STRASSE", nullptr, "ß"},
};

// Queries of every class: English words and their prefixes, pinyin in full and as initials,
// Chinese, mixed scripts, several terms, punctuation, case, full-width forms, commands.
std::vector<std::string> indexed_query_texts() {
    return test::typed_queries(
        {"hello wor", "xi'an", "zhong guo", "中 国", "ｗｏｒ",  "ﬁle",       "ß",       "İs",
         "😀",         "a|b",   "REPORT",    "Rep",   "re port", "meeting r", "数据 sj", "中国zg",
         "git st",    "t.txt", "(no",       "a b c", "'''",     "x'",        "ab'c",    "？",
         "hello，",   "png",   "http",      "zhrm",  "tmrep"},
        7, 4);
}

TEST(SearchGramIndex, HandMadeRecordsAreCandidatesOfTheQueriesTheyMatch) {
    for (const TrickyRecord& t : kTrickyRecords) {
        std::vector<ClipRecord> records = {
            test::record_of(t.kind, t.text,
                            t.title ? std::optional<std::string>(t.title) : std::nullopt),
            test::record_of(ClipKind::TextClipItem, "unrelated words only"),
            test::record_of(ClipKind::TextClipItem, "something else entirely")};
        const IndexedRecords indexed = index_records(records, 1);
        ASSERT_TRUE(clip_search_match_and_score(indexed.texts[0], make_clip_search_query(t.query)))
            << t.text << " / " << t.query;
        for (const std::string& q : {std::string(t.query), prepare_search_query(t.query)}) {
            const ClipSearchQuery query = make_clip_search_query(q);
            EXPECT_EQ(missed_matches(indexed, query), std::vector<std::size_t>{})
                << t.text << " / " << q;
        }
    }
}

TEST(SearchGramIndex, RecordsWithMorePinyinPairsThanListedAreCandidatesOfPinyinQueries) {
    // After the ideograph, letters and digits in many orders: most pairs of symbols lie within
    // the skip matcher's window somewhere.
    const std::string symbols = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text = "中";
    for (std::size_t step = 1; step <= 7; ++step) {
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            text.push_back(symbols[(i * step + step / 2) % symbols.size()]);
        }
    }
    const IndexedRecords indexed =
        index_records({test::record_of(ClipKind::TextClipItem, text),
                       test::record_of(ClipKind::TextClipItem, "unrelated words only")},
                      1);
    // Only the pinyin words find these: the ideograph's reading, then the next word.
    for (const char* q : {"zhonga", "zhongab"}) {
        const ClipSearchQuery query = make_clip_search_query(q);
        ASSERT_TRUE(clip_search_match_and_score(indexed.texts[0], query)) << q;
        EXPECT_EQ(missed_matches(indexed, query), std::vector<std::size_t>{}) << q;
    }
}

TEST(SearchGramIndex, MixedHistoryMatchesAreAmongTheCandidates) {
    std::vector<ClipRecord> records = bench::mixed_history(1500);
    for (const TrickyRecord& t : kTrickyRecords) {
        records.push_back(test::record_of(
            t.kind, t.text, t.title ? std::optional<std::string>(t.title) : std::nullopt));
    }
    // Built on one worker and on several, the index is the same.
    const IndexedRecords indexed = index_records(records, 3);
    const IndexedRecords alone = index_records(records, 1);
    std::size_t narrowed = 0;
    std::size_t queries = 0;
    for (const std::string& text : indexed_query_texts()) {
        for (const std::string& q : {text, prepare_search_query(text)}) {
            const ClipSearchQuery query = make_clip_search_query(q);
            ASSERT_EQ(missed_matches(indexed, query), std::vector<std::size_t>{}) << q;
            const auto candidates = candidate_positions(*indexed.index, query);
            ASSERT_EQ(candidates, candidate_positions(*alone.index, query)) << q;
            ++queries;
            if (candidates && candidates->size() < records.size() / 2) {
                ++narrowed;
            }
        }
    }
    // An index that answered "every record" would pass the test above.
    EXPECT_GT(narrowed, queries / 3);
}

// The index's bytes, as the index file holds them.
std::string gram_index_bytes(const SearchGramIndex& index) {
    std::string out;
    append_search_gram_index(out, index);
    return out;
}

TEST(SearchGramIndex, IsTheSameOnAnyNumberOfWorkersAndReadsEachRecordOncePerPass) {
    // Not a whole number of 64-record words nor of runs: the workers' shares end inside a run,
    // and the last word of each bitmap is partly used.
    std::vector<ClipRecord> records = bench::mixed_history(3001);
    for (const TrickyRecord& t : kTrickyRecords) {
        records.push_back(test::record_of(
            t.kind, t.text, t.title ? std::optional<std::string>(t.title) : std::nullopt));
    }
    std::vector<ClipSearchTexts> texts;
    for (const ClipRecord& record : records) {
        texts.push_back(make_clip_search_texts(record));
    }
    std::vector<const ClipSearchTexts*> pointers;
    for (const ClipSearchTexts& t : texts) {
        pointers.push_back(&t);
    }
    const std::string alone = gram_index_bytes(*build_search_gram_index(pointers, 1));
    for (const std::size_t workers : {2, 3, 7, 64}) {
        std::mutex mutex;
        std::vector<int> reads(pointers.size(), 0);
        const auto run_read = [&](std::size_t first, std::size_t count) {
            std::lock_guard lock(mutex);
            for (std::size_t i = first; i < first + count; ++i) {
                ++reads[i];
            }
        };
        const auto index = build_search_gram_index(pointers, workers, run_read);
        EXPECT_EQ(gram_index_bytes(*index), alone) << workers;
        // Every record's texts are handed back after each of the two passes, none more.
        EXPECT_EQ(std::ranges::count(reads, 2), static_cast<std::ptrdiff_t>(reads.size()))
            << workers;
    }
}

TEST(SearchGramIndex, NarrowsToTheRecordsThatCanMatch) {
    const std::vector<ClipRecord> records = {
        test::record_of(ClipKind::TextClipItem, "the quarterly budget"),    // 0
        test::record_of(ClipKind::TextClipItem, "meeting notes"),           // 1
        test::record_of(ClipKind::TextClipItem, "我们的中国"),              // 2: ideographs
        test::record_of(ClipKind::CmdClipItem, "git status"),               // 3: a command
        test::record_of(ClipKind::TextClipItem, "bring up demo grid"),      // 4: initials "bud"
        test::record_of(ClipKind::FileClipItem, "/data/Ｂｕｄｇｅｔ.xls"),  // 5: as written differs
        test::record_of(ClipKind::TextClipItem, "nothing here"),            // 6
        test::record_of(ClipKind::TextClipItem, "重庆 road"),               // 7: both scripts
    };
    const IndexedRecords indexed = index_records(records, 1);
    const struct {
        const char* query;
        std::optional<std::vector<std::uint32_t>> candidates;
    } cases[] = {
        {"budget", std::vector<std::uint32_t>{0, 3, 4, 5}},  // 4 by its initials "bud"
        {"bud", std::vector<std::uint32_t>{0, 3, 4, 5}},
        {"notes meet", std::vector<std::uint32_t>{1, 3, 6}},  // 6 by "not"
        {"中国", std::vector<std::uint32_t>{2, 3, 7}},
        // Ideograph text by the pairs its readings can spell: w-o, o-d (two units on), d-e.
        {"wode", std::vector<std::uint32_t>{2, 3}},
        {"zhongguo", std::vector<std::uint32_t>{2, 3}},
        {"zgw", std::vector<std::uint32_t>{3}},         // nothing follows the last ideograph
        {"cq", std::vector<std::uint32_t>{3, 7}},       // 重's other reading
        {"road", std::vector<std::uint32_t>{3, 5, 7}},  // 5 by a shared slot of a small index
        {"b", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(candidate_positions(*indexed.index, make_clip_search_query(c.query)),
                  c.candidates)
            << c.query;
    }
}

}  // namespace
}  // namespace qm
