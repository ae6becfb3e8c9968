/*
 * Checks the prepared search texts of a clip against slow, plain definitions that read the
 * ClipRecord itself. A record goes through make_clip_search_texts and a query through
 * make_clip_search_query; their match and rank score must equal those of reference_row_matches and
 * reference_rank_score. Generated records give breadth, and smaller tests fix the score tiers, the
 * memory held and the texts stored as patches. The last test uses the same reference to show that
 * the candidate index loses no match. A change of the search rules therefore has to be made in the
 * reference functions too.
 */
#include "core/search/items/clip_search_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model/clip_text_forms.h"
#include "core/model/launcher_action_data.h"
#include "core/search/index/search_gram_index.h"
#include "core/search/matching/match_ranges.h"
#include "core/search/matching/search_predicates.h"
#include "core/search/matching/text_match.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// ---- The record-level definitions, written out plainly over the string functions ----------

std::string or_empty(const std::optional<std::string>& text) {
    // A missing text and an empty one are the same to the reference functions.
    return text ? *text : std::string();
}

// The per-kind test, straight from the table of searched texts.
bool reference_kind_match(const ClipRecord& r, std::string_view query) {
    // Kinds that fill this list share the test at the end; images, commands and favorites return
    // from inside the switch with rules of their own.
    std::vector<std::string> texts;
    switch (r.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            texts = {or_empty(r.body_text)};
            break;
        case ClipKind::ImageClipItem:
            // An image has no text of its kind. A query of blanks is not empty and gives false
            // here, but reference_row_matches has let it through before.
            return query.empty();
        case ClipKind::FileClipItem:
            // Each path is a text of its own in the list, not part of one joined text.
            texts = r.file_paths;
            break;
        case ClipKind::LinkClipItem:
            texts = {or_empty(r.title), or_empty(r.body_text)};
            break;
        case ClipKind::CmdClipItem:
            // A command is searched as one lower-cased substring, without pinyin or separate
            // terms: "git st" needs those six characters in a row.
            return query.empty() ||
                   lower_case_chars(or_empty(r.body_text)).find(lower_case_chars(query)) !=
                       std::string::npos;
        case ClipKind::StepClipItem:
            texts = {or_empty(r.body_text), clip_item_plain_text(r)};
            break;
        case ClipKind::ActionClipItem: {
            // The body may be no action data at all, as with the free text that random_record
            // often leaves there. The two texts from the data are then empty, and the record's own
            // title and description still count.
            const auto data = parse_action_item_data(or_empty(r.body_text));
            texts = {or_empty(r.title), r.description, data ? or_empty(data->title) : std::string(),
                     data ? or_empty(data->description) : std::string()};
            break;
        }
        case ClipKind::FavoriteClipItem:
            // Favorites fail even for an empty query, so a blank query reaches them only through
            // the early return in reference_row_matches.
            return false;
    }
    return query_matches_any_text(query, texts);
}

// Only an empty title gives way to the derived text. A title of blanks is not empty and is used as
// it stands.
std::string reference_text_a(const ClipRecord& r) {
    return r.title && !r.title->empty() ? *r.title : derive_clip_primary_text(r);
}

bool reference_row_matches(const ClipRecord& r, std::string_view query) {
    // Has to come before any look at the kind, since the kind test would refuse favorites for an
    // empty query.
    if (is_blank(query)) {
        return true;
    }
    // Each path through this branch returns, so an image never gets to the general test at the
    // end.
    if (r.kind == ClipKind::ImageClipItem) {
        // std::string takes its copy within this statement, while the temporary from or_empty is
        // still alive. The placeholder title is compared after trimming and without regard to
        // case, so " (No Title) " is ignored and the query "title" does not find an image by it.
        const std::string title = std::string(trim_unicode(or_empty(r.title)));
        if (!title.empty() && !equals_ascii_ci(title, "(no title)") &&
            fuzzy_matches_text(title, query)) {
            return true;
        }
        if (fuzzy_matches_text(r.description, query)) {
            return true;
        }
        // Only the last part of the path is searched, so a folder name does not make an image
        // match. A name that is not valid UTF-8 ends the search without a match.
        const std::string name = path_file_name(trim_unicode(or_empty(r.image_path)));
        if (name.empty() || !is_valid_utf8(name)) {
            return false;
        }
        return query_matches_any_text(query, std::vector<std::string>{name});
    }
    // Any one of four texts or tests is enough: the kind's own test, the title or primary text,
    // the plain text, and the description.
    return reference_kind_match(r, query) || fuzzy_matches_text(reference_text_a(r), query) ||
           fuzzy_matches_text(clip_item_plain_text(r), query) ||
           fuzzy_matches_text(r.description, query);
}

