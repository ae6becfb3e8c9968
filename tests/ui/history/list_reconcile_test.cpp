// Reloads that update the history list in place: the splice planner, the scroll anchor, the
// selection carried over by id, the row signatures, the content cache's revalidation, and
// reconcile_history_rows end to end on a real list state and content cache.
#include "ui/lists/list_reconcile.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/favor_item_views.h"
#include "core/util/hash.h"
#include "core/util/hex.h"
#include "core/util/image/rgba_image.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/div.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// ----- keys for the planner: one letter per row, same letter = same id and digest

std::vector<RowSignature> keys(std::string_view letters) {
    // A letter gives the id and the first digest byte, and the rest of the digest stays zero. Two
    // keys are therefore equal exactly when their letters are, and 'a' and 'A' count as different
    // rows.
    std::vector<RowSignature> out;
    for (char c : letters) {
        RowSignature signature{std::string(1, c), {}};
        signature.digest[0] = static_cast<std::uint8_t>(c);
        out.push_back(signature);
    }
    return out;
}

// The same letters as bare ids, for compute_scroll_anchor and carry_selection_over, which match
// rows by id without looking at digests.
std::vector<std::string> ids(std::string_view letters) {
    std::vector<std::string> out;
    for (char c : letters)
        out.emplace_back(1, c);
    return out;
}

// The old keys with the operations applied last to first (inserted rows are empty); what a list
// state sees of the splices.
std::vector<std::optional<RowSignature>> apply_to(const std::vector<RowSignature>& old_keys,
                                                  const std::vector<SpliceOp>& ops) {
    // Old rows start out engaged, so a later nullopt marks a row that an operation inserted.
    std::vector<std::optional<RowSignature>> rows(old_keys.begin(), old_keys.end());
    // Operations carry old indexes, so the highest must go first. With {0,0,1} and {4,5,0} on
    // "abcde", erasing index 4 removes e and the insert at 0 then gives "-abcd". In the other
    // order the insert would shift the rows and index 4 would hit d.
    for (auto op = ops.rbegin(); op != ops.rend(); ++op) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(op->old_start),
                   rows.begin() + static_cast<std::ptrdiff_t>(op->old_end));
        // The insert lands at old_start, where the erased range began, so a replacement such as
        // {1,2,1} puts its new row in the place of the old one.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(op->old_start), op->insert_count,
                    std::nullopt);
    }
    return rows;
}

// The planner works on keys alone. A row that moves is not tracked as such: for "abcde" to "eabcd"
// the plan inserts a fresh row on top and removes the old e at index 4, the same plan as when an
// unrelated clip arrives and the last one drops off.
TEST(PlanRowSplices, TurnsTheOldRowsIntoTheNewWithFewOperations) {
    const struct {
        const char* what;
        std::string_view before;
        std::string_view after;
        // An operation reads {old_start, old_end, insert_count}: the old rows in the half-open
        // range give way to that many new ones. All starts and ends refer to the old list. In
        // "abcdef" to "aXcdYf" the second gap stays {4,5,1} whatever the first one inserts.
        std::vector<SpliceOp> ops;
    } cases[] = {
        {"identical", "abcde", "abcde", {}},
        {"a new clip on top, the page grew", "abcde", "xabcde", {{0, 0, 1}}},
        {"a new clip on top, the last row dropped off", "abcde", "xabcd", {{0, 0, 1}, {4, 5, 0}}},
        {"the last row moved to the front", "abcde", "eabcd", {{0, 0, 1}, {4, 5, 0}}},
        {"one row changed", "abc", "aBc", {{1, 2, 1}}},
        {"two gaps", "abcdef", "aXcdYf", {{1, 2, 1}, {4, 5, 1}}},
        {"empty old list", "", "abc", {{0, 0, 3}}},
        {"empty new list", "abc", "", {{0, 3, 0}}},
        {"both empty", "", "", {}},
        {"everything replaced", "abc", "xyz", {{0, 3, 3}}},
        {"a repeat among the new rows: one prefix/suffix operation", "abcd", "axxd", {{1, 3, 2}}},
        {"a repeat among the old rows", "aab", "ab", {{1, 2, 0}}},
        {"a repeat, the old rows a prefix of the new", "aa", "aab", {{2, 2, 1}}},
        {"a repeat, the suffix not counted twice", "aaa", "aa", {{2, 3, 0}}},
        {"a repeat, nothing different", "aa", "aa", {}},
    };
    // The cases with repeats expect one operation between the common prefix and the common suffix.
    // "abcd" to "axxd" shares a and d, so rows 1 to 3 are replaced by two. In "aaa" to "aa" the
    // prefix already uses both new rows, which leaves no suffix and gives {2,3,0}; counting the
    // suffix as well would make the two overlap.
    for (const auto& c : cases) {
        const auto old_keys = keys(c.before);
        const auto new_keys = keys(c.after);
        const auto ops = plan_row_splices(old_keys, new_keys);
        EXPECT_EQ(ops, c.ops) << c.what;
    }
}

