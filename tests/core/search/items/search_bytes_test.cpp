// Prepared search texts and the candidate index as bytes: what is read back answers every query
// as what was written, and bytes that do not describe safe texts or an index are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/search/index/search_gram_index.h"
#include "core/search/items/clip_search_texts.h"
#include "core/search/matching/text_match.h"
#include "core/util/byte_io.h"
#include "tests/core/search/items/search_test_inputs.h"

namespace qm {
namespace {

// Records of every shape the texts take: narrow and wide units, ideographs with pinyin leads, a
// text as written held as patches, one held apart from its NFKC form, files, images with and
// without a name, links, commands, favorites, many file names.
std::vector<ClipRecord> varied_records() {
    std::vector<ClipRecord> records = {
        test::record_of(ClipKind::TextClipItem, "the meeting report"),
        test::record_of(ClipKind::TextClipItem, "我们的中国", "中国 title"),
        test::record_of(ClipKind::TextClipItem, "我爱中国，长城好，长城"),
        test::record_of(ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf"),
        test::record_of(ClipKind::TextClipItem, "ﬁle.txt STRASSE ΟΔΟΣ a😀b"),
        test::record_of(ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png"),
        test::record_of(ClipKind::ImageClipItem, "", "(no title)"),
        test::record_of(ClipKind::LinkClipItem, "https://example.org/zhongguo", "Example"),
        test::record_of(ClipKind::CmdClipItem, "Git Status"),
        test::record_of(ClipKind::FavoriteClipItem, "kept"),
        test::record_of(ClipKind::TextClipItem, ""),
    };
    ClipRecord files = test::record_of(ClipKind::FileClipItem, "/a/one.txt");
    for (int i = 0; i < 40; ++i) {
        files.file_paths.push_back("/a/file " + std::to_string(i) + ".txt");
    }
    records.push_back(std::move(files));
    return records;
}

std::vector<std::string> byte_test_queries() {
    return test::typed_queries({"meeting r", "中国", "zhongguo", "zg", "，长城", "rep", "ｒｅｐ",
                                "file 3", "beach", "git st", "ß", "οδος", "😀b", "example"},
                               11, 6);
}

std::string texts_bytes(const ClipSearchTexts& texts) {
    // The string starts empty, so an offset in it is an offset in the record's bytes, which
    // TextsLayout relies on.
    std::string out;
    append_clip_search_texts(out, texts, 0);
    return out;
}

// Refused bytes give nullopt without a test failure, because the damage tests expect it. Bytes
// left over after a successful read do count as a failure: in a longer stream the next reader
// would begin in the wrong place.
std::optional<ClipSearchTexts> texts_from(std::string_view bytes) {
    ByteReader reader(bytes);
    std::optional<ClipSearchTexts> texts = read_clip_search_texts(reader);
    if (texts && !reader.at_end()) {
        ADD_FAILURE() << "the texts did not read every byte they wrote";
    }
    return texts;
}

TEST(SearchTextsBytes, ReadBackAnswerEveryQueryAsWritten) {
    std::vector<ClipRecord> records = varied_records();
    for (ClipRecord& record : bench::mixed_history(400)) {
        records.push_back(std::move(record));
    }
    std::vector<ClipSearchTexts> written;
    std::vector<ClipSearchTexts> read;
    // The texts read view their bytes in place: each record's bytes stay for the queries.
    std::deque<std::string> kept;
    for (const ClipRecord& record : records) {
        written.push_back(make_clip_search_texts(record));
        // A deque does not move its elements when it grows at the end. A vector would relocate the
        // strings, and the characters of a short one, which may be stored inside the string
        // object, would move away from the views held in read.
        const std::string& bytes = kept.emplace_back(texts_bytes(written.back()));
        std::optional<ClipSearchTexts> back = texts_from(bytes);
        ASSERT_TRUE(back.has_value()) << record.id;
        // Writing the texts again has to give the same bytes, which also covers fields that none
        // of the queries reach.
        EXPECT_EQ(texts_bytes(*back), bytes) << record.id;
        read.push_back(std::move(*back));
    }
    for (const std::string& text : byte_test_queries()) {
        const ClipSearchQuery query = make_clip_search_query(text);
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(clip_search_match_and_score(read[i], query),
                      clip_search_match_and_score(written[i], query))
                << records[i].id << " / " << text;
        }
    }
}

// Where the fields of one record's bytes lie (written from a four-byte boundary): the counts,
// the text indices, the command form and the signature, then the block: each text's two forms
// (20 bytes each: offset, size, patches, then a byte a flag: patched, wide, cjk, blank, leads),
// the kind's text indices, the units.
struct TextsLayout {
    // Bytes 0 and 1 hold the kind and the mode, which the damage cases edit directly, so the first
    // count begins at 2, off a four-byte boundary.
    std::size_t text_count = 2;
    std::size_t units_count = 10;
    // Five indices of four bytes each, 14 + 5 * 4 = 34, lead up to the command; the description is
    // at indices + 8 and the image title at indices + 12.
    std::size_t indices = 14;  // primary, plain, description, image title, image file name
    std::size_t command = 34;
    std::size_t signature_cjk = 67;
    std::size_t forms = 68;  // the first text's raw form
    std::size_t kind_texts = 0;
    std::size_t units = 0;

    explicit TextsLayout(const ClipSearchTexts& texts) {
        // Both positions depend on the number of texts, so a layout fits only the record it was
        // made from. With one text and one kind index, kind_texts is 68 + 40 = 108 and units is
        // 108 + 4 = 112.
        kind_texts = forms + texts.texts.size() * 40;
        units = kind_texts + texts.kind_texts.size() * 4;
    }
    // The raw form comes first and the NFKC form 20 bytes on: for text 1, normalized, 68 + 40 + 20
    // = 128. Inside a form the flags start at +12, so patched is +12, wide +13 and leads +16.
    std::size_t form(std::size_t text, bool normalized) const {
        return forms + text * 40 + (normalized ? 20 : 0);
    }
};

// Copies through memcpy because fields such as the one at byte 2 are not aligned for a 32-bit
// access. The value goes in with the machine's own byte order, and the caller must make sure that
// at + 4 does not pass the end.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::uint32_t get_u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Finds the text to damage by its shape and not by a fixed index, so the cases do not depend on
// the order of the texts. If none fits, the test is already marked as failed and 0 only lets it go
// on.
std::size_t first_text_where(const ClipSearchTexts& texts,
                             const std::function<bool(const ClipSearchTexts::Text&)>& test) {
    for (std::size_t i = 0; i < texts.texts.size(); ++i) {
        if (test(texts.texts[i])) {
            return i;
        }
    }
    ADD_FAILURE() << "no text of that shape";
    return 0;
}

TEST(SearchTextsBytes, DamageThatWouldReadOutOfBoundsIsRefused) {
    // Wide ideograph text with leads and a text as written held as patches.
    const ClipSearchTexts chinese =
        make_clip_search_texts(test::record_of(ClipKind::TextClipItem, "我爱中国，长城好，长城"));
    // Narrow text and a command.
    const ClipSearchTexts plain =
        make_clip_search_texts(test::record_of(ClipKind::TextClipItem, "plain words"));
    const ClipSearchTexts command =
        make_clip_search_texts(test::record_of(ClipKind::CmdClipItem, "Git Status"));
    const TextsLayout c(chinese);
    const TextsLayout p(plain);
    const TextsLayout m(command);
    const std::size_t patched = first_text_where(
        chinese, [](const ClipSearchTexts::Text& text) { return text.raw.patched; });
    const std::size_t leads = first_text_where(
        chinese, [](const ClipSearchTexts::Text& text) { return text.normalized.leads; });
    // Forms give their offsets in bytes while units are two bytes each, hence the doubling. An
    // offset equal to this total is the first one outside the block.
    const std::uint32_t chinese_bytes = static_cast<std::uint32_t>(chinese.units.size() * 2);
    const std::uint32_t plain_bytes = static_cast<std::uint32_t>(plain.units.size() * 2);
    const std::uint32_t texts = static_cast<std::uint32_t>(chinese.texts.size());

    const struct {
        const char* what;
        const ClipSearchTexts* texts;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"kind out of range", &plain, [](std::string& b) { b[0] = 10; }},
        {"mode out of range", &plain, [](std::string& b) { b[1] = 4; }},
        {"more units than bytes", &plain,
         [&](std::string& b) { put_u32(b, p.units_count, 0x7FFF'FFFF); }},
        {"more texts than bytes", &plain,
         [&](std::string& b) { put_u32(b, p.text_count, 0x0FFF'FFFF); }},
        {"narrow form past the units", &plain,
         [&](std::string& b) { put_u32(b, p.form(0, true), plain_bytes); }},
        {"narrow form longer than the units", &plain,
         [&](std::string& b) { put_u32(b, p.form(0, true) + 4, plain_bytes + 1); }},
        {"wide form off a unit boundary", &chinese,
         [&](std::string& b) {
             // Wide units take two bytes, so an odd offset would start in the middle of one.
             put_u32(b, c.form(leads, true), get_u32(b, c.form(leads, true)) + 1);
         }},
        {"leads past the units", &chinese,
         [&](std::string& b) {
             // Moves the form so that its own units end exactly at the end of the block. The units
             // still fit, and only the leads that belong to them lie outside, which a check on the
             // units alone would let through.
             put_u32(b, c.form(leads, true),
                     chinese_bytes - 2 * chinese.texts[leads].normalized.size);
         }},
        {"leads on a narrow form", &plain, [&](std::string& b) { b[p.form(0, true) + 16] = 1; }},
        {"form flag not 0 or 1", &plain, [&](std::string& b) { b[p.form(0, true) + 13] = 2; }},
        {"patched NFKC form", &chinese, [&](std::string& b) { b[c.form(leads, true) + 12] = 1; }},
        {"patches past the units", &chinese,
         [&](std::string& b) { put_u32(b, c.form(patched, false) + 8, chinese_bytes); }},
        {"patched form of another size than its NFKC form", &chinese,
         [&](std::string& b) {
             put_u32(b, c.form(patched, false) + 4, chinese.texts[patched].raw.size + 1);
         }},
        {"patch position past the form", &chinese,
         [&](std::string& b) {
             // For a patched form, raw.offset leads to its patches: pairs of a position and a
             // unit, four bytes each. The form's size is the first position outside it.
             const std::size_t pairs = c.units + chinese.texts[patched].raw.offset;
             put_u32(b, pairs, chinese.texts[patched].raw.size);
         }},
        {"patch unit past UTF-16", &chinese,
         [&](std::string& b) {
             // The unit is stored in 32 bits but has to fit in 16, and 0x1'0000 is the first value
             // that does not.
             const std::size_t pairs = c.units + chinese.texts[patched].raw.offset;
             put_u32(b, pairs + 4, 0x1'0000);
         }},
        {"kind text past the texts", &chinese,
         [&](std::string& b) { put_u32(b, c.kind_texts, texts); }},
        {"primary text past the texts", &chinese,
         [&](std::string& b) { put_u32(b, c.indices, texts); }},
        {"description missing", &chinese,
         [&](std::string& b) { put_u32(b, c.indices + 8, ClipSearchTexts::kNoText); }},
        {"image title past the texts", &chinese,
         [&](std::string& b) { put_u32(b, c.indices + 12, texts); }},
        {"command text past the units", &command,
         [&](std::string& b) {
             put_u32(b, m.command + 4, static_cast<std::uint32_t>(command.units.size() * 2 + 1));
         }},
        {"signature flag not 0 or 1", &plain, [&](std::string& b) { b[p.signature_cjk] = 2; }},
    };
    for (const auto& damaged : cases) {
        std::string bytes = texts_bytes(*damaged.texts);
        // The intact bytes must read first; otherwise a refusal after the damage could have some
        // other cause.
        ASSERT_TRUE(texts_from(bytes).has_value()) << damaged.what;
        damaged.damage(bytes);
        EXPECT_FALSE(texts_from(bytes).has_value()) << damaged.what;
    }
    // Cut short anywhere.
    const std::string whole = texts_bytes(chinese);
    // Tries each proper prefix, from no bytes to one byte short, so the reader meets the end
    // inside each field in turn and has to notice it there.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        ByteReader reader(std::string_view(whole).substr(0, size));
        EXPECT_FALSE(read_clip_search_texts(reader).has_value()) << size;
    }
}

struct BytesIndex {
    std::vector<ClipSearchTexts> texts;
    std::shared_ptr<const SearchGramIndex> index;
};

BytesIndex index_of(const std::vector<ClipRecord>& records) {
    BytesIndex out;
    for (const ClipRecord& record : records) {
        out.texts.push_back(make_clip_search_texts(record));
    }
    // Pointers are taken only after the last push_back, as growth of out.texts would move the
    // elements and leave earlier pointers dangling.
    std::vector<const ClipSearchTexts*> pointers;
    for (const ClipSearchTexts& texts : out.texts) {
        pointers.push_back(&texts);
    }
    out.index = build_search_gram_index(pointers, 2);
    return out;
}

std::string index_bytes(const SearchGramIndex& index) {
    std::string out;
    append_search_gram_index(out, index);
    return out;
}

std::shared_ptr<const SearchGramIndex> index_from(std::string_view bytes) {
    ByteReader reader(bytes);
    std::shared_ptr<const SearchGramIndex> index = read_search_gram_index(reader);
    if (index && !reader.at_end()) {
        ADD_FAILURE() << "the index did not read every byte it wrote";
    }
    return index;
}

TEST(SearchGramIndexBytes, ReadBackGivesTheSameCandidates) {
    std::vector<ClipRecord> records = varied_records();
    // A small index (the rows an advance read again: fewer slots) and a large one.
    const BytesIndex small = index_of(records);
    // Appended only after the small index is built, so the two indexes share the varied records
    // and the second has the generated ones on top.
    for (ClipRecord& record : bench::mixed_history(2500)) {
        records.push_back(std::move(record));
    }
    const BytesIndex large = index_of(records);
    for (const BytesIndex* indexed : {&small, &large}) {
        const std::string bytes = index_bytes(*indexed->index);
        const std::shared_ptr<const SearchGramIndex> back = index_from(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(index_bytes(*back), bytes);
        EXPECT_EQ(indexed_record_count(*back), indexed->texts.size());
        for (const std::string& text : byte_test_queries()) {
            const ClipSearchQuery query = make_clip_search_query(text);
            ASSERT_EQ(candidate_positions(*back, query),
                      candidate_positions(*indexed->index, query))
                << text;
        }
    }
}

// Where the fields of an index's bytes lie (written from an eight-byte boundary): records,
// shift, slot count, then the slot table from byte 16 (per slot its offset, count and kind, 12
// bytes), the two fixed lists, the gap bytes, the bitmap words' count and, on the next
// eight-byte boundary, the words.
struct IndexLayout {
    // The record count takes bytes 0 to 7 and the shift byte 8, so the slot count starts at 9 and
    // ends at 12; three more bytes bring the table to 16.
    std::size_t slots = 0;
    std::size_t table = 16;
    std::size_t ideographs = 0;
    std::size_t gaps = 0;  // the gap bytes' count
    std::size_t bitmaps = 0;
    std::size_t words = 0;

    explicit IndexLayout(const std::string& bytes) {
        slots = get_u32(bytes, 9);
        ideographs = table + 12 * slots;
        // The two fixed lists take 9 bytes each, for offset, count and a kind byte, without the
        // padding that brings a slot to 12.
        gaps = ideographs + 18;
        bitmaps = gaps + 4 + get_u32(bytes, gaps);
        // Skips the four-byte count and rounds up to a multiple of 8: bitmaps at 100 gives 104, at
        // 101 gives 112.
        words = (bitmaps + 4 + 7) / 8 * 8;
    }
    std::size_t offset(std::size_t slot) const { return table + 12 * slot; }
    std::size_t count(std::size_t slot) const { return table + 12 * slot + 4; }
    std::size_t kind(std::size_t slot) const { return table + 12 * slot + 8; }
    // The first slot with a list of this kind (1 gaps, 2 bitmap, 3 dense).
    std::size_t slot_of_kind(const std::string& bytes, char kind_of) const {
        for (std::size_t i = 0; i < slots; ++i) {
            if (bytes[kind(i)] == kind_of) {
                return i;
            }
        }
        ADD_FAILURE() << "no list of kind " << int(kind_of);
        return 0;
    }
};

TEST(SearchGramIndexBytes, DamageThatWouldReadOutOfBoundsIsRefused) {
    std::vector<ClipRecord> records = bench::mixed_history(3000);
    records.push_back(test::record_of(ClipKind::TextClipItem, "我们的中国"));
    const BytesIndex indexed = index_of(records);
    const std::string whole = index_bytes(*indexed.index);
    const IndexLayout at(whole);
    const std::size_t gaps_slot = at.slot_of_kind(whole, 1);
    const std::size_t bitmap_slot = at.slot_of_kind(whole, 2);
    // A bitmap's offset counts words of eight bytes, not bytes.
    const std::size_t bitmap_word = at.words + 8 * get_u32(whole, at.offset(bitmap_slot));
    // A bitmap has one bit per record, rounded up to whole words. For example, 3001 records need
    // (3001 + 63) / 64 = 47 words, so the last is 46 words after the first and covers positions
    // 2944 to 3007.
    const std::size_t last_word = bitmap_word + 8 * ((records.size() + 63) / 64 - 1);
    std::uint64_t records_less_one = records.size() - 1;  // the same slot table size

    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"slot table of another size", [](std::string& b) { b[8] = static_cast<char>(b[8] + 1); }},
        {"more records than positions", [](std::string& b) { std::memset(b.data() + 4, 0xFF, 4); }},
        {"positions past the last record",
         [&](std::string& b) { std::memcpy(b.data(), &records_less_one, 8); }},
        {"list kind out of range", [&](std::string& b) { b[at.kind(gaps_slot)] = 4; }},
        {"gap list past the gap bytes",
         [&](std::string& b) { put_u32(b, at.offset(gaps_slot), get_u32(b, at.gaps)); }},
        {"gap list naming a position twice",
         [&](std::string& b) { b[at.gaps + 4 + get_u32(b, at.offset(gaps_slot))] = 0; }},
        {"gap list counting more than it holds",
         [&](std::string& b) { put_u32(b, at.count(gaps_slot), 0x7FFF'FFFF); }},
        {"empty list counting positions", [&](std::string& b) { b[at.kind(gaps_slot)] = 0; }},
        {"bitmap past the words",
         [&](std::string& b) { put_u32(b, at.offset(bitmap_slot), get_u32(b, at.bitmaps)); }},
        {"bitmap counting other than it holds",
         [&](std::string& b) {
             put_u32(b, at.count(bitmap_slot), get_u32(b, at.count(bitmap_slot)) + 1);
         }},
        {"bitmap naming a record past the last",
         [&](std::string& b) {
             // Sets the top bit of the last word, which on a little-endian machine is position
             // 3007 when there are 3001 records. The count is raised with it, so the two agree and
             // only the check on the record range can refuse the bytes.
             b[last_word + 7] = static_cast<char>(b[last_word + 7] | 0x80);
             put_u32(b, at.count(bitmap_slot), get_u32(b, at.count(bitmap_slot)) + 1);
         }},
        {"ideograph list left out as dense", [&](std::string& b) { b[at.ideographs + 8] = 3; }},
    };
    ASSERT_NE(index_from(whole), nullptr);
    for (const auto& damaged : cases) {
        std::string bytes = whole;
        damaged.damage(bytes);
        EXPECT_EQ(index_from(bytes), nullptr) << damaged.what;
    }
    // The cuts fall at chosen places: before anything, one byte short of the slot count's end,
    // inside the first slot, inside the gap byte count, halfway, and one byte before the end.
    for (const std::size_t size : {std::size_t{0}, std::size_t{12}, at.table + 5, at.gaps + 2,
                                   whole.size() / 2, whole.size() - 1}) {
        ByteReader reader(std::string_view(whole).substr(0, size));
        EXPECT_EQ(read_search_gram_index(reader), nullptr) << size;
    }
}

// Bytes flipped at random: an index that still reads gives candidates below its record count.
TEST(SearchGramIndexBytes, FlippedBytesReadSafelyOrNotAtAll) {
    const BytesIndex indexed = index_of(bench::mixed_history(300));
    const std::string whole = index_bytes(*indexed.index);
    // A fixed seed makes the same flips on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::vector<std::string> queries = byte_test_queries();
    std::size_t read = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = whole;
        for (int flips = 0; flips < 1 + round % 4; ++flips) {
            // The mask runs from 1 to 255 and is never 0, so each step changes the byte it hits. A
            // round makes one to four such steps.
            bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
        }
        const std::shared_ptr<const SearchGramIndex> back = index_from(bytes);
        if (!back) {
            continue;
        }
        ++read;
        // Asks about a seventh of the queries in each round, beginning at round % 7, so seven
        // rounds in a row that all read would take in the whole list.
        for (std::size_t q = round % 7; q < queries.size(); q += 7) {
            const auto candidates = candidate_positions(*back, make_clip_search_query(queries[q]));
            if (candidates && !candidates->empty()) {
                // The limit is the count the read index itself reports, as a flip may have changed
                // that number too. Positions start at 0, so the count is already out of range.
                ASSERT_LT(candidates->back(), indexed_record_count(*back));
            }
        }
    }
    // Flips inside gap bytes or bitmaps often leave a readable index: the search above ran.
    EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace qm