std::int32_t reference_rank_score(const ClipRecord& r, std::string_view query) {
    // Tests for empty, not for blank: a query of spaces matches each row but is still scored by
    // the code below.
    if (query.empty()) {
        return 0;
    }
    const auto score = [&](const std::string& text) {
        return static_cast<std::int32_t>(score_fuzzy_match(text, query));
    };
    // Each text adds its own base to its fuzzy score, and the highest sum wins. If the title
    // scores 5 and the plain text 700, the sums are 1000005 and 100700, and the title's sum stays.
    std::int32_t best = 0;
    // A score of 0 means no match and must not receive the base, or a title that does not match
    // would outrank a real match further down.
    if (const std::int32_t s = score(reference_text_a(r)); s != 0) {
        best = s + 1'000'000;
    }
    if (const std::int32_t s = score(clip_item_plain_text(r)); s != 0 && s + 100'000 > best) {
        best = s + 100'000;
    }
    if (const std::int32_t s = score(r.description); s != 0 && s + 10'000 > best) {
        best = s + 10'000;
    }
    // The kind test counts only when the three texts above scored nothing. It is false for an
    // image here, because the query is not empty, so an image found by its file name alone gets no
    // 1000.
    if (best == 0 && reference_kind_match(r, query)) {
        best = 1000;
    }
    return best;
}

// ---- Generated records and queries ---------------------------------------------------------

const std::vector<std::string>& fragments() {
    // The pieces are chosen for awkward input: Chinese beside its pinyin, full-width letters and
    // marks, letters with unusual case mappings, characters outside the 16-bit range, several
    // kinds of blanks, and one byte that is not valid UTF-8. Adding, removing or moving a piece
    // changes the records that a seed produces.
    static const std::vector<std::string> pieces = {
        "hello",
        "World",
        "abc",
        "zebra grid",
        "git status",
        "Xi'an Road",
        "foo_bar baz",
        "中国",
        "中华人民共和国",
        "你好世界",
        "长城",
        "我爱中国",
        "西安",
        "重庆",
        "行 x",
        "一二三四",
        "，",
        "。",
        "！",
        "（注）",
        "：",
        "中一二三四国",
        "中一二三四五国",
        "zhong",
        "ZhongGuo",
        "😀",
        "a😀b",
        "Ｈｅｌｌｏ",
        "ｗｏｒｌｄ",
        "ＡＢＣ",
        "ı",
        "İstanbul",
        "Straße",
        "STRASSE",
        "ß",
        "ΟΔΟΣ",
        "ﬁle",
        "¨a",
        "K",
        "ǅ",
        "a|b",
        "\t",
        "\u3000",
        " ",
        "  ",
        "\u00a0",
        "'",
        "x",
        "z",
        "g",
        "你",
        "世",
        "兙",
        "\u3400",
        "乄",
        "abc中国",
        "zg",
        "HW",
        "hw",
        "123",
        "/home/u/a.png",
        "C:\\pics\\beach.png",
        "https://example.org/zhongguo",
        "\xFF",
    };
    return pieces;
}