// The table above pins exact plans. This test pins the property a list state depends on: after the
// splices, a row that was not replaced stands at the index its key has in the new list.
TEST(PlanRowSplices, AppliedLastToFirstAnyPlanLeavesEveryKeptRowAtItsNewPlace) {
    // The fixed seed and plain remainders of mt19937, whose sequence the standard defines, give
    // the same 300 rounds on each run, so a failing round can be repeated.
    std::mt19937 random(27);
    for (int round = 0; round < 300; ++round) {
        // Distinct rows, some dropped, some new, some moved, occasionally a repeat.
        std::string before;
        // The old list is a sorted subset of the lowercase letters, so it has no repeats of its
        // own.
        for (char c = 'a'; c <= 'z'; ++c) {
            if (random() % 3 != 0)
                before += c;
        }
        std::string after;
        for (char c : before) {
            if (random() % 5 != 0)
                after += c;
        }
        // Inserted letters are uppercase and cannot match a kept lowercase row. Two of the three
        // draws may be the same letter, which is where the occasional repeat comes from.
        for (int i = 0; i < 3; ++i) {
            const std::size_t at = after.empty() ? 0 : random() % (after.size() + 1);
            // The position may equal the size, so new rows can also land at the end.
            after.insert(at, 1, static_cast<char>('A' + random() % 26));
        }
        // Swapping the ends keeps the rows but breaks their order, so the planner also meets rows
        // that exist in both lists and cannot all be kept in place.
        if (after.size() > 3 && random() % 4 == 0)
            std::swap(after[0], after[after.size() - 1]);
        const auto old_keys = keys(before);
        const auto new_keys = keys(after);
        const auto ops = plan_row_splices(old_keys, new_keys);
        const auto rows = apply_to(old_keys, ops);
        // This must stop the test on a mismatch, because the loop below indexes new_keys by the
        // positions in rows.
        ASSERT_EQ(rows.size(), new_keys.size()) << before << " -> " << after;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Inserted rows hold nothing to compare. For the kept ones the whole signature has to
            // match, id and digest.
            if (rows[i]) {
                EXPECT_EQ(*rows[i], new_keys[i]) << before << " -> " << after << " at " << i;
            }
        }
        // Ranges may touch but not overlap, and they rise through the old list. Applying the plan
        // from the back relies on this. Plans with fewer than two operations skip the loop.
        for (std::size_t i = 1; i < ops.size(); ++i)
            EXPECT_LE(ops[i - 1].old_end, ops[i].old_start) << "operations in order, disjoint";
    }
}

// Here the splices run on a real ListState instead of the vector model in apply_to, since the
// measured heights live in the state and a careless splice would drop or shift them.
TEST(PlanRowSplices, ApplyingTheOperationsKeepsTheMeasuredHeightsOfUntouchedRows) {
    ListState state(5);
    // Heights are 10, 20, 30, 40 and 50 px, 150 in total, so all five rows fit into the 1000 px
    // viewport and are measured. Different heights make a shifted row visible.
    state.layout({{0, 0}, {100, 1000}}, [](std::size_t ix) { return 10.0f * (ix + 1); });
    // A new clip on top while the last row dropped off.
    apply_row_splices(state, std::vector<SpliceOp>{{0, 0, 1}, {4, 5, 0}});
    ASSERT_EQ(state.item_count(), 5u);
    // The inserted row has not been laid out yet, so it has no height. The old rows moved down by
    // one: index 1 now holds the 10 px row and index 4 the 40 px row, while the 50 px row is gone.
    EXPECT_FALSE(state.item_height(0).has_value());
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(state.item_height(i), 10.0f * i) << i;
}

// ----- scroll anchor

