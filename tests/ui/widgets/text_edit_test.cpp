// The shared text-editing core: range conversion at the input-method boundary, inserted-text
// normalisation, grapheme caret steps, the caret primitives, the key steps and the two
// input-method edits.
#include "ui/widgets/text_edit.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::widgets {
namespace {

// a, U+1F600 (4 bytes, a surrogate pair), b.
constexpr std::string_view kEmojiText =
    "a\xF0\x9F\x98\x80"
    "b";
// e with a combining acute accent (U+0301), then x.
constexpr std::string_view kCombiningText = "e\xCC\x81x";
// The flag of France: two regional indicators (4 bytes each), one cluster.
constexpr std::string_view kFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
// Man, zero-width joiner, woman: one cluster of 11 bytes.
constexpr std::string_view kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";

// One row: two UTF-16 offsets into text, in either order and possibly past its end, and the byte
// range that must come back with its ends in ascending order.
struct Utf16ToUtf8Case {
    std::string_view text;
    std::size_t a;
    std::size_t b;
    ByteRange expected;
};

TEST(TextEditRanges, Utf16RangesBecomeByteRangesOnCodePointBoundaries) {
    // In kEmojiText the bytes are a at 0, the emoji at 1 to 5 and b at 5 to 6, while in UTF-16
    // units the emoji takes 1 to 3 and the text ends at 4. A non-empty range grows to whole code
    // points, so units 1..2 give bytes 1..5. An empty range must stay empty: units 2..2 give 1..1,
    // or a plain caret would turn into a selection.
    const std::vector<Utf16ToUtf8Case> cases = {
        {kEmojiText, 0, 0, {0, 0}},
        {kEmojiText, 2, 2, {1, 1}},  // between the surrogates: rounded down
        {kEmojiText, 1, 2, {1, 5}},  // an upper end inside the pair rounds up
        {kEmojiText, 2, 3, {1, 5}},
        {kEmojiText, 1, 3, {1, 5}},
        {kEmojiText, 3, 4, {5, 6}},
        {kEmojiText, 4, 9, {6, 6}},  // past the end: the text length
        {kEmojiText, 3, 1, {1, 5}},  // reversed ends are ordered
        {"abcd", 3, 1, {1, 3}},
        {kCombiningText, 1, 2, {1, 3}},  // the accent is its own code point
        {kCombiningText, 0, 3, {0, 4}},
        {"", 0, 5, {0, 0}},
        {"\xC3\xA9\xE4\xBD\xA0", 1, 2, {2, 5}},  // é (2 bytes) and 你 (3 bytes), one unit each
    };
    for (const Utf16ToUtf8Case& c : cases) {
        // The offsets are printed with the text because several rows share the same string and
        // differ only in their range.
        EXPECT_EQ(utf16_range_to_utf8(c.text, c.a, c.b), c.expected)
            << "text " << c.text << " range " << c.a << ".." << c.b;
    }
}

// One row for the opposite direction: byte offsets in, UTF-16 offsets out. Here start may be
// larger than end, and expected keeps that order.
struct Utf8ToUtf16Case {
    std::string_view text;
    std::size_t start;
    std::size_t end;
    Utf16Range expected;
};

TEST(TextEditRanges, ByteOffsetsBecomeUtf16OffsetsInTheOrderGiven) {
    // Both ends round down here, unlike the upper end in the UTF-16 to byte direction. For bytes
    // 1..2 of the two-byte é, the start falls back to unit 0 and the end is unit 1. The family row
    // counts 2 units for each person and 1 for the joiner, so its 11 bytes become 5 units.
    const std::vector<Utf8ToUtf16Case> cases = {
        {"\xC3\xA9", 1, 2, {0, 1}},  // a start inside é moves back to 0
        {kEmojiText, 1, 5, {1, 3}},
        {kEmojiText, 3, 6, {1, 4}},  // inside the emoji: back to its start
        {kEmojiText, 6, 1, {4, 1}},  // the order of the arguments is kept
        {kEmojiText, 0, 99, {0, 4}},
        {kCombiningText, 3, 4, {2, 3}},
        {kFamily, 0, kFamily.size(), {0, 5}},
    };
    for (const Utf8ToUtf16Case& c : cases) {
        EXPECT_EQ(utf8_range_to_utf16(c.text, c.start, c.end), c.expected)
            << "bytes " << c.start << ".." << c.end;
    }
}

// Converting a byte offset to UTF-16 and back must land on the start of the code point that held
// it. The text mixes one, two, three and four byte code points. Offset 13, for instance, lies
// inside the é at bytes 12 to 14: it becomes unit 6 and returns as byte 12.
TEST(TextEditRanges, RoundTripKeepsEveryCodePointBoundary) {
    const std::string text = std::string("x") + std::string(kFamily) + "\xC3\xA9" +
                             std::string(kFlag) + std::string(kCombiningText);
    // The bound is inclusive because the end of the text is a valid caret position too.
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        // Taking the floor as the expected value lets the loop visit offsets inside code points as
        // well, where an exact round trip is impossible.
        const std::size_t floor = code_point_floor(text, offset);
        const Utf16Range units = utf8_range_to_utf16(text, offset, offset);
        EXPECT_EQ(utf16_range_to_utf8(text, units.start, units.end), (ByteRange{floor, floor}))
            << "offset " << offset;
    }
}