// The count starts at 0, so the text can be empty. A space follows about one piece in three; the
// others touch their neighbour, which lets matches run across the seam.
std::string random_text(std::mt19937& rng, int max_pieces) {
    const auto& pieces = fragments();
    std::uniform_int_distribution<int> count(0, max_pieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> space(0, 2);
    std::string text;
    for (int i = count(rng); i > 0; --i) {
        text += pieces[pick(rng)];
        if (space(rng) == 0) {
            text += ' ';
        }
    }
    return text;
}

std::optional<std::string> maybe(std::mt19937& rng, std::string text) {
    // Drops the text in one case of four. The caller has drawn the text by then, so a dropped text
    // uses up as many random numbers as a kept one.
    return std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? std::nullopt
                                                              : std::optional(std::move(text));
}

// The order of the draws is part of the result: adding or moving one gives other records for the
// same seed.
ClipRecord random_record(std::mt19937& rng) {
    ClipRecord r;
    // The bounds 0 and 9 are positions in kAllClipKinds and cover ten kinds. A kind added after
    // those is not drawn until the upper bound grows.
    r.kind = kAllClipKinds[std::uniform_int_distribution<std::size_t>(0, 9)(rng)];
    r.title = maybe(rng, random_text(rng, 3));
    r.body_text = maybe(rng, random_text(rng, 8));
    r.description = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? random_text(rng, 3) : "";
    // Each of the first three cases comes up once in six and replaces the title drawn above, even
    // a missing one. The other half of the records keep theirs.
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0:
            r.title = "(no title)";
            break;
        case 1:
            r.title = " (No Title) ";
            break;
        case 2:
            r.title = r.body_text;  // title and text the same
            // Copies the optional itself, so a record without a body loses its title too.
            break;
        default:
            break;
    }
    // A file clip always gets here, but its count can still be 0; another kind gets here one time
    // in four, so paths also occur where its kind test does not read them.
    if (r.kind == ClipKind::FileClipItem || std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        for (int i = std::uniform_int_distribution<int>(0, 3)(rng); i > 0; --i) {
            r.file_paths.push_back("/data/" + random_text(rng, 2) + ".txt");
        }
    }
    // The five paths are built before one is picked. They cover both separators, a trailing
    // separator, blanks alone, a path that ends in "..", and a bare text.
    const std::array<std::string, 5> image_paths = {"/home/u/Pictures/" + random_text(rng, 2),
                                                    "C:\\pics\\" + random_text(rng, 2) + "\\", "  ",
                                                    "/tmp/a/..", random_text(rng, 2)};
    r.image_path = maybe(rng, image_paths[std::uniform_int_distribution<std::size_t>(0, 4)(rng)]);
    // Half of the action clips get well-formed data. The rest keep the free text as body and
    // exercise the case where parsing gives nothing.
    if (r.kind == ClipKind::ActionClipItem && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
        Json data = Json::object();
        data["id"] = "act-1";
        data["title"] = random_text(rng, 2);
        data["description"] = random_text(rng, 2);
        // The replace handler is needed because a piece may hold the invalid byte; with the
        // default strict handler dump would throw.
        r.body_text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
        r.execute_param = random_text(rng, 2);
    }
    return r;
}

std::vector<std::string> queries() {
    std::vector<std::string> out = {
        "",      " ",        "abc",  "zg",         "zhongguo", "中国", "hello wor",
        "xi'an", "xi an",    "'''",  "ß",          "SS",       "ı",    "I",
        "hw",    "zhrm",     "你世", "ｗｏｒｌｄ", "STATUS",   "git",  "changcheng",
        "😀",     "st",       "a",    "zhong guo",  "中 国",    "中华", "ab c",
        "¨a",    "ﬁ",        "k",    "(no",        "title",    "png",  "beach",
        "xian",  "\u3000中", "a|b",  "123",        "zhongg",   "gz",   "lo",
    };
    // The count is taken before the loop because the loop appends to the same vector; without it
    // the prepared forms would be prepared again.
    const std::size_t typed = out.size();
    for (std::size_t i = 0; i < typed; ++i) {
        const std::string prepared = prepare_search_query(out[i]);
        // Both spellings are tested, as typed and as prepared, but a query that preparing leaves
        // alone is not added twice.
        if (prepared != out[i]) {
            out.push_back(prepared);
        }
    }
    return out;
}