TEST(ComputeScrollAnchor, FollowsTheTopRowOrItsNearestSurvivor) {
    // The anchor is the row at the top of the viewport plus the pixels scrolled into it. If that
    // row survives, its new index is used and the offset kept. If not, later old rows are tried
    // before earlier ones, and the offset falls back to 0 because it measured a different row.
    const struct {
        const char* what;
        std::string_view before;
        std::string_view after;
        // Index into the old rows. With no survivor it is clamped to the new ones, so index 2 of
        // "abc" becomes 1 in "xy". An index beyond the old rows ends on the last new row as well,
        // as 5 with "ab" does.
        std::size_t index;
        // At index 0 an offset of zero or below means the list rests at the very top. It then
        // stays at {0,0} and a new clip comes into view, whereas 12.5 px inside the same row
        // follows that row to index 1.
        float offset;
        ListOffset anchor;
    } cases[] = {
        {"no new rows", "abc", "", 2, 4, {0, 0}},
        {"at the very top", "abc", "xabc", 0, 0, {0, 0}},
        {"at the very top, negative zero", "abc", "xabc", 0, -0.0f, {0, 0}},
        {"at the very top, negative offset", "abc", "xabc", 0, -5, {0, 0}},
        {"inside the first row: a new clip above it", "abc", "xabc", 0, 12.5f, {1, 12.5f}},
        {"the top row moved down by one", "abcd", "xabcd", 2, 7, {3, 7}},
        {"the top row scrolled halfway disappears: the next survivor, offset 0",
         "abcd",
         "acd",
         1,
         7,
         {1, 0}},
        {"every later row vanished: the nearest earlier survivor", "abc", "xa", 2, 3, {1, 0}},
        {"nothing survives: the old index clamped", "abc", "xy", 2, 3, {1, 0}},
        {"nothing survives, index inside the new rows", "abcd", "wxyz", 1, 3, {1, 0}},
        {"a top index past the old rows", "ab", "ab", 5, 2, {1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compute_scroll_anchor(ids(c.before), ids(c.after), c.index, c.offset), c.anchor)
            << c.what;
    }
}

// ----- selection

TEST(CarrySelectionOver, FocusSelectionAndRangeAnchorFollowTheRowsById) {
    // A selection state reads {focused id, range anchor, selected ids}. The ids carry over
    // directly, but the anchor is an index into the old rows and has to be translated through the
    // id found there: 1 in "abc" is b, which is at 2 in "xabc". If that row is gone, or the index
    // was past the old rows, the anchor is cleared.
    const struct {
        const char* what;
        HistorySelectionState before;
        std::string_view old_rows;
        std::string_view new_rows;
        // When false, the selection starts again at the first new row, even if the focused row is
        // also in the new result. The exception is a first load, with no old rows, where a focus
        // given beforehand is kept if its row arrives.
        bool same_query;
        // In these results a focus comes with a selection. If no selected row survives, the
        // focused row becomes the selection; if the focus is outside the surviving selection, the
        // focus moves to the first selected row, as d gives way to a in {"a", "c"}.
        HistorySelectionState after;
    } cases[] = {
        {"the focused row stays",
         {"b", std::nullopt, {"b"}},
         "abc",
         "xabc",
         true,
         {"b", std::nullopt, {"b"}}},
        {"the focused row disappears: the next survivor",
         {"b", std::nullopt, {"b"}},
         "abcd",
         "acd",
         true,
         {"c", std::nullopt, {"c"}}},
        {"every later row vanished too: the nearest earlier one",
         {"b", std::nullopt, {"b"}},
         "abc",
         "xa",
         true,
         {"a", std::nullopt, {"a"}}},
        {"nothing survives: the new row at its old place, clamped",
         {"c", std::nullopt, {"c"}},
         "abc",
         "xy",
         true,
         {"y", std::nullopt, {"y"}}},
        {"another query: the first new row",
         {"b", std::nullopt, {"b"}},
         "abc",
         "xyz",
         false,
         {"x", std::nullopt, {"x"}}},
        {"no focus before, same query: the first old row that still exists",
         {},
         "ab",
         "xb",
         true,
         {"b", std::nullopt, {"b"}}},
        {"no focus before, same query, no old rows: the first new row",
         {},
         "",
         "xy",
         true,
         {"x", std::nullopt, {"x"}}},
        {"no focus before, another query: the first new row",
         {},
         "ab",
         "ba",
         false,
         {"b", std::nullopt, {"b"}}},
        {"no new rows: everything empty", {"a", 0, {"a", "b"}}, "ab", "", true, {}},
        {"selected rows that vanished are dropped",
         {"c", 0, {"a", "c"}},
         "abc",
         "cd",
         true,
         {"c", std::nullopt, {"c"}}},
        {"the focus not among the remaining selection: the first selected row",
         {"d", 2, {"a", "c"}},
         "acd",
         "acd",
         true,
         {"a", 2, {"a", "c"}}},
        {"the range anchor follows its row",
         {"b", 1, {"b", "c"}},
         "abc",
         "xabc",
         true,
         {"b", 2, {"b", "c"}}},
        {"the range anchor's row vanished",
         {"c", 1, {"b", "c"}},
         "abc",
         "ac",
         true,
         {"c", std::nullopt, {"c"}}},
        {"the range anchor past the old rows",
         {"a", 7, {"a", "b"}},
         "ab",
         "ab",
         true,
         {"a", std::nullopt, {"a", "b"}}},
        {"another query drops the range anchor and the selection",
         {"a", 0, {"a", "b"}},
         "ab",
         "ab",
         false,
         {"a", std::nullopt, {"a"}}},
        {"another query with the focused and selected rows among the new ones further down: the "
         "first new row alone",
         {"c", 1, {"b", "c"}},
         "abc",
         "xyzbc",
         false,
         {"x", std::nullopt, {"x"}}},
        {"the first load keeps the focus it was given",
         {"c", std::nullopt, {}},
         "",
         "abc",
         false,
         {"c", std::nullopt, {"c"}}},
        {"no selection left: the focus alone, the anchor cleared",
         {"a", 0, {"x"}},
         "ab",
         "ab",
         true,
         {"a", std::nullopt, {"a"}}},
    };
    // Both row lists are needed: the old order says which neighbour replaces a vanished focus, and
    // the new order says whether that neighbour still exists. For b in "abcd" to "acd", c is tried
    // before a.
    for (const auto& c : cases) {
        EXPECT_EQ(carry_selection_over(c.before, ids(c.old_rows), ids(c.new_rows), c.same_query),
                  c.after)
            << c.what;
    }
}

// ----- signatures

HistoryRow text_row(std::string id, std::string text) {
    // The text goes into the four fields a text clip shows. Rows built from the same id and text
    // therefore have equal signatures, which the reload tests use to stand for an unchanged clip.
    HistoryRow row;
    row.item.id = std::move(id);
    row.item.kind = "TextClipItem";
    row.item.title = text;
    row.item.display_text = text;
    row.item.summary = text;
    // The move comes last, since the three copies above still read the parameter.
    row.preview_text = std::move(text);
    return row;
}

// Turns the raw digest bytes into the lowercase hex form that blake3_hex returns, so the two can
// be compared as strings.
std::string digest_hex(const RowSignature& signature) {
    return hex_lower(std::string_view(reinterpret_cast<const char*>(signature.digest.data()),
                                      signature.digest.size()));
}

// The expectation is literal text and not a parsed object because the digest covers the bytes. A
// different key order, spacing or escaping would give every row a new signature.
TEST(HistoryRowSignatures, HashTheRowsFixedJsonText) {
    HistoryRow row = text_row("id-1", "hello \"x\"");
    row.item.highlight_hit_ranges = {{1, 3}};
    row.item.text_length = 9;
    row.thumbnail = PreviewThumbnail{640, 480, "photo", "sample.png"};
    const std::string json = history_row_json(row);
    // The item's own JSON is embedded unchanged, so the expected text can be put together around
    // it and only the outer keys are spelled out here.
    const std::string item = dump_json_compact(clipboard_item_dto_to_json(row.item));
    EXPECT_EQ(json, R"({"item":)" + item +
                        R"(,"previewText":"hello \"x\"","thumbnail":{"asset":"sample.png",)"
                        R"("width":640,"height":480,"label":"photo"}})");
    // Also pins how a range is written and which key follows it: {1, 3} becomes an object with
    // start and end, with fileCount directly after the list.
    EXPECT_NE(item.find(R"("highlightHitRanges":[{"start":1,"end":3}],"fileCount":0)"),
              std::string::npos);

    // A missing thumbnail is written as null and the key stays, so the text keeps the same shape
    // with and without a picture.
    row.thumbnail.reset();
    EXPECT_EQ(history_row_json(row),
              R"({"item":)" + item + R"(,"previewText":"hello \"x\"","thumbnail":null})");

    const auto signatures = history_row_signatures(std::vector<HistoryRow>{row});
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(signatures[0].id, "id-1");
    // Ties the digest to the text checked above: it is the BLAKE3 hash of that JSON, with nothing
    // added.
    EXPECT_EQ(digest_hex(signatures[0]), blake3_hex(history_row_json(row)));
}