// CR and LF are replaced one by one, so a CR LF pair yields two spaces and the byte length does
// not change. The first argument is the single-line flag; when it is false the text passes through
// untouched.
TEST(TextEditNormalisation, SingleLineFieldsTurnEachLineBreakIntoASpace) {
    EXPECT_EQ(flatten_line_breaks(true, "foo\r\nbar\nbaz\r"), "foo  bar baz ");
    EXPECT_EQ(flatten_line_breaks(false, "foo\r\nbar"), "foo\r\nbar");
    // Tabs, NEL, the line and paragraph separators stay.
    const std::string others =
        "a\tb\xC2\x85"
        "c\xE2\x80\xA8"
        "d\xE2\x80\xA9";
    EXPECT_EQ(flatten_line_breaks(true, others), others);
}

// Each malformed piece is replaced by U+FFFD, three bytes long, so the inserted text can be longer
// than what was passed in. The literals are split before b because b is a hex digit and would
// otherwise be read as part of the \x escape.
TEST(TextEditNormalisation, MalformedUtf8BecomesReplacementCharactersAndControlsStay) {
    // A stray continuation byte, a truncated sequence, an overlong slash, a UTF-8 surrogate.
    EXPECT_EQ(normalize_inserted_text(true,
                                      "a\x80"
                                      "b\xE4\xBD"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // Neither byte of the overlong form can stand in valid UTF-8, so each gets its own replacement
    // character, whereas the truncated two-byte sequence above collapses into one.
    EXPECT_EQ(normalize_inserted_text(true, "\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    const std::string surrogate = normalize_inserted_text(false, "\xED\xA0\x80");
    // The number of replacement characters for an encoded surrogate is left open; the test
    // requires at least one.
    EXPECT_TRUE(surrogate.find("\xEF\xBF\xBD") != std::string::npos) << surrogate;
    // Control characters are text like any other; only CR and LF are flattened.
    const std::string controls("\x01\t\x1b[0m\x7f\0z", 9);
    // The explicit length of 9 keeps the embedded NUL and the z after it; without it the string
    // would end at the NUL.
    EXPECT_EQ(normalize_inserted_text(true, controls), controls);
    EXPECT_EQ(normalize_inserted_text(true, "\x01\r\n\x02"), "\x01  \x02");
}

// One row: a byte offset in text and the cluster boundaries expected before and after it. At
// either end of the text, the step that would leave it returns the end itself.
struct GraphemeCase {
    std::string text;
    std::size_t offset;
    std::size_t previous;
    std::size_t next;
};

TEST(TextEditGraphemes, CaretStepsCrossWholeClusters) {
    const std::string flag_then_b = std::string(kFlag) + "b";
    const std::string family_then_b = std::string(kFamily) + "b";
    // An offset inside a cluster moves out to that cluster's edges: in the combining text, offset
    // 1 sits between e and its accent, so the previous boundary is 0 and the next is 3. An offset
    // past the end is first capped to the length, so 9 in "ab" acts as 2 and gives 1 and 2.
    const std::vector<GraphemeCase> cases = {
        {"abc", 0, 0, 1},
        {"abc", 3, 2, 3},
        {std::string(kCombiningText), 3, 0, 4},  // after e + accent: back over both
        {std::string(kCombiningText), 0, 0, 3},
        {std::string(kCombiningText), 1, 0, 3},  // inside the cluster
        {flag_then_b, 8, 0, 9},                  // a flag is one step
        {flag_then_b, 0, 0, 8},
        {family_then_b, 11, 0, 12},  // a joined emoji sequence is one step
        {family_then_b, 0, 0, 11},
        {"a\r\nb", 3, 1, 4},  // CR LF is one cluster
        {"a\r\nb", 1, 0, 3},
        {std::string(kEmojiText), 5, 1, 6},
        {"", 0, 0, 0},
        {"ab", 9, 1, 2},  // past the end: capped
    };
    for (const GraphemeCase& c : cases) {
        EXPECT_EQ(previous_grapheme_boundary(c.text, c.offset), c.previous)
            << "previous of " << c.offset << " in " << c.text;
        EXPECT_EQ(next_grapheme_boundary(c.text, c.offset), c.next)
            << "next of " << c.offset << " in " << c.text;
    }
}

// The text is 1,048,576 single-byte letters followed by the 8-byte flag. Boundaries must stay
// exact this far from the start: back from the end crosses the whole flag, and the step from the
// last x stops right before it.
TEST(TextEditGraphemes, StepsNearTheEndOfAMebibyteText) {
    std::string text(1 << 20, 'x');
    text += kFlag;
    EXPECT_EQ(previous_grapheme_boundary(text, text.size()), std::size_t(1 << 20));
    EXPECT_EQ(next_grapheme_boundary(text, (1 << 20) - 1), std::size_t(1 << 20));
    EXPECT_EQ(next_grapheme_boundary(text, 1 << 20), text.size());
}

// selected_range stays ordered with the smaller offset first, and selection_reversed tells that
// the caret is at its start. The end opposite the caret is the anchor, which move_caret_to sets
// and select_caret_to leaves in place.
TEST(TextEditCaret, SelectingLeftOfTheAnchorReversesAndMovingClears) {
    TextEditState state;
    state.text = "hello world";
    move_caret_to(state, 5);
    select_caret_to(state, 2);
    EXPECT_EQ(state.selected_range, (ByteRange{2, 5}));
    EXPECT_TRUE(state.selection_reversed);
    EXPECT_EQ(state.caret(), 2u);
    select_caret_to(state, 8);  // across the anchor: the anchor stays at 5
    EXPECT_EQ(state.selected_range, (ByteRange{5, 8}));
    EXPECT_FALSE(state.selection_reversed);
    // Selecting back to the anchor collapses the range to 5..5, and the anchor has to survive
    // that, so the next selection to 0 grows leftward from 5 and is reversed again.
    select_caret_to(state, 5);
    EXPECT_EQ(state.selected_range, (ByteRange{5, 5}));
    select_caret_to(state, 0);
    EXPECT_TRUE(state.selection_reversed);
    move_caret_to(state, 3);
    EXPECT_EQ(state.selected_range, (ByteRange{3, 3}));
    EXPECT_FALSE(state.selection_reversed);
}

// Offsets are adjusted before they are stored: 3 lies inside the emoji and becomes 1, and 40
// becomes the length, 6. Selecting to 4 then also falls back to 1, which gives 1..6 with the caret
// on the left.
TEST(TextEditCaret, OffsetsAreCappedAndMovedOffTheInsideOfCodePoints) {
    TextEditState state;
    state.text = std::string(kEmojiText);
    move_caret_to(state, 3);
    EXPECT_EQ(state.selected_range, (ByteRange{1, 1}));
    move_caret_to(state, 40);
    EXPECT_EQ(state.selected_range, (ByteRange{6, 6}));
    select_caret_to(state, 4);
    EXPECT_EQ(state.selected_range, (ByteRange{1, 6}));
    EXPECT_TRUE(state.selection_reversed);
}

// The editing keys as every field applies them: a caret step, or Backspace / Delete removing
// what select_deletion_range chose. The caret is asserted in UTF-16 units, the unit the input
// method sees.
struct KeyStepCase {
    const char* name;
    std::string initial;  // the caret starts at its end
    // Runs on a state whose text is set and whose caret is at the end; a case that needs another
    // position must move the caret itself.
    std::function<void(TextEditState&)> keys;
    std::string text;
    std::size_t caret16;
};

// Backspace and Delete share this path. With a bare caret, select_deletion_range first widens the
// selection over one cluster; an existing selection is kept as it is. The order matters, since the
// replacement reads the range just chosen. At the edge of the text the range stays empty and
// nothing is removed.
void erase(TextEditState& state, EditDirection direction) {
    select_deletion_range(state, direction);
    replace_text_range(state, state.selected_range, "");
}

class TextEditKeySteps : public ::testing::TestWithParam<KeyStepCase> {};

TEST_P(TextEditKeySteps, EditTheTextAndPlaceTheCaret) {
    const KeyStepCase& c = GetParam();
    TextEditState state;
    state.text = c.initial;
    move_caret_to(state, state.text.size());
    c.keys(state);
    EXPECT_EQ(state.text, c.text);
    // The expected selection is empty and not reversed, so a case also fails if its keys leave
    // text selected.
    EXPECT_EQ(selected_utf16_range(state), (Utf16Selection{{c.caret16, c.caret16}, false}));
}

// "😀" is one code point of two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Keys, TextEditKeySteps,
    ::testing::Values(
        KeyStepCase{"BackspaceRemovesAWholeSurrogatePair", "a😀",
                    [](TextEditState& s) { erase(s, EditDirection::Backward); }, "a", 1},
        KeyStepCase{"DeleteRemovesAWholeSurrogatePair", "😀b",
                    [](TextEditState& s) {
                        move_caret_to(s, 0);
                        erase(s, EditDirection::Forward);
                    },
                    "b", 0},
        KeyStepCase{"ArrowsStepOverSurrogatePairs", "a😀b",
                    [](TextEditState& s) {
                        // The caret starts at byte 6. The first step crosses b to 5, the second
                        // crosses the four-byte emoji to 1, and the x goes in there, leaving the
                        // caret at 2.
                        step_caret(s, EditDirection::Backward);
                        step_caret(s, EditDirection::Backward);
                        replace_utf16_range(s, std::nullopt, "x", false);
                    },
                    "ax😀b", 2},
        KeyStepCase{"BackspaceAtTheStartDoesNothing", "ab",
                    [](TextEditState& s) {
                        move_caret_to(s, 0);
                        erase(s, EditDirection::Backward);
                    },
                    "ab", 0},
        KeyStepCase{"DeleteAtTheEndDoesNothing", "ab",
                    [](TextEditState& s) { erase(s, EditDirection::Forward); }, "ab", 2},
        // e + combining acute is one cluster: one Backspace removes both.
        KeyStepCase{"BackspaceRemovesAWholeCluster", "xe\xCC\x81",
                    [](TextEditState& s) { erase(s, EditDirection::Backward); }, "x", 1},
        KeyStepCase{"BackspaceRemovesTheSelectionOnly", "hello",
                    [](TextEditState& s) {
                        // Had the deletion also taken a cluster beyond the selection, the h would
                        // be gone too; removing bytes 1 to 4 leaves "ho".
                        select_range(s, {1, 4});
                        erase(s, EditDirection::Backward);
                    },
                    "ho", 1},
        KeyStepCase{"LeftCollapsesASelectionToItsStart", "hello",
                    [](TextEditState& s) {
                        // Selecting from 5 back to 1 gives a reversed selection. The step only
                        // collapses it to 1 and does not go on to 0.
                        select_caret_to(s, 1);
                        step_caret(s, EditDirection::Backward);
                    },
                    "hello", 1},
        KeyStepCase{"RightCollapsesASelectionToItsEnd", "hello",
                    [](TextEditState& s) {
                        // The mirrored case: the caret lands on the selection's end, 4, rather
                        // than one cluster further at 5.
                        select_range(s, {1, 4});
                        step_caret(s, EditDirection::Forward);
                    },
                    "hello", 4},
        // A range starting inside the pair starts at the pair, so no half pair is left.
        KeyStepCase{"RangeStartInsideAPairTakesTheWholePair", "a😀b",
                    [](TextEditState& s) {
                        // Unit 2 is the middle of the pair, so the replaced bytes are 1 to 5
                        // instead of starting halfway through the emoji.
                        replace_utf16_range(s, Utf16Range{2, 3}, "-", false);
                    },
                    "a-b", 2},
        KeyStepCase{"CompositionIsReplacedByItsCommit", "名",
                    [](TextEditState& s) {
                        // With no explicit range, each call targets the marked text: "cha"
                        // replaces "ch", and the commit replaces "cha". Both ideographs take one
                        // UTF-16 unit each, so the caret ends at 2 although it is at byte 6.
                        replace_and_mark_utf16_range(s, std::nullopt, "ch", std::nullopt, false);
                        replace_and_mark_utf16_range(s, std::nullopt, "cha", std::nullopt, false);
                        replace_utf16_range(s, std::nullopt, "茶", false);
                    },
                    "名茶", 2}),
    [](const ::testing::TestParamInfo<KeyStepCase>& param) {
        // GoogleTest builds the test's name from this string, so case names must be unique and
        // made of letters, digits or underscores, without spaces.
        return std::string(param.param.name);
    });

// One row: the state before the edit, the arguments of the call and the state after it. The target
// is chosen in a fixed order: range if given, else marked, else selection. selection, marked and
// expected_selection count bytes, while range counts UTF-16 units.
struct ReplaceCase {
    const char* name;
    std::string text;
    ByteRange selection;
    std::optional<ByteRange> marked;
    std::optional<Utf16Range> range;
    std::string new_text;
    bool single_line;
    std::string expected_text;
    ByteRange expected_selection;
};

TEST(TextEditReplace, ReplacesTheTargetRangeAndPutsTheCaretAfterTheInsertion) {
    // The caret goes to the target's start plus the byte length of the text after normalisation.
    // The marked row replaces bytes 1 to 3 with a three-byte ideograph, so the caret is at 4. The
    // single byte \xFF grows to the three bytes of U+FFFD, so there the caret is at 3, not 1.
    const std::vector<ReplaceCase> cases = {
        {"typed at a caret", "ac", {1, 1}, {}, {}, "b", true, "abc", {2, 2}},
        {"typed over the selection", "hello", {1, 4}, {}, {}, "EL", true, "hELo", {3, 3}},
        {"empty text deletes", "hello", {1, 4}, {}, {}, "", true, "ho", {1, 1}},
        {"the marked text wins over the selection",
         "xab",
         {3, 3},
         ByteRange{1, 3},
         {},
         "\xE4\xBD\xA0",
         true,
         "x\xE4\xBD\xA0",
         {4, 4}},
        {"an explicit UTF-16 range wins",
         std::string(kEmojiText),
         {0, 0},
         {},
         Utf16Range{1, 3},
         "-",
         true,
         "a-b",
         {2, 2}},
        {"CR LF in a single-line owner", "ab", {1, 1}, {}, {}, "x\r\ny", true, "ax  yb", {5, 5}},
        {"CR LF in a multi-line owner", "ab", {1, 1}, {}, {}, "x\r\ny", false, "ax\r\nyb", {5, 5}},
        {"invalid UTF-8 pasted", "", {0, 0}, {}, {}, "\xFF", true, "\xEF\xBF\xBD", {3, 3}},
    };
    for (const ReplaceCase& c : cases) {
        TextEditState state;
        state.text = c.text;
        state.selected_range = c.selection;
        // Set beforehand so that the check below shows the edit clears it, which a default of
        // false would hide.
        state.selection_reversed = true;
        state.marked_range = c.marked;
        const auto edit = replace_utf16_range(state, c.range, c.new_text, c.single_line);
        // A missing result ends the whole test at this row, whereas the failed expectations below
        // let the remaining rows run.
        ASSERT_TRUE(edit.has_value()) << c.name;
        EXPECT_EQ(state.text, c.expected_text) << c.name;
        EXPECT_EQ(state.selected_range, c.expected_selection) << c.name;
        EXPECT_FALSE(state.selection_reversed) << c.name;
        EXPECT_FALSE(state.marked_range.has_value()) << c.name;
    }
}

TEST(TextEditReplace, ReportsTheReplacedRangeForRecording) {
    TextEditState state;
    state.text = "hello";
    state.selected_range = {1, 4};
    // The result holds the start and end of the replaced bytes in the old text and the length of
    // what took their place: 1 to 4 was "ell", and "EL" is 2 bytes long.
    EXPECT_EQ(replace_utf16_range(state, std::nullopt, "EL", true), (TextReplacement{1, 4, 2}));
}

TEST(TextEditReplace, ReadOnlyStateIgnoresEveryEdit) {
    TextEditState state;
    state.text = "keep";
    state.selected_range = {0, 4};
    // The marked range gives commit_marked_text something to commit, so its refusal below comes
    // from read_only and not from an absent composition.
    state.marked_range = ByteRange{0, 4};
    state.read_only = true;
    const TextEditState before = state;
    EXPECT_FALSE(replace_utf16_range(state, std::nullopt, "x", true).has_value());
    EXPECT_FALSE(replace_and_mark_utf16_range(state, std::nullopt, "x", std::nullopt, true));
    EXPECT_FALSE(commit_marked_text(state));
    // Comparing whole states also catches a changed selection or mark, not just changed text.
    EXPECT_EQ(state, before);
}

// Each update replaces the text marked by the one before it, so the letters do not pile up. Marks
// are stored in bytes and converted on request: the ideograph is marked as bytes 0..3 but reported
// as units 0..1.
TEST(TextEditComposition, PinyinLettersThenTheCommittedIdeograph) {
    TextEditState state;
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt, "n", std::nullopt, true));
    EXPECT_EQ(state.marked_range, (ByteRange{0, 1}));
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt, "ni", std::nullopt, true));
    EXPECT_EQ(state.marked_range, (ByteRange{0, 2}));
    EXPECT_EQ(state.selected_range, (ByteRange{2, 2}));
    EXPECT_EQ(marked_utf16_range(state), (Utf16Range{0, 2}));
    ASSERT_TRUE(
        replace_and_mark_utf16_range(state, std::nullopt, "\xE4\xBD\xA0", std::nullopt, true));
    EXPECT_EQ(state.marked_range, (ByteRange{0, 3}));
    EXPECT_EQ(marked_utf16_range(state), (Utf16Range{0, 1}));
    // The committed text equals the marked text, yet the edit still counts as a replacement of
    // bytes 0 to 3 by 3 bytes, and it is what ends the composition.
    const auto commit = replace_utf16_range(state, std::nullopt, "\xE4\xBD\xA0", true);
    ASSERT_TRUE(commit.has_value());
    EXPECT_EQ(*commit, (TextReplacement{0, 3, 3}));
    EXPECT_EQ(state.text, "\xE4\xBD\xA0");
    EXPECT_EQ(state.selected_range, (ByteRange{3, 3}));
    EXPECT_FALSE(state.composing());
}

