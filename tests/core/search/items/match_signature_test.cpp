// The key signature that rejects a record before the matchers run, and the narrowing rule for a
// query typed further: both must never change what a search finds.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/search/items/clip_search_texts.h"
#include "core/search/matching/query_narrowing.h"
#include "core/search/matching/text_match.h"
#include "core/util/utf.h"
#include "tests/core/search/items/search_test_inputs.h"

namespace qm {
namespace {

// The same texts with a signature that admits every query, so the matchers alone decide.
ClipSearchTexts without_signature(ClipSearchTexts texts) {
    // With all bits set, no key a query asks for can be found missing. The parameter is taken by
    // value, so the caller's texts keep their real signature and the two can be compared side by
    // side.
    texts.signature =
        MatchSignature{{~std::uint64_t{0}, ~std::uint64_t{0}}, ~std::uint32_t{0}, true};
    return texts;
}

// Full-width letters, ligatures and other characters NFKC rewrites, case folding outside ASCII,
// polyphonic ideographs, supplementary characters, gaps between ideographs, every kind's own
// texts.
struct Case {
    ClipKind kind;
    const char* text;
    const char* query;
    bool matches;
};
// Some rows come in pairs that mark a limit. Three characters between 中 and 国 still match, four do
// not. 重庆 answers to both cq and zq because 重 can be read chong or zhong.
const Case kCases[] = {
    {ClipKind::TextClipItem, "Ｈｅｌｌｏ ｗｏｒｌｄ", "hello", true},
    {ClipKind::TextClipItem, "Ｈｅｌｌｏ ｗｏｒｌｄ", "Ｈｅｌｌｏ", true},
    {ClipKind::TextClipItem, "Ｈｅｌｌｏ ｗｏｒｌｄ", "hw", true},
    {ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf", "ｒｅｐ", true},
    {ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf", "rep", true},
    {ClipKind::FileClipItem, "/data/Report.pdf", "ｒｅｐ", true},
    {ClipKind::TextClipItem, "ﬁle.txt", "fi", true},
    {ClipKind::TextClipItem, "ﬁle.txt", "ﬁ", true},
    {ClipKind::TextClipItem, "file.txt", "ﬁ", true},
    {ClipKind::TextClipItem, "ΟΔΟΣ", "οδος", true},
    {ClipKind::TextClipItem, "οδός", "ΟΔΌΣ", true},
    {ClipKind::TextClipItem, "Straße", "STRASSE", false},
    {ClipKind::TextClipItem, "Straße", "strasse", false},
    {ClipKind::TextClipItem, "STRASSE", "ß", true},
    {ClipKind::TextClipItem, "İstanbul", "istanbul", false},
    {ClipKind::TextClipItem, "İstanbul", "İstanbul", true},
    {ClipKind::TextClipItem, "ı", "I", true},
    {ClipKind::TextClipItem, "273 \u212A", "k", true},
    {ClipKind::TextClipItem, "ǅ", "ǆ", true},
    {ClipKind::TextClipItem, "重庆", "chongqing", true},
    {ClipKind::TextClipItem, "重庆", "zhongqing", true},
    {ClipKind::TextClipItem, "重庆", "cq", true},
    {ClipKind::TextClipItem, "重庆", "zq", true},
    {ClipKind::TextClipItem, "银行", "yinhang", true},
    {ClipKind::TextClipItem, "行人", "xingren", true},
    {ClipKind::TextClipItem, "长城", "zhangcheng", true},
    {ClipKind::TextClipItem, "长城", "changcheng", true},
    {ClipKind::TextClipItem, "我们的中国", "zg", true},
    {ClipKind::TextClipItem, "我们", "xyz", false},
    {ClipKind::TextClipItem, "中一二三国", "中国", true},
    {ClipKind::TextClipItem, "中一二三四国", "中国", false},
    {ClipKind::TextClipItem, "我爱中国，长城", ",", true},
    {ClipKind::TextClipItem, "我爱中国,长城", "，", true},
    {ClipKind::TextClipItem, "兙", "兙", true},
    {ClipKind::TextClipItem, "\u3400", "\u3400", true},
    {ClipKind::TextClipItem, "a😀b", "😀", true},
    {ClipKind::TextClipItem, "a😀b", "😀b", true},
    {ClipKind::TextClipItem, "hello world", "hello wor", true},
    {ClipKind::TextClipItem, "world hello", "hello wor", true},
    {ClipKind::TextClipItem, "world hello", "hello xyz", false},
    {ClipKind::TextClipItem, "Xi'an Road", "xian", true},
    {ClipKind::TextClipItem, "Xi'an Road", "xi an", true},
    {ClipKind::TextClipItem, "abc", "abcd", false},
    {ClipKind::TextClipItem, "中", "中国", false},
    {ClipKind::TextClipItem, "the meeting report", "mr", true},
    {ClipKind::TextClipItem, "the meeting report", "zhongguo", false},
    {ClipKind::TextClipItem, "the meeting report", "中国", false},
    {ClipKind::LinkClipItem, "https://example.org/zhongguo", "zhongguo", true},
    {ClipKind::CmdClipItem, "Git Status", "status", true},
    {ClipKind::CmdClipItem, "Git Status", "STATUS", true},
    {ClipKind::CmdClipItem, "Git Status", "log", false},
    {ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png", "beach", true},
    {ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png", "sand", false},
    {ClipKind::ImageClipItem, "C:\\pics\\Ｂｅａｃｈ.png", "ｂｅａｃｈ", true},
    {ClipKind::FavoriteClipItem, "anything", "anything", false},
    {ClipKind::TextClipItem, "anything", "", true},
    {ClipKind::TextClipItem, "anything", " ", true},
    {ClipKind::FavoriteClipItem, "anything", "\u3000\t", true},
};

TEST(MatchSignature, HandPickedCasesMatchAsWithoutIt) {
    for (const Case& c : kCases) {
        const ClipSearchTexts texts = make_clip_search_texts(test::record_of(c.kind, c.text));
        const ClipSearchTexts plain = without_signature(texts);
        // Each query runs twice, as typed and after prepare_search_query, and the expected answer
        // is the same for both.
        for (const std::string& q : {std::string(c.query), prepare_search_query(c.query)}) {
            const ClipSearchQuery query = make_clip_search_query(q);
            // The copy without a signature goes first: if it fails, the matchers or the row are
            // wrong, while a failure only in the next check points to the signature.
            EXPECT_EQ(clip_search_texts_match(plain, query), c.matches)
                << clip_kind_name(c.kind) << " " << c.text << " / " << q;
            EXPECT_EQ(clip_search_texts_match(texts, query), c.matches)
                << clip_kind_name(c.kind) << " " << c.text << " / " << q;
            // The results are optional scores, so this compares both whether there is a match and
            // how it ranks; two misses compare equal.
            EXPECT_EQ(clip_search_match_and_score(texts, query),
                      clip_search_match_and_score(plain, query))
                << c.text << " / " << q;
        }
    }
}

// A signature that admitted everything would pass the test above: these records lack a key
// every match of the query needs.
TEST(MatchSignature, RejectsRecordsThatLackWhatTheQueryNeeds) {
    // Each query needs something its text does not have: z for zhongguo in the English text, x for
    // xyz in 我们, l for log in git status. One missing term is enough, as in hello xyz.
    // clip_search_may_match is asked directly, because a comparison of final matches cannot show
    // whether the signature or a matcher said no.
    const struct {
        ClipKind kind;
        const char* text;
        const char* query;
    } rejected[] = {
        {ClipKind::TextClipItem, "the meeting report", "zhongguo"},
        {ClipKind::TextClipItem, "the meeting report", "中国"},
        {ClipKind::TextClipItem, "the meeting report", "xyz"},
        {ClipKind::TextClipItem, "我们", "xyz"},
        {ClipKind::TextClipItem, "hello world", "hello xyz"},
        {ClipKind::CmdClipItem, "git status", "log"},
        {ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png", "zoo"},
        {ClipKind::FavoriteClipItem, "zoo", "q"},
    };
    for (const auto& r : rejected) {
        const ClipSearchTexts texts = make_clip_search_texts(test::record_of(r.kind, r.text));
        EXPECT_FALSE(clip_search_may_match(texts, make_clip_search_query(r.query)))
            << r.text << " / " << r.query;
    }
}

// Queries as typed, keystroke by keystroke: prefixes of English words, Chinese words, their
// pinyin and its initials, with spaces and odd characters.
std::vector<std::string> typed_queries() {
    // The list adds shapes whose prefixes are odd queries themselves: an apostrophe inside pinyin,
    // a space between ideographs, full-width letters, a ligature, a character outside the basic
    // plane.
    return test::typed_queries(
        {"hello wor", "xi'an", "zhong guo", "中 国", "ｗｏｒ", "ﬁle", "ß", "İs", "😀", "a|b"}, 9, 5);
}

// The hand-picked texts follow the generated ones, so each of them meets every typed query as
// well, not only the one in its row.
std::vector<ClipRecord> property_records(int mixed) {
    std::vector<ClipRecord> records = bench::mixed_history(mixed);
    for (const Case& c : kCases) {
        records.push_back(test::record_of(c.kind, c.text));
    }
    return records;
}

TEST(MatchSignature, MixedHistoryMatchesAsWithoutIt) {
    const std::vector<ClipRecord> records = property_records(600);
    std::vector<ClipSearchQuery> queries;
    for (const std::string& q : typed_queries()) {
        queries.push_back(make_clip_search_query(prepare_search_query(q)));
    }
    // Counts the pairs the signature turns away. If there were none, both sides of each comparison
    // would take the same path and the test would prove nothing.
    std::size_t rejected = 0;
    for (const ClipRecord& record : records) {
        const ClipSearchTexts texts = make_clip_search_texts(record);
        const ClipSearchTexts plain = without_signature(texts);
        for (const ClipSearchQuery& query : queries) {
            const std::optional<std::int32_t> with = clip_search_match_and_score(texts, query);
            ASSERT_EQ(with, clip_search_match_and_score(plain, query))
                << record.body_text.value_or("") << " / " << query.text;
            // The yes-or-no answer and the score come from separate calls, so they are held to
            // agree: a match exactly when there is a score.
            ASSERT_EQ(clip_search_texts_match(texts, query), with.has_value());
            rejected += clip_search_may_match(texts, query) ? 0 : 1;
        }
    }
    EXPECT_GT(rejected, 0u);
}

// A true answer promises that each record the narrower query finds is also found by the broader
// one, so the earlier matches can be searched in place of all records. A false answer promises
// nothing and is the cautious choice. From l to lo it is false because word initials start at two
// letters, so lo brings in a way of matching that l did not have.
TEST(QueryNarrowing, AnswersForTypingSteps) {
    const struct {
        const char* broader;
        const char* narrower;
        bool narrows;
    } cases[] = {
        {"", "a", true},
        {"lo", "lor", true},
        {"lor", "lorem", true},
        {"zh", "zho", true},
        {"zhong", "zhongg", true},
        {"hello", "hello w", true},
        {"hello wo", "hello wor", true},
        {"中国", "中国人", true},
        {"xi", "xi'", true},
        {"xi'", "xi'a", true},
        {"12", "123", true},
        {"report", "report", true},
        {"l", "lo", false},              // word initials apply from two letters
        {"hello w", "hello wo", false},  // the same, for the last term
        {"中", "中国", false},           // gapped ideographs apply from two units
        {"ab", "ab中", false},           // the same, turned on by an ideograph
        {"'", "'a", false},              // the pinyin units read another form
        {"lor", "lo", false},            // shorter
        {"abc", "abd", false},           // not an extension
        {"lo", "lo ", false},            // not trimmed
        {" lo", " lor", false},          // not trimmed
        {"lo", "lo\u3000r", false},      // white space other than U+0020
        {"e", "e\u0301", false},         // not in NFKC form
        {"hello", "", false},            // blank
        {"hello wo", "hello", false},    // shorter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_narrows(c.broader, c.narrower), c.narrows)
            << c.broader << " -> " << c.narrower;
    }
}

// Tests the promise behind query_narrows on real matches and not on a table of answers: for each
// pair it accepts, the matches of the narrower query must be a subset of those of the broader one.
TEST(QueryNarrowing, NarrowerQueriesFindNoRecordTheBroaderMisses) {
    const std::vector<ClipRecord> records = property_records(300);
    std::vector<ClipSearchTexts> texts;
    for (const ClipRecord& record : records) {
        texts.push_back(make_clip_search_texts(record));
    }
    // Mostly single keystrokes: letters, an apostrophe, a space that ends a term, ideographs, and
    // U+0301, which NFKC joins to a letter before it, as e and U+0301 become é.
    const std::vector<std::string> extensions = {"a",  "o", "g",  "u",  "n",  "'", " ",
                                                 " w", "1", "中", "国", "，", "ß", "\u0301"};
    std::size_t narrowing_pairs = 0;
    for (const std::string& typed : typed_queries()) {
        const std::string broader = prepare_search_query(typed);
        for (const std::string& extension : extensions) {
            // The extension goes onto the typed text before preparation, because preparing the
            // joined text can change characters across the seam. The result need not equal the
            // prepared broader query plus the extension.
            const std::string narrower = prepare_search_query(typed + extension);
            if (!query_narrows(broader, narrower)) {
                continue;
            }
            ++narrowing_pairs;
            const ClipSearchQuery b = make_clip_search_query(broader);
            const ClipSearchQuery n = make_clip_search_query(narrower);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // Only the direction from narrower to broader is checked. Records that the broader
                // query alone finds are expected, as they are what further typing removes.
                if (clip_search_texts_match(texts[i], n)) {
                    ASSERT_TRUE(clip_search_texts_match(texts[i], b))
                        << broader << " -> " << narrower << " on "
                        << records[i].body_text.value_or("");
                }
            }
        }
    }
    // A rule that answered false throughout would skip each pair and pass unnoticed, so a fair
    // number must have been tried.
    EXPECT_GT(narrowing_pairs, 100u);
}

// Covers the step that query_narrows refuses because word initials come into play, from a single
// ASCII letter or digit to something longer. Where query_narrows already answers true, as for
// equal queries or a blank broader one, this function answers false, so a caller has to ask both.
TEST(QueryNarrowing, AnswersForTypingStepsThatTurnOnWordInitials) {
    const struct {
        const char* broader;
        const char* narrower;
        bool narrows;
    } cases[] = {
        {"r", "re", true},     {"R", "Re", true},  {"z", "zg", true}, {"5", "5g", true},
        {"r", "rep", true},    {"r", "r e", true}, {"r", "r", false},  // equal: query_narrows says
                                                                       // so
        {"re", "rep", false},   // the initials were on before
        {"l", "l中", false},    // the gapped ideographs turn on too
        {"ｒ", "ｒｅ", false},  // not one ASCII letter
        {"r", "rｅ", false},    // not in NFKC form
        {"'", "'a", false},     // not a letter or digit
        {"", "re", false},      // blank: query_narrows says so
        {"r", "e", false},      // not an extension
        {"r", "r ", false},     // not trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_narrows_but_for_initials(c.broader, c.narrower), c.narrows)
            << c.broader << " -> " << c.narrower;
    }
}

// What a one-letter query misses that a query typed further finds by word initials lies only
// in records whose kind's texts are written other than in their NFKC form: the search tests
// those beside the previous matches. The full-width file name is such a record.
TEST(QueryNarrowing, WordInitialsFindBeyondTheBroaderQueryOnlyInTextsWrittenApart) {
    std::vector<ClipRecord> records = property_records(300);
    // Two more names whose letters change under NFKC: Ｒｅｐｏｒｔ becomes Report and ｚｇ ｒｅ becomes zg
    // re. Their written and normalized forms differ, which is the case the checks below are about.
    records.push_back(test::record_of(ClipKind::ImageClipItem, "/home/u/Ｒｅｐｏｒｔ.png"));
    records.push_back(test::record_of(ClipKind::FileClipItem, "/data/ｚｇ ｒｅ.txt"));
    std::vector<ClipSearchTexts> texts;
    for (const ClipRecord& record : records) {
        texts.push_back(make_clip_search_texts(record));
    }
    const std::vector<std::string> extensions = {"e", "g", "eport", "o", "h", " r", "1", "x"};
    std::size_t pairs = 0;
    std::size_t beyond = 0;
    for (const std::string broader : {"r", "z", "R", "h", "w", "d", "1", "x"}) {
        for (const std::string& extension : extensions) {
            const std::string narrower = broader + extension;
            // Pairs that narrow outright are left out, as they have no exception to look at, and
            // pairs neither rule accepts are left out because nothing is promised for them.
            if (query_narrows(broader, narrower) ||
                !query_narrows_but_for_initials(broader, narrower)) {
                continue;
            }
            ++pairs;
            const ClipSearchQuery b = make_clip_search_query(broader);
            const ClipSearchQuery n = make_clip_search_query(narrower);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // Picks out just the records that searching the previous matches alone would lose.
                if (clip_search_texts_match(texts[i], n) && !clip_search_texts_match(texts[i], b)) {
                    ++beyond;
                    ASSERT_TRUE(clip_search_kind_text_written_apart(texts[i]))
                        << broader << " -> " << narrower << " on "
                        << records[i].image_path.value_or(records[i].body_text.value_or(""));
                }
            }
        }
    }
    EXPECT_GT(pairs, 40u);
    // At least one such record must turn up, or the assertion inside the loop never ran.
    EXPECT_GT(beyond, 0u);
    // The ASCII counterpart of the added image name must answer false; a function that said true
    // for each record would satisfy the loop above.
    EXPECT_FALSE(clip_search_kind_text_written_apart(
        make_clip_search_texts(test::record_of(ClipKind::ImageClipItem, "/home/u/Report.png"))));
}

}  // namespace
}  // namespace qm