// A field that did not reach the digest would leave a changed row looking unchanged, and a reload
// would keep its old content and height.
TEST(HistoryRowSignatures, EveryShownFieldChangesTheDigest) {
    const HistoryRow base = text_row("a", "hello");
    const RowSignature base_signature = history_row_signatures(std::vector<HistoryRow>{base})[0];
    const struct {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers. A case starts
        // from a fresh copy of the base row and changes one field.
        void (*change)(HistoryRow&);
    } cases[] = {
        {"isTop", [](HistoryRow& row) { row.item.is_top = true; }},
        {"highlight ranges",
         [](HistoryRow& row) {
             row.item.highlight_hit_ranges = {{0, 1}};
         }},
        {"preview text", [](HistoryRow& row) { row.preview_text = "hello!"; }},
        {"thumbnail",
         [](HistoryRow& row) {
             row.thumbnail = PreviewThumbnail{1, 1, "", ""};
         }},
        {"step presentation", [](HistoryRow& row) { row.item.step_presentation = Json::object(); }},
        {"image size", [](HistoryRow& row) { row.item.image_size_bytes = 0; }},
        {"the id alone", [](HistoryRow& row) { row.item.id = "b"; }},
    };
    // Some changes set a value that looks empty, such as an image size of 0 or an empty
    // presentation object. They must still count, so the JSON has to tell them apart from the base
    // row's state.
    for (const auto& c : cases) {
        HistoryRow changed = base;
        c.change(changed);
        const RowSignature signature = history_row_signatures(std::vector<HistoryRow>{changed})[0];
        // The digest is compared by itself first. In the id case this shows that the id is hashed
        // too, through the item's JSON, and is not just the separate field next to the digest.
        EXPECT_NE(signature.digest, base_signature.digest) << c.what;
        EXPECT_NE(signature, base_signature) << c.what;
    }
    // The position in the page takes no part, so the same row twice gives equal signatures. Their
    // hashes must then be equal as well, or an unordered container could not find one by the
    // other.
    const auto twice = history_row_signatures(std::vector<HistoryRow>{base, base});
    EXPECT_EQ(twice[0], twice[1]);
    EXPECT_EQ(RowSignatureHash{}(twice[0]), RowSignatureHash{}(twice[1]));
}

// Unlike the history rows, a favorite's signature is a hex string. It leaves out where the row
// lives and how many children it has, so moving it or filling a folder does not mark the row as
// changed.
TEST(FavoriteRowSignature, IsLowercaseHexAndIgnoresTheParentAndTheChildCount) {
    FavorItemDto row;
    row.id = "f1";
    row.parent_id = "root";
    row.title = "Folder";
    row.kind = "Favorites";
    row.is_folder = true;
    row.children_count = 3;
    const std::string signature = row_signature(row);
    // A 32-byte BLAKE3 digest written as two hex digits a byte gives 64 characters.
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(std::all_of(signature.begin(), signature.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));

    // The two fields are neutralised to an empty string and 0, not removed from the JSON. The
    // expected hash is taken over that neutral row.
    FavorItemDto neutral = row;
    neutral.parent_id.clear();
    neutral.children_count = 0;
    EXPECT_EQ(signature, blake3_hex(dump_json_compact(favor_item_dto_to_json(neutral))));

    FavorItemDto moved = row;
    moved.parent_id = "elsewhere";
    EXPECT_EQ(row_signature(moved), signature);
    FavorItemDto filled = row;
    filled.children_count = 40;
    EXPECT_EQ(row_signature(filled), signature);
    // The counterpart to the two cases above: a title is shown, so a new one must change the
    // signature.
    FavorItemDto renamed = row;
    renamed.title = "Folder 2";
    EXPECT_NE(row_signature(renamed), signature);
}