TEST(TextEditComposition, SelectedRangeIsRelativeToTheComposedText) {
    TextEditState state;
    state.text = "ab";
    move_caret_to(state, 1);
    // The input method composes "x😀y" with its own caret between the emoji and y (UTF-16 3).
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt,
                                             "x\xF0\x9F\x98\x80"
                                             "y",
                                             Utf16Range{3, 3}, true));
    EXPECT_EQ(state.text, "ax\xF0\x9F\x98\x80yb");
    EXPECT_EQ(state.marked_range, (ByteRange{1, 7}));
    // Unit 3 of the composed text comes after x and the emoji, 5 bytes in. Added to the insertion
    // point at 1, that is byte 6, which is unit 4 of the whole text.
    EXPECT_EQ(state.selected_range, (ByteRange{6, 6}));
    EXPECT_EQ(selected_utf16_range(state), (Utf16Selection{{4, 4}, false}));
}

TEST(TextEditComposition, AnEmptyUpdateRemovesTheComposedTextAndEndsIt) {
    TextEditState state;
    state.text = "ab";
    move_caret_to(state, 2);
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt, "zh", std::nullopt, true));
    EXPECT_EQ(state.text, "abzh");
    // The update targets the marked bytes 2 to 4 and inserts nothing. It still reports success,
    // and no empty mark remains, so composing() turns false.
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt, "", std::nullopt, true));
    EXPECT_EQ(state.text, "ab");
    EXPECT_FALSE(state.composing());
    EXPECT_EQ(state.selected_range, (ByteRange{2, 2}));
}