TEST(ClipSearchTexts, MatchAndScoreEqualTheRecordDefinitionsOnGeneratedRecords) {
    // The fixed seed makes a failure repeatable with the same standard library. The engine's
    // numbers are set by the standard, but those of the distributions are not, so another library
    // may draw other records.
    std::mt19937 rng(20240611);
    const std::vector<std::string> query_texts = queries();
    // Queries are prepared once and reused for the thousand records. prepared[i] must stay in step
    // with query_texts[i].
    std::vector<ClipSearchQuery> prepared;
    for (const std::string& q : query_texts) {
        prepared.push_back(make_clip_search_query(q));
    }
    for (int n = 0; n < 1000; ++n) {
        const ClipRecord record = random_record(rng);
        const ClipSearchTexts texts = make_clip_search_texts(record);
        for (std::size_t i = 0; i < query_texts.size(); ++i) {
            const std::string& q = query_texts[i];
            const bool matches = reference_row_matches(record, q);
            const std::int32_t score = reference_rank_score(record, q);
            ASSERT_EQ(clip_search_texts_match(texts, prepared[i]), matches)
                << clip_kind_name(record.kind) << " title=" << or_empty(record.title)
                << " body=" << or_empty(record.body_text) << " query=" << q;
            ASSERT_EQ(clip_search_rank_score(texts, prepared[i]), score)
                << clip_kind_name(record.kind) << " title=" << or_empty(record.title)
                << " body=" << or_empty(record.body_text) << " query=" << q;
            // The combined call must tell a match with score 0 from no match. The empty query
            // matches each record and scores 0, so it gives an optional that holds 0, not nullopt.
            ASSERT_EQ(clip_search_match_and_score(texts, prepared[i]),
                      matches ? std::optional(score) : std::nullopt);
        }
    }
}

// The rank score is the tier of the first text that scores: a weak match of the title still
// ranks above the best match of the text or the description, and the lower texts count only
// when every text above them scores nothing.
TEST(ClipSearchTexts, TheFirstTextThatScoresDecidesTheTier) {
    // A tier of 0 stands for no score. It and kKindMatchScore are exact results, while the other
    // tiers are bases that a fuzzy score is added to.
    struct Case {
        const char* name;
        ClipKind kind;
        std::optional<std::string> title;
        std::optional<std::string> body;
        std::string description;
        std::vector<std::string> files;
        std::string query;
        std::int32_t tier;
    };
    // In the first row the query opens the body and is the whole description, yet the title, which
    // holds it only at its end, sets the tier. In the row with "alpha gamma" both terms are
    // present but in the other order and apart, so no fuzzy score arises and the kind test gives
    // its fixed value.
    const std::vector<Case> cases = {
        {"weak title, body by prefix, description by prefix",
         ClipKind::TextClipItem,
         "notes on the quarterly report",
         "report first",
         "report",
         {},
         "report",
         kTitleTier},
        {"title by pinyin, body by prefix",
         ClipKind::TextClipItem,
         "中国",
         "zhongguo here",
         "",
         {},
         "zhongguo",
         kTitleTier},
        {"title without a match, weak body, description by prefix",
         ClipKind::TextClipItem,
         "nothing here",
         "a long text that ends in report",
         "report",
         {},
         "report",
         kPlainTextTier},
        {"title and body missing, description by pinyin",
         ClipKind::TextClipItem,
         "nothing here",
         "nor here",
         "中国",
         {},
         "zg",
         kDescriptionTier},
        {"only the kind's terms, apart in the body",
         ClipKind::TextClipItem,
         "nothing here",
         "gamma and alpha",
         "",
         {},
         "alpha gamma",
         kKindMatchScore},
        {"nothing", ClipKind::TextClipItem, "alpha", "beta", "gamma", {}, "report", 0},
    };
    for (const Case& c : cases) {
        ClipRecord record;
        record.kind = c.kind;
        record.title = c.title;
        record.body_text = c.body;
        record.description = c.description;
        record.file_paths = c.files;
        const ClipSearchQuery query = make_clip_search_query(c.query);
        const std::int32_t score = clip_search_rank_score(make_clip_search_texts(record), query);
        // The tier alone would accept a range of values, so the exact score is also compared with
        // the reference.
        EXPECT_EQ(score, reference_rank_score(record, c.query)) << c.name;
        if (c.tier == 0 || c.tier == kKindMatchScore) {
            EXPECT_EQ(score, c.tier) << c.name;
        } else {
            // Strictly greater, because a text that counts adds at least 1 to its base; the next
            // line limits what it can add to kMaxFuzzyScore.
            EXPECT_GT(score, c.tier) << c.name;
            EXPECT_LE(score, c.tier + std::int32_t{kMaxFuzzyScore}) << c.name;
        }
    }
}