TEST(FavoriteRowSignature, IsTheHashOfTheRowsClientTextWithoutParentAndChildCount) {
    // Written field by field, the signature hashes the very text of the row's JSON object.
    FavorItemDto plain;
    // The other rows are copies of this one with some fields changed, so a mismatch points to the
    // fields that row sets.
    plain.id = "f1";
    plain.title = "Note";
    plain.kind = "Text";
    plain.create_time = qm::Instant{1'700'000'000, 0};
    plain.update_time = qm::Instant{1'700'000'500, 250'000'000};
    FavorItemDto escaped = plain;
    escaped.id = "id\"with\\quotes\n";
    // Mixes a tab, a control character and characters of two to four UTF-8 bytes, where a
    // hand-written escaper could differ from the JSON library.
    escaped.title = "名字\t\x01 and \u00e9 é 😀";
    // The length is passed because the constructor would otherwise stop at the zero byte. It
    // counts 4 characters before it, the byte itself and 7 after it, 12 in all.
    escaped.summary = std::string("nul \0 inside", 12);
    escaped.source_process_name = "Editor.exe";
    FavorItemDto files = plain;
    files.kind = "File";
    // A parent and a child count are set here, so this row also shows that both are blanked before
    // hashing.
    files.parent_id = "folder";
    files.children_count = 7;
    files.file_count = 2;
    files.file_paths = {"/home/a b/x.txt", "/tmp/\"q\".png"};
    files.text_length = 0;
    FavorItemDto rich = plain;
    // A negative number, and below it segments of several JSON types, down to an array where the
    // others are objects.
    rich.text_length = -3;
    rich.im_rich_origin = "qq";
    rich.im_rich_segments = {Json{{"type", "text"}, {"text", "hi"}},
                             Json{{"type", "image"}, {"w", 40}, {"scale", 1.5}, {"ok", true}},
                             Json::array({1, nullptr, "x"})};
    FavorItemDto folder = plain;
    folder.is_folder = true;
    folder.kind = "Favorites";
    // Set to an empty string, while the plain row leaves the field alone. Both forms have to come
    // out as the JSON writes them.
    folder.im_rich_origin = "";
    folder.create_time = qm::Instant{-86'400, 0};
    for (const FavorItemDto& row : {plain, escaped, files, rich, folder}) {
        // The expected text takes the slow way through a JSON object. Overwriting the two keys
        // keeps them present, so the text matches the neutral row field for field.
        Json shown = favor_item_dto_to_json(row);
        shown["parentId"] = "";
        shown["childrenCount"] = 0;
        EXPECT_EQ(row_signature(row), blake3_hex(dump_json_compact(shown))) << row.id;
    }
}

// ----- the content cache after a reload

std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height) {
    // Four bytes a pixel, all 0x7f: a 2 by 2 picture has 16. The cast makes the product a size_t
    // before it can overflow 32 bits. A failed encoding throws from value() and fails the test.
    qm::RgbaImage pixels{width, height, std::string(std::size_t(width) * height * 4, '\x7f')};
    const std::string png = png_from_rgba(pixels).value();
    return {png.begin(), png.end()};
}

RowContentResources with_image(std::string key) {
    // Encoded once, on the first call. Later calls reuse the bytes but still wrap them in their
    // own image and holder.
    static const std::vector<std::uint8_t> bytes = png_bytes(2, 2);
    RowContentResources resources;
    resources.images[std::move(key)] =
        ContentImage{make_image_holder(uikit::Image(bytes, ImageFormat::Png)), 0, 0};
    return resources;
}

// The default for both apply and build_contents. They have to agree, since a reload with a
// different appearance evicts the contents built with this one.
constexpr std::string_view kRowAppearance = "#111111";

// A test makes a page with outcome(), hands it to apply(), which reconciles it into state_ and
// cache_, and then checks both. build_contents() fills the cache as the view would, and the number
// of builds it returns shows how much content a reload preserved.
class HistoryReconcileTest : public test_support::ViewWindowTest {
protected:
    void SetUp() override {
        // The view is an empty box. The tests need a window to pass to the reconcile, while the
        // list itself is measured through measure_rows() and not by drawing.
        open_view([](Window&, App&) -> AnyElement { return div().size_full(); }, {40, 30});
    }

    static std::vector<HistoryRow> rows(std::string_view letters) {
        std::vector<HistoryRow> out;
        for (char c : letters)
            out.push_back(text_row(std::string(1, c), std::string("clip ") + c));
        return out;
    }
    static std::vector<std::string> shown_ids(const HistoryListState& state) {
        std::vector<std::string> out;
        for (const HistoryRow& row : state.page.rows)
            out.push_back(row.item.id);
        return out;
    }

    HistoryReloadOutcome outcome(std::vector<HistoryRow> page_rows, bool same_query,
                                 std::string type = "all") {
        // Taking a new generation makes this the latest reload at this moment. Making another
        // outcome, or raising the counter, turns it stale. The signatures stay empty, so the
        // reconcile has to compute them unless a test fills them in.
        HistoryReloadOutcome result{HistoryQuery{},
                                    HistoryPage{},
                                    ++state_.request_generation,
                                    std::chrono::steady_clock::now(),
                                    same_query,
                                    {}};
        result.query.type = std::move(type);
        result.result->rows = std::move(page_rows);
        // Counted from the stored rows, because page_rows has been moved from by now.
        result.result->total = result.result->rows.size();
        return result;
    }
    ReconcileReport apply(HistoryReloadOutcome result,
                          std::string_view appearance = kRowAppearance) {
        // The appearance and the 0 next to it match what build_contents passes when it requests a
        // build, so contents from an earlier build can stay valid across this reload.
        return with_window([&](Window& window) {
            return reconcile_history_rows(state_, std::move(result), cache_, &scroll_cell_,
                                          ReconcileContentKeys{0, std::string(appearance)},
                                          &window);
        });
    }
    ItemContentModel model_of(const HistoryRow& row) {
        return build_item_content_model(row.item, 0, row.preview_text,
                                        row.item.highlight_hit_ranges);
    }
    // Builds the content of every shown row that is not cached yet; returns how many builds ran.
    std::size_t build_contents(std::string_view appearance = kRowAppearance) {
        std::size_t builds = 0;
        for (const HistoryRow& row : state_.page.rows) {
            // Requested under the applied generation, which the reconcile also makes the cache's
            // owner. The request comes back empty when the row's content is already cached, and
            // such a row is not counted.
            auto job = request_row_content_build(cache_, state_.applied_generation, row.item.id,
                                                 model_of(row), 0, appearance);
            if (!job)
                continue;
            ++builds;
            // The picture is named after the row, so an entry owns an image of its own and the
            // eviction tests can follow it.
            EXPECT_TRUE(
                store_built_row_content(cache_, *job, with_image(row.item.id + ".png"), true));
        }
        return builds;
    }
    // In cache order, so comparing with ids() checks the order of the survivors as well as their
    // presence.
    std::vector<std::string> cached_keys() const {
        std::vector<std::string> out;
        for (const RowContentEntry& entry : cache_.entries())
            out.push_back(entry.key);
        return out;
    }
    // Lays the list out with rows 20 px high, so that every row is measured.
    void measure_rows() {
        state_.list_state.layout({{0, 0}, {100, 2000}}, [](std::size_t) { return 20.0f; });
    }
    // A first load of another query, its contents built, the list measured and scrolled.
    void show(std::string_view letters, ListOffset top = {}) {
        // The load comes first, since the builds, the layout and the scroll position all need its
        // rows in place.
        apply(outcome(rows(letters), false));
        build_contents();
        measure_rows();
        state_.list_state.scroll_to(top);
    }

    HistoryListState state_;
    // app_ belongs to the base class and is therefore constructed before this initialiser reads
    // it.
    RowContentCache cache_{holder_registry(app_)};
    OverlayScrollbarState scroll_cell_;
};

TEST_F(HistoryReconcileTest, AStaleOutcomeIsDroppedAndTheLoadingFlagStaysSet) {
    show("abc");
    // Made before the counter is raised, so its generation is one behind when it is applied.
    HistoryReloadOutcome old = outcome(rows("xyz"), true);
    ++state_.request_generation;  // a newer reload started meanwhile
    state_.loading = true;
    // Being stale has to be decided before the result is looked at; otherwise this error would end
    // up in load_error.
    old.result = std::unexpected(std::string("late failure"));
    EXPECT_EQ(apply(std::move(old)).action, ReconcileAction::Stale);
    // The newer reload is still running, so the flag is left for it to clear.
    EXPECT_TRUE(state_.loading);
    EXPECT_FALSE(state_.load_error.has_value());
    EXPECT_EQ(shown_ids(state_), ids("abc"));
    EXPECT_EQ(cache_.entries().size(), 3u);
}

TEST_F(HistoryReconcileTest, AFailedLoadKeepsTheRowsListAndSelectionAndShowsItsError) {
    show("abc", {1, 4});
    state_.selection = {"b", 1, {"b"}};
    state_.loading = true;
    HistoryReloadOutcome failed = outcome({}, true);
    // Moving the start back by 40 ms gives a known minimum duration without sleeping. The time
    // that really passes comes on top, so the check below is a lower bound.
    failed.load_start = std::chrono::steady_clock::now() - std::chrono::milliseconds(40);
    failed.result = std::unexpected(std::string("Clipboard list paging did not advance."));
    EXPECT_EQ(apply(std::move(failed)).action, ReconcileAction::Failed);
    EXPECT_FALSE(state_.loading);
    EXPECT_GE(state_.last_load_ms, 40.0);
    EXPECT_EQ(state_.load_error, "Clipboard list paging did not advance.");
    // From here on the state must be as it was before the load: rows, item count, scroll position
    // and selection, with the range anchor still at 1.
    EXPECT_EQ(shown_ids(state_), ids("abc"));
    EXPECT_EQ(state_.list_state.item_count(), 3u);
    EXPECT_EQ(state_.list_state.logical_scroll_top(), (ListOffset{1, 4}));
    EXPECT_EQ(state_.selection, (HistorySelectionState{"b", 1, {"b"}}));

    // The next successful load clears it.
    apply(outcome(rows("abc"), true));
    EXPECT_FALSE(state_.load_error.has_value());
}

TEST_F(HistoryReconcileTest, ANewClipSplicesOneRowAndKeepsTheOtherContentsAndThePosition) {
    // The viewport starts 5 px into row 3, which is d. After one insert on top d is at 4, so the
    // position to expect is {4, 5}.
    show("abcdefghij", {3, 5});
    state_.selection = {"d", std::nullopt, {"d"}};
    ASSERT_EQ(cache_.entries().size(), 10u);
    const std::uint64_t bytes_before = cache_.entry_bytes();

    const ReconcileReport report = apply(outcome(rows("xabcdefghij"), true));
    EXPECT_EQ(report.action, ReconcileAction::Spliced);
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{0, 0, 1}}));
    EXPECT_EQ(report.content_entries_kept, 10u);
    EXPECT_EQ(report.content_entries_evicted, 0u);
    EXPECT_EQ(cached_keys(), ids("abcdefghij")) << "the survivors keep their order";
    EXPECT_EQ(cache_.entry_bytes(), bytes_before);
    EXPECT_EQ(cache_.owner(), state_.applied_generation);
    // The rows on screen do not jump; the rows that stayed keep their measured heights.
    EXPECT_EQ(state_.list_state.logical_scroll_top(), (ListOffset{4, 5}));
    EXPECT_FALSE(state_.list_state.item_height(0).has_value());
    // Index 10 is the old last row j, which was measured at 20 px before it moved.
    EXPECT_EQ(state_.list_state.item_height(10), 20.0f);
    EXPECT_EQ(state_.selection, (HistorySelectionState{"d", std::nullopt, {"d"}}));
    EXPECT_EQ(shown_ids(state_), ids("xabcdefghij"));
    // Only the new clip is built.
    EXPECT_EQ(build_contents(), 1u);

    // The page kept its length: the last row dropped off, its content goes.
    const ReconcileReport next = apply(outcome(rows("yxabcdefghi"), true));
    // Indexes refer to the eleven rows before this reload: y goes in at 0, and j leaves from index
    // 10.
    EXPECT_EQ(next.splices, (std::vector<SpliceOp>{{0, 0, 1}, {10, 11, 0}}));
    EXPECT_EQ(next.content_entries_evicted, 1u);
    EXPECT_EQ(build_contents(), 1u);
}