TEST(TextEditComposition, CommitMarkedKeepsTheComposedText) {
    TextEditState state;
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt, "ni", std::nullopt, true));
    // The commit drops the mark and leaves text and caret alone. If the mark stayed, the "h" that
    // follows would overwrite "ni".
    EXPECT_TRUE(commit_marked_text(state));
    EXPECT_EQ(state.text, "ni");
    EXPECT_FALSE(state.composing());
    // The next update opens a new composition at the caret instead of replacing "ni".
    ASSERT_TRUE(replace_and_mark_utf16_range(state, std::nullopt, "h", std::nullopt, true));
    EXPECT_EQ(state.text, "nih");
    EXPECT_EQ(state.marked_range, (ByteRange{2, 3}));
}

TEST(TextEditContract, TextForARangeHandsBackTheAdjustedRange) {
    TextEditState state;
    state.text = std::string(kEmojiText);
    Utf16Range adjusted;
    // The start inside the pair moves down to unit 1, so the caller receives the whole emoji, and
    // adjusted tells it which units that text covers. In the next call the end at 50 is capped to
    // 4.
    EXPECT_EQ(text_for_utf16_range(state, {2, 3}, adjusted), "\xF0\x9F\x98\x80");
    EXPECT_EQ(adjusted, (Utf16Range{1, 3}));
    EXPECT_EQ(text_for_utf16_range(state, {3, 50}, adjusted), "b");
    EXPECT_EQ(adjusted, (Utf16Range{3, 4}));
    state.selected_range = {1, 6};
    state.selection_reversed = true;
    // Bytes 1..6 become units 1..4, and the reversed flag is handed on so that the receiver knows
    // the caret is at the start.
    EXPECT_EQ(selected_utf16_range(state), (Utf16Selection{{1, 4}, true}));
    EXPECT_EQ(marked_utf16_range(state), std::nullopt);
}

TEST(TextEditReplace, AMebibytePasteLandsWholeWithTheCaretAfterIt) {
    TextEditState state;
    state.text = "[]";
    move_caret_to(state, 1);
    std::string paste;
    paste.reserve(1 << 20);
    // Each round adds 10 bytes, so the loop stops at 1,048,580, a little over a mebibyte.
    while (paste.size() < (1u << 20)) {
        paste += "line\r\n\xE4\xBD\xA0\t";
    }
    const auto edit = replace_utf16_range(state, std::nullopt, paste, true);
    ASSERT_TRUE(edit.has_value());
    // The sizes add up because each CR and LF becomes one space and the paste holds no malformed
    // UTF-8; the 2 are the brackets. The caret follows the opening bracket and the paste, hence
    // the paste's size plus 1.
    EXPECT_EQ(state.text.size(), paste.size() + 2);
    EXPECT_EQ(state.text.find('\n'), std::string::npos);
    EXPECT_EQ(state.selected_range, (ByteRange{paste.size() + 1, paste.size() + 1}));
    EXPECT_EQ(state.text.back(), ']');
}

}  // namespace
}  // namespace qm::widgets