TEST(ClipSearchTexts, BlankQueriesMatchEveryRecord) {
    // A favorite without any text is the hardest record for this rule, since its kind test refuses
    // every query.
    ClipRecord favorite;
    favorite.kind = ClipKind::FavoriteClipItem;
    for (const std::string_view q : {"", " ", "\u3000\t"}) {
        const ClipSearchQuery query = make_clip_search_query(q);
        EXPECT_TRUE(is_blank_query(query));
        EXPECT_TRUE(clip_search_texts_match(make_clip_search_texts(favorite), query));
    }
    EXPECT_FALSE(is_blank_query(make_clip_search_query("a")));
}

TEST(ClipSearchTexts, HoldsEachDistinctTextOnce) {
    ClipRecord record;
    record.kind = ClipKind::TextClipItem;
    record.body_text = std::string(1000, 'a');
    // The body is the kind's text, the primary text and the plain text at once: one copy of a
    // thousand bytes (ASCII is held one byte a unit).
    const std::size_t ascii = clip_search_texts_heap_bytes(make_clip_search_texts(record));
    // The lower bound shows that the text is counted at all. The upper one allows 200 bytes of
    // overhead, far less than a second copy of the body would take.
    EXPECT_GE(ascii, 1000u);
    EXPECT_LT(ascii, 1200u);
    // Chinese text takes two bytes a unit and one byte of pinyin leads; its NFKC form is itself.
    record.body_text.emplace();
    // The body now starts empty again, and the loop makes it 1000 characters long: 2000 bytes of
    // units and 1000 of pinyin leads. A separate NFKC copy would add 2000 more and break the upper
    // bound below.
    for (int i = 0; i < 500; ++i) {
        *record.body_text += "中国";
    }
    const std::size_t chinese = clip_search_texts_heap_bytes(make_clip_search_texts(record));
    EXPECT_GE(chinese, 3000u);
    EXPECT_LT(chinese, 3200u);
}

TEST(ClipSearchTexts, TextsWithFewFullWidthMarksKeepOneCopyAndMatchAsWritten) {
    // A Chinese text whose NFKC form differs in its full-width commas only.
    ClipRecord record;
    record.kind = ClipKind::TextClipItem;
    record.body_text.emplace();
    // Each round adds seven characters, one of them the comma that NFKC changes. With the two
    // full-width letters at the end this makes 702 units, of which 102 differ.
    for (int i = 0; i < 100; ++i) {
        *record.body_text += "我爱中国长城，";
    }
    *record.body_text += "Ｈｉ";
    // The bound comes to 2106 + 816 + 200 = 3122 bytes. A second copy of the units would take 1404
    // bytes, and 2106 + 1404 is already 3510, so the check would notice one.
    const ClipSearchTexts texts = make_clip_search_texts(record);
    // 702 units of two bytes (and their pinyin leads of one) and 100 + 2 patches of eight, not a
    // second copy.
    EXPECT_LT(clip_search_texts_heap_bytes(texts), 702u * 3 + 102 * 8 + 200);
    // The queries hold the comma in both widths, alone, doubled, after a space and between two
    // characters, so a match has to begin, end or pass over a patched unit. Others avoid the
    // patches altogether.
    for (const std::string_view q : {"，", ",", "长城，我", "城,我", "zhongguo", "hi", "Ｈｉ",
                                     "中国 ，", "，，", "changcheng"}) {
        const ClipSearchQuery query = make_clip_search_query(q);
        EXPECT_EQ(clip_search_texts_match(texts, query), reference_row_matches(record, q)) << q;
        EXPECT_EQ(clip_search_rank_score(texts, query), reference_rank_score(record, q)) << q;
    }
}