TEST_F(HistoryReconcileTest, AnEditedRowLosesItsContentAndOnlyItsRowIsReplaced) {
    show("abcd");
    std::vector<HistoryRow> edited = rows("abcd");
    // The id stays c while the digest changes, so matching by id alone would wrongly keep the old
    // content. Both texts are edited, as they would be for a real change of the clip.
    edited[2].item.display_text = edited[2].preview_text = "clip c, edited";
    const ReconcileReport report = apply(outcome(edited, true));
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{2, 3, 1}}));
    EXPECT_EQ(cached_keys(), ids("abd"));
    EXPECT_EQ(build_contents(), 1u);
}

TEST_F(HistoryReconcileTest, AnIdenticalReloadChangesNothingButTheCacheOwner) {
    show("abcd", {2, 3});
    state_.selection = {"c", 1, {"b", "c"}};
    const std::uint64_t before = state_.applied_generation;
    // The page was built anew, so it is the equal signatures that show nothing changed, not a
    // shared object.
    const ReconcileReport report = apply(outcome(rows("abcd"), true));
    EXPECT_EQ(report.action, ReconcileAction::Unchanged);
    EXPECT_TRUE(report.splices.empty());
    EXPECT_EQ(cache_.entries().size(), 4u);
    // The owner moves on even without a changed row. Later builds are requested under the new
    // applied generation, and the count of 0 at the end shows that the kept entries still serve
    // it.
    EXPECT_NE(cache_.owner(), before);
    EXPECT_EQ(cache_.owner(), state_.applied_generation);
    EXPECT_EQ(state_.list_state.logical_scroll_top(), (ListOffset{2, 3}));
    EXPECT_EQ(state_.list_state.item_height(0), 20.0f);
    EXPECT_EQ(state_.selection, (HistorySelectionState{"c", 1, {"b", "c"}}));
    EXPECT_EQ(build_contents(), 0u);
}

TEST_F(HistoryReconcileTest, AnotherQueryResetsTheListAndRebindsTheCache) {
    show("abcd", {2, 3});
    // Copied before the reload, because the eviction empties the entries it is read from.
    const ImageHolder held = cache_.entries().front().resources.images.begin()->second.image;
    // Rows c and d are in both results with equal signatures. The changed query alone is what
    // makes the list and the cache start over, so all four contents go.
    const ReconcileReport report = apply(outcome(rows("cdxy"), false, "text"));
    EXPECT_EQ(report.action, ReconcileAction::Reset);
    EXPECT_EQ(report.content_entries_evicted, 4u);
    EXPECT_TRUE(cache_.entries().empty());
    EXPECT_EQ(cache_.owner(), state_.applied_generation);
    EXPECT_TRUE(cache_.retained().empty()) << "the sync released the evicted pictures";
    EXPECT_EQ(state_.list_state.item_count(), 4u);
    // The position does not follow c to its new place, and the focus below is c because it is the
    // first new row.
    EXPECT_EQ(state_.list_state.logical_scroll_top(), (ListOffset{0, 0}));
    EXPECT_FALSE(state_.list_state.item_height(0).has_value());
    EXPECT_EQ(state_.selection.focus_id, "c");
    ASSERT_TRUE(state_.applied_query.has_value());
    EXPECT_EQ(state_.applied_query->type, "text");
    EXPECT_EQ(build_contents(), 4u);
}

TEST_F(HistoryReconcileTest, AThemeSwitchEvictsEveryEntryOnTheNextReload) {
    show("abc");
    // Rows and signatures are equal, so the list is left alone. The contents were built for
    // another appearance and are evicted all the same: list and cache are judged separately.
    const ReconcileReport report = apply(outcome(rows("abc"), true), "#eeeeee");
    EXPECT_EQ(report.action, ReconcileAction::Unchanged);
    EXPECT_EQ(report.content_entries_evicted, 3u);
    EXPECT_TRUE(cache_.entries().empty());
}