// An action's own description is read by its kind's test alone, as written: where it differs
// from its NFKC form in a few units (held as patches over that form), the answer and the score
// must follow the text as written, whether or not the query holds one of the units that differ.
TEST(ClipSearchTexts, KindTextsWithFewChangedUnitsAreReadAsWritten) {
    // Each description differs from its NFKC form in a few places: full-width letters, commas,
    // brackets or a bar, or one of the special spaces. Some have the changed unit first, others in
    // the middle.
    const std::string_view descriptions[] = {
        "我爱中国，长城，好", "Ｈello world and more", "Ｒeport，draft",  "中 ab\u3000cd efgh",
        "ab\u00a0cd efghijk", "x｜y more text",        "重庆（注）zhong",
    };
    const std::string_view query_texts[] = {
        "，",         ",",     "Ｈ",    "h",      "hello", "ｈｅｌｌｏ", "中国", "zhongguo", "ab",
        "abcd",       "a b",   "ab cd", "x|y",    "|",     "长城 ，",    "zg",   "(注",      "（注",
        "ab\u00a0cd", "cd ef", "t,d",   "\u3000", "hw",    "zhong",      "o w",  "d e",      "好",
    };
    for (const std::string_view description : descriptions) {
        // The record's own description stays empty. If it held the text as well, the general fuzzy
        // test would find it there, and the kind's reading of the action data would no longer be
        // tested alone.
        ClipRecord record;
        record.kind = ClipKind::ActionClipItem;
        record.title = "go";
        Json data = Json::object();
        data["id"] = "act-1";
        data["description"] = std::string(description);
        record.body_text = data.dump();
        const ClipSearchTexts texts = make_clip_search_texts(record);
        // Guards the test itself: if no text were held as patches, the comparisons below could
        // pass without touching the code they are meant for.
        EXPECT_TRUE(std::any_of(texts.texts.begin(), texts.texts.end(),
                                [](const ClipSearchTexts::Text& t) { return t.raw.patched; }))
            << description;
        for (const std::string_view q : query_texts) {
            // Runs each query as typed and as prepared. Where preparing changes nothing, the same
            // check simply runs twice.
            for (const std::string& typed : {std::string(q), prepare_search_query(q)}) {
                const ClipSearchQuery query = make_clip_search_query(typed);
                EXPECT_EQ(clip_search_texts_match(texts, query),
                          reference_row_matches(record, typed))
                    << description << " / " << typed;
                EXPECT_EQ(clip_search_rank_score(texts, query), reference_rank_score(record, typed))
                    << description << " / " << typed;
            }
        }
    }
}

// The candidate index over the same generated records: every record a query matches (by the
// definitions above) is among the query's candidates.
TEST(ClipSearchTexts, CandidateIndexHoldsEveryMatchOfTheGeneratedRecords) {
    // Another seed than in the first test, so the index is also tried on records that the match
    // test has not seen.
    std::mt19937 rng(20261228);
    std::vector<ClipRecord> records;
    std::vector<ClipSearchTexts> texts;
    for (int n = 0; n < 1500; ++n) {
        records.push_back(random_record(rng));
        texts.push_back(make_clip_search_texts(records.back()));
    }
    // The pointers are collected only after texts has reached its full size. Taking them in the
    // loop above would leave them dangling whenever push_back moves the elements.
    std::vector<const ClipSearchTexts*> pointers;
    for (const ClipSearchTexts& t : texts) {
        pointers.push_back(&t);
    }
    const auto index = build_search_gram_index(pointers, 2);
    for (const std::string& q : queries()) {
        const auto candidates = candidate_positions(*index, make_clip_search_query(q));
        // No value means that the index cannot narrow this query down, so there is no list that
        // could miss a record.
        if (!candidates) {
            continue;
        }
        // Only one direction is checked. Candidates that do not match are allowed, as they cost
        // time but no results; a match that is absent from the list would be lost.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (reference_row_matches(records[i], q)) {
                // The binary search relies on candidates being in ascending order. Positions count
                // along pointers, which has the order of records, so i names the same clip in
                // both.
                ASSERT_TRUE(std::ranges::binary_search(*candidates, i))
                    << clip_kind_name(records[i].kind) << " title=" << or_empty(records[i].title)
                    << " body=" << or_empty(records[i].body_text) << " query=" << q;
            }
        }
    }
}

}  // namespace
}  // namespace qm