TEST_F(HistoryReconcileTest, ACountMismatchResetsTheListAndStillRestoresTheAnchor) {
    show("abcd", {2, 6});
    // The list state now counts 7 items against 4 rows in the page. Splices planned from the page
    // would not fit it, so the whole list is reset.
    state_.list_state.splice({4, 4}, 3);  // someone appended rows the page does not have
    const ReconcileReport report = apply(outcome(rows("xabcd"), true));
    EXPECT_EQ(report.action, ReconcileAction::Reset);
    EXPECT_EQ(state_.list_state.item_count(), 5u);
    // The anchor is computed from row ids and survives the reset: c moves from 2 to 3 and keeps
    // its 6 px. The cache does not depend on the item count and keeps its four entries.
    EXPECT_EQ(state_.list_state.logical_scroll_top(), (ListOffset{3, 6}));
    EXPECT_EQ(cache_.entries().size(), 4u);
}

TEST_F(HistoryReconcileTest, AnEmptyOldListGetsOneInsertAndTheFirstNewRowTheFocus) {
    // Applies an empty page first, so the next reload is one of the same query with zero old rows.
    apply(outcome({}, false));
    const ReconcileReport report = apply(outcome(rows("abc"), true));
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{0, 0, 3}}));
    EXPECT_EQ(state_.selection, (HistorySelectionState{"a", std::nullopt, {"a"}}));

    const ReconcileReport emptied = apply(outcome({}, true));
    EXPECT_EQ(emptied.splices, (std::vector<SpliceOp>{{0, 3, 0}}));
    EXPECT_EQ(state_.selection, HistorySelectionState{});
    EXPECT_EQ(state_.list_state.logical_scroll_top(), (ListOffset{0, 0}));
}

TEST_F(HistoryReconcileTest, SignaturesComputedOffTheUiThreadAreUsedAndKeptForTheNextReload) {
    show("ab");
    EXPECT_EQ(state_.row_signatures, history_row_signatures(state_.page.rows));
    // Signatures handed in with the page decide the splices (here they claim row b changed).
    HistoryReloadOutcome result = outcome(rows("ab"), true);
    // Computed while the rows are still in the outcome; apply() takes it by move.
    result.signatures = history_row_signatures(result.result->rows);
    // Flipping one bit makes b's signature differ from what its row hashes to. A splice at row 1
    // can then come only from the signatures handed in, since the rows themselves are unchanged.
    result.signatures[1].digest[0] ^= 1;
    const std::vector<RowSignature> handed_in = result.signatures;
    EXPECT_EQ(apply(std::move(result)).splices, (std::vector<SpliceOp>{{1, 2, 1}}));
    EXPECT_EQ(state_.row_signatures, handed_in);
    // Signatures that do not fit the rows are not trusted.
    HistoryReloadOutcome mismatched = outcome(rows("ab"), true);
    // One signature for two rows. They are computed again instead, and b's real digest differs
    // from the altered one stored by the previous reload, which gives the same splice once more.
    mismatched.signatures = history_row_signatures(rows("a"));
    EXPECT_EQ(apply(std::move(mismatched)).splices, (std::vector<SpliceOp>{{1, 2, 1}}));
    EXPECT_EQ(state_.row_signatures, history_row_signatures(state_.page.rows));
}

// ----- the cache operation the reconciles share

TEST_F(HistoryReconcileTest, RetainRowContentIfKeepsAcceptedEntriesInOrderAndCancelsBuilds) {
    show("abcd");
    // Picture, size and total are noted first, since the entries shift once b is gone.
    const ImageHolder b_picture = cache_.entries()[1].resources.images.begin()->second.image;
    const std::uint64_t d_bytes = cache_.entries()[3].bytes;
    const std::uint64_t total = cache_.entry_bytes();
    // A build for a row outside the page, requested under the current owner and left unfinished,
    // so there is something in flight to cancel.
    const auto pending = request_row_content_build(
        cache_, cache_.owner(), "z", ItemContentModel{LinkedText{"z", {}, {}}}, 0, kRowAppearance);
    ASSERT_TRUE(pending.has_value());

    // Keeps the entries the predicate accepts and hands the cache to owner 99. It takes no window,
    // unlike the full reconcile.
    const std::size_t kept = retain_row_content_if(
        cache_, 99, [](const RowContentEntry& entry) { return entry.key != "b"; });
    EXPECT_EQ(kept, 3u);
    EXPECT_EQ(cached_keys(), ids("acd"));
    EXPECT_EQ(cache_.owner(), 99u);
    // d moved from index 3 to 2 and took its byte count along.
    EXPECT_EQ(cache_.entries()[2].bytes, d_bytes);
    EXPECT_LT(cache_.entry_bytes(), total);
    // Without a window the evicted picture is still retained. In the test of another query, where
    // the reconcile has one, the same set ends up empty.
    EXPECT_TRUE(cache_.retained().contains(b_picture->id()));
    // The job is still listed, now marked as cancelled, and its late result is refused. Content
    // requested for the old owner cannot enter the cache under the new one.
    EXPECT_TRUE(cache_.in_flight().at(pending->job_id).cancelled);
    EXPECT_FALSE(store_built_row_content(cache_, *pending, {}, true));
}

}  // namespace
}  // namespace qm::uikit
