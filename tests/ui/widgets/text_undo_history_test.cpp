// The undo history of the text canvases as pure steps: grouping of fast local typing,
// the steps that stand alone, the stack limit, start-over on texts the history did not see, and
// undo and redo.

#include "ui/widgets/text_undo_history.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::widgets {
namespace {

// Gives a collapsed, unreversed selection. Tests that need a range or a reversed one write the
// snapshot out.
TextStateSnapshot at(std::string text, std::size_t caret) {
    return {std::move(text), {caret, caret}, false};
}

// An instant `ms` milliseconds after a fixed origin.
EditTimestamp ms(std::int64_t milliseconds) {
    // The origin has a fraction of a second, so short gaps can cross a second: ms(0) is {50,
    // 123000000} and ms(900) is {51, 23000000}. A gap worked out from just one of the two fields
    // would be wrong.
    const std::int64_t origin_ns = 1'000'000'000LL * 50 + 123'000'000LL;
    const std::int64_t ns = origin_ns + milliseconds * 1'000'000LL;
    return {ns / 1'000'000'000LL, static_cast<std::uint32_t>(ns % 1'000'000'000LL)};
}

// One edit of the current baseline text: bytes start..end become `inserted`, the caret after it.
struct Edit {
    // Offsets are bytes of the text as the earlier edits left it, not of the text the history
    // began with.
    std::size_t start;
    std::size_t end;
    std::string inserted;
    EditKind kind;
    std::int64_t at_ms;
};

// Applies `edit` to the history's baseline and records it; the new text.
std::string apply(TextUndoHistory& history, const Edit& edit) {
    // A copy, because recording the edit replaces last_state. The history must have been reset
    // once, or there is no baseline to read.
    const TextStateSnapshot before = *history.last_state;
    std::string text = before.text;
    text.replace(edit.start, edit.end - edit.start, edit.inserted);
    // The before-state is the baseline itself, so edits made through this helper are never taken
    // for a change the history did not see.
    record_text_edit(history, before, at(text, edit.start + edit.inserted.size()), edit.start,
                     edit.end, edit.inserted, edit.kind, ms(edit.at_ms));
    return text;
}

// The reset gives the history its baseline. Undo and redo start out empty.
TextUndoHistory history_with(std::string text, std::size_t caret = 0) {
    TextUndoHistory history;
    reset_text_history(history, at(std::move(text), caret));
    return history;
}

using K = EditKind;

struct GroupingCase {
    const char* name;
    std::string initial;
    std::vector<Edit> edits;
    std::string final_text;
    // The text from before each group, which is what undoing that step brings back. Its length is
    // therefore the number of steps.
    std::vector<std::string> undo_texts;  // oldest first
};

TEST(TextUndoHistory, GroupsFastLocalTypingAndKeepsOtherStepsApart) {
    // A gap must stay below 500 ms to join: edits at 0, 400, 800 and 1200 form one step, while 0
    // and 500 form two. Offsets follow the current text, so the case named for offset 10 edits at
    // 12, because the typed "ab" moved everything by two. The two characters of the composition
    // take six bytes, which puts the next key at 7.
    const GroupingCase cases[] = {
        {"three keys 100 ms apart are one step",
         "",
         {{0, 0, "a", K::Typing, 0}, {1, 1, "b", K::Typing, 100}, {2, 2, "c", K::Typing, 200}},
         "abc",
         {""}},
        {"a pause of 600 ms opens a second step",
         "",
         {{0, 0, "a", K::Typing, 0}, {1, 1, "b", K::Typing, 100}, {2, 2, "c", K::Typing, 700}},
         "abc",
         {"", "ab"}},
        {"the window counts from the last edit, not the first",
         "",
         {{0, 0, "a", K::Typing, 0},
          {1, 1, "b", K::Typing, 400},
          {2, 2, "c", K::Typing, 800},
          {3, 3, "d", K::Typing, 1200}},
         "abcd",
         {""}},
        {"500 ms after the last edit no longer joins",
         "",
         {{0, 0, "a", K::Typing, 0}, {1, 1, "b", K::Typing, 500}},
         "ab",
         {"", "a"}},
        {"typing at offset 0 after typing at 0..2 touches the group",
         "xyz",
         {{0, 0, "a", K::Typing, 0}, {1, 1, "b", K::Typing, 100}, {0, 0, "c", K::Typing, 200}},
         "cabxyz",
         {"xyz"}},
        {"typing at offset 10 after typing at 0..2 is a new step",
         "0123456789abcdef",
         {{0, 0, "a", K::Typing, 0}, {1, 1, "b", K::Typing, 100}, {12, 12, "c", K::Typing, 200}},
         "ab0123456789cabcdef",
         {"0123456789abcdef", "ab0123456789abcdef"}},
        {"a paste after typing is its own step, typing after a paste a new one",
         "",
         {{0, 0, "a", K::Typing, 0},
          {1, 1, "PASTE", K::Paste, 100},
          {6, 6, "b", K::Typing, 200},
          {7, 7, "c", K::Typing, 300}},
         "aPASTEbc",
         {"", "a", "aPASTE"}},
        {"deleting backwards joins the typing before it",
         "",
         {{0, 0, "a", K::Typing, 0},
          {1, 1, "b", K::Typing, 100},
          {2, 2, "c", K::Typing, 200},
          {2, 3, "", K::Deletion, 300},
          {1, 2, "", K::Deletion, 400}},
         "a",
         {""}},
        {"a composition stands alone and closes the group",
         "",
         {{0, 0, "a", K::Typing, 0},
          {1, 1, "你好", K::Composition, 100},
          {7, 7, "b", K::Typing, 200}},
         "a你好b",
         {"", "a", "a你好"}},
        {"a whole-text replacement stands alone",
         "old",
         {{3, 3, "!", K::Typing, 0}, {0, 4, "new", K::Replace, 100}, {3, 3, "?", K::Typing, 200}},
         "new?",
         {"old", "old!", "new"}},
        {"a clock that goes back never joins",
         "",
         {{0, 0, "a", K::Typing, 1000}, {1, 1, "b", K::Typing, 900}},
         "ab",
         {"", "a"}},
    };
    for (const GroupingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextUndoHistory history = history_with(c.initial);
        std::string text = c.initial;
        for (const Edit& edit : c.edits)
            text = apply(history, edit);
        EXPECT_EQ(text, c.final_text);
        // The baseline has to move with every edit, including those that join a step and add
        // nothing to the stack.
        EXPECT_EQ(history.last_state->text, c.final_text);
        std::vector<std::string> undo;
        // Reading the stack yields whole snapshots, although the size tests further down show that
        // a step holds just the bytes its edit changed.
        for (const TextStateSnapshot& s : history.undo_stack)
            undo.push_back(s.text);
        EXPECT_EQ(undo, c.undo_texts);
        EXPECT_TRUE(history.redo_stack.empty());
    }
}

TEST(TextUndoHistory, UndoAndRedoOfOneTypingBurst) {
    TextUndoHistory history = history_with("");
    std::string text;
    text = apply(history, {0, 0, "a", K::Typing, 0});
    text = apply(history, {1, 1, "b", K::Typing, 100});
    text = apply(history, {2, 2, "c", K::Typing, 200});

    // The second argument is the state on screen. It is what a later redo gives back, with its
    // caret.
    std::optional<TextStateSnapshot> undone = undo_text_edit(history, at("abc", 3));
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, at("", 0));
    EXPECT_TRUE(history.undo_stack.empty());
    ASSERT_EQ(history.redo_stack.size(), 1u);
    EXPECT_EQ(*history.last_state, at("", 0));
    // With no last time there is nothing to measure the next keystroke's gap from, so typing after
    // an undo cannot join a group from before it.
    EXPECT_FALSE(history.last_time);

    // Nothing more to undo: no state comes back and the stacks stay.
    EXPECT_FALSE(undo_text_edit(history, at("", 0)));
    EXPECT_EQ(history.redo_stack.size(), 1u);

    std::optional<TextStateSnapshot> redone = redo_text_edit(history, at("", 0));
    ASSERT_TRUE(redone);
    // The caret at 3 comes from the state handed to the undo, not from a recorded edit.
    EXPECT_EQ(*redone, at("abc", 3));
    EXPECT_EQ(history.undo_stack.size(), 1u);
    EXPECT_TRUE(history.redo_stack.empty());
}

TEST(TextUndoHistory, UndoRestoresTheSelectionTheEditReplaced) {
    TextUndoHistory history = history_with("hello world");
    // The baseline still has its caret at 0. The texts agree, so the history does not start over,
    // and the step takes its selection from this before-state.
    const TextStateSnapshot before{"hello world", {6, 11}, true};
    record_text_edit(history, before, at("hello there", 11), 6, 11, "there", K::Typing, ms(0));
    const std::optional<TextStateSnapshot> undone = undo_text_edit(history, at("hello there", 11));
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, before);
}

TEST(TextUndoHistory, ANewEditEmptiesRedoButASelectionMoveDoesNot) {
    TextUndoHistory history = history_with("");
    apply(history, {0, 0, "a", K::Typing, 0});
    // A full second after the first key, so there are two steps and a single undo leads to "a"
    // rather than to the empty text.
    apply(history, {1, 1, "b", K::Typing, 1000});
    ASSERT_TRUE(undo_text_edit(history, at("ab", 2)));
    ASSERT_EQ(history.redo_stack.size(), 1u);

    // Only the selection moved: the baseline follows, the stacks stay.
    record_text_edit(history, at("a", 1), at("a", 0), 0, 0, "", K::Typing, ms(1100));
    EXPECT_EQ(history.redo_stack.size(), 1u);
    // The next apply() builds on this baseline, so it has to carry the moved caret.
    EXPECT_EQ(*history.last_state, at("a", 0));

    apply(history, {0, 0, "z", K::Typing, 1200});
    EXPECT_TRUE(history.redo_stack.empty());
}

TEST(TextUndoHistory, TheStackIsCutTo101BeforeItWouldPass120) {
    struct Case {
        int steps;
        std::size_t depth;
        std::string oldest;  // the text of the oldest snapshot kept
    };
    // The 121st step finds 120 on the stack. The 19 oldest go, 101 stay and the new one makes 102,
    // and four more make 106. Since 19 snapshots were dropped, the oldest one kept is the text
    // with 19 letters.
    const Case cases[] = {{119, 119, ""},
                          {120, 120, ""},
                          {121, 102, std::string(19, 'x')},
                          {125, 106, std::string(19, 'x')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        TextUndoHistory history = history_with("");
        std::string text;
        // Pastes never join, so each round adds exactly one step.
        for (int i = 0; i < c.steps; ++i)
            text = apply(history, {text.size(), text.size(), "x", K::Paste, i * 1000});
        EXPECT_EQ(history.undo_stack.size(), c.depth);
        EXPECT_EQ(history.undo_stack.front().text, c.oldest);
    }
}

TEST(TextUndoHistory, UndoingAFullStackMovesEveryStepToRedoAndBack) {
    TextUndoHistory history = history_with("");
    std::string text;
    for (int i = 0; i < 120; ++i)
        text = apply(history, {text.size(), text.size(), "x", K::Paste, i * 1000});
    // 120 is the largest depth that is still not cut, so every step has to survive the way to redo
    // and back.
    ASSERT_EQ(history.undo_stack.size(), 120u);
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(undo_text_edit(history, *history.last_state));
    // Passing the baseline as the shown state on every call keeps the history from seeing an
    // unknown text and starting over.
    EXPECT_EQ(history.last_state->text, "");
    EXPECT_TRUE(history.undo_stack.empty());
    EXPECT_EQ(history.redo_stack.size(), 120u);
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(redo_text_edit(history, *history.last_state));
    EXPECT_EQ(history.last_state->text, text);
    EXPECT_EQ(history.undo_stack.size(), 120u);
    EXPECT_TRUE(history.redo_stack.empty());
}

TEST(TextUndoHistory, StartsOverWhenTheTextChangedUnseen) {
    // Undo after the text was replaced without recording does nothing: the history is reset.
    TextUndoHistory history = history_with("");
    apply(history, {0, 0, "a", K::Typing, 0});
    // The shown text "loaded" is not the baseline "a". Restoring the old step here would overwrite
    // a text the history knows nothing about.
    EXPECT_FALSE(undo_text_edit(history, at("loaded", 0)));
    EXPECT_TRUE(history.undo_stack.empty());
    EXPECT_EQ(*history.last_state, at("loaded", 0));

    // An edit whose before-state is not the baseline: the history starts over from it first.
    TextUndoHistory other = history_with("abc");
    apply(other, {3, 3, "d", K::Typing, 0});
    record_text_edit(other, at("zzz", 3), at("zzzq", 4), 3, 3, "q", K::Typing, ms(100));
    // The step for "d" is gone, since it belonged to "abc". What remains is the new edit, recorded
    // against "zzz".
    ASSERT_EQ(other.undo_stack.size(), 1u);
    EXPECT_EQ(other.undo_stack[0].text, "zzz");

    // A description that does not match the two texts: the history starts over from the after.
    TextUndoHistory wrong = history_with("abc");
    apply(wrong, {3, 3, "d", K::Typing, 0});
    // Putting "X" in at 1 would give "aXbcd", not "abcdX". Both are five bytes long, so comparing
    // lengths would not notice it. The bytes have to be compared.
    record_text_edit(wrong, at("abcd", 4), at("abcdX", 5), 1, 1, "X", K::Typing, ms(100));
    EXPECT_TRUE(wrong.undo_stack.empty());
    EXPECT_EQ(wrong.last_state->text, "abcdX");
}

TEST(TextUndoHistory, SelectionsAreNormalisedToCharacterStarts) {
    struct Case {
        const char* name;
        TextStateSnapshot given;
        TextStateSnapshot stored;
    };
    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one.
    const std::string text =
        "a\xE4\xBD\xA0"
        "b";  // a, 你 (3 bytes), b
    // The characters start at bytes 0, 1 and 4, and the text ends at 5. So 3 moves back to 1, 99
    // becomes 5, and 2..3 collapses to 1..1, where the reversed flag is dropped because an empty
    // selection has no direction.
    const Case cases[] = {
        {"an end inside a character moves back to its first byte",
         {text, {0, 3}, false},
         {text, {0, 1}, false}},
        {"both ends inside one character collapse, not reversed",
         {text, {2, 3}, true},
         {text, {1, 1}, false}},
        {"ends past the text are clamped", {text, {1, 99}, true}, {text, {1, 5}, true}},
        {"swapped ends are ordered, reversed kept", {text, {4, 1}, true}, {text, {1, 4}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextUndoHistory history;
        reset_text_history(history, c.given);
        EXPECT_EQ(*history.last_state, c.stored);
        // sync_text_history writes the normalised selection back into its argument, so it works on
        // a copy. It returns true because the text itself is the baseline's.
        TextStateSnapshot state = c.given;
        EXPECT_TRUE(sync_text_history(history, state));
        EXPECT_EQ(state, c.stored);
    }
}

TEST(TextUndoHistory, SyncKeepsTheStacksOnlyForTheSameText) {
    TextUndoHistory history = history_with("");
    apply(history, {0, 0, "ab", K::Paste, 0});
    TextStateSnapshot moved{"ab", {0, 2}, true};
    // True means the text is still the baseline's. Only the selection is taken over, so the paste
    // can still be undone.
    EXPECT_TRUE(sync_text_history(history, moved));
    EXPECT_EQ(history.undo_stack.size(), 1u);
    EXPECT_EQ(*history.last_state, moved);

    TextStateSnapshot other = at("abc", 3);
    // For another text the steps no longer fit. They are dropped, and the given state becomes the
    // new baseline.
    EXPECT_FALSE(sync_text_history(history, other));
    EXPECT_TRUE(history.undo_stack.empty());
    EXPECT_EQ(*history.last_state, other);
}

// One edit of a scripted session: the selection is first set to `selected`, then bytes
// start..end become `inserted` (the caret after it), recorded as `kind` at `at_ms`. `opens` says
// whether the edit opens an undo step of its own.
struct ScriptedEdit {
    const char* name;
    // The selection just before the edit. If the edit opens a step, undoing that step has to bring
    // this selection back.
    ByteRange selected;
    bool reversed;
    std::size_t start;
    std::size_t end;
    std::string inserted;
    EditKind kind;
    std::int64_t at_ms;
    bool opens;
};

// A large text with a recognisable byte at every offset.
std::string large_text(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "word" + std::to_string(i % 9973) + (i % 17 == 16 ? "\n" : " ");
    text.resize(size);
    return text;
}

TEST(TextUndoHistory, UndoAndRedoOfEverySessionGiveBackEachStateExactly) {
    const std::string base = large_text(1 << 20);
    const std::size_t mid = base.size() / 2;
    // The first four edits share one step: "bé" is three bytes and ends at mid + 4, the deletion
    // takes the two bytes of "é", and the "x" touches the start of the group. Later rows open a
    // step by pause, by distance or by kind. The far typing comes only 40 ms after the previous
    // key but far from it.
    std::vector<ScriptedEdit> script = {
        {"type in the middle", {mid, mid}, false, mid, mid, "a", K::Typing, 0, true},
        {"type on", {mid + 1, mid + 1}, false, mid + 1, mid + 1, "bé", K::Typing, 100, false},
        {"delete back", {mid + 4, mid + 4}, false, mid + 2, mid + 4, "", K::Deletion, 200, false},
        {"type before the group", {mid, mid}, false, mid, mid, "x", K::Typing, 300, false},
        {"replace a selection", {10, 20}, true, 10, 20, "XYZ", K::Typing, 2000, true},
        {"paste", {0, 0}, false, 0, 0, "pasted\ntext", K::Paste, 2050, true},
        {"type after the paste", {11, 11}, false, 11, 11, "!", K::Typing, 2060, true},
        {"type far away", {mid, mid}, false, mid, mid, "far", K::Typing, 2100, true},
        {"delete a selection", {30, 60}, false, 30, 60, "", K::Deletion, 5000, true},
        {"input method commit", {70, 70}, false, 70, 70, "日本", K::Composition, 5010, true},
        {"type at the end", {}, false, 0, 0, "z", K::Typing, 8000, true},
    };
    script.back().start = script.back().end = std::string::npos;  // the end, set below

    TextUndoHistory history = history_with(base);
    // The state each step restores (oldest first), and the state that came after each group.
    std::vector<TextStateSnapshot> step_states;
    std::vector<std::string> group_ends;
    TextStateSnapshot state = *history.last_state;
    // Taken by reference because the last row gets its offsets filled in here. The end of the text
    // is known only after the other edits have run.
    for (ScriptedEdit& edit : script) {
        if (edit.start == std::string::npos) {
            edit.start = edit.end = state.text.size();
            edit.selected = {edit.start, edit.start};
        }
        state.selected_range = edit.selected;
        state.selection_reversed = edit.reversed;
        // The moved selection goes into the baseline before the edit is recorded, as it would when
        // the user clicks between two keystrokes.
        ASSERT_TRUE(sync_text_history(history, state)) << edit.name;
        // The text before an opening edit is also the text in which the previous group ended. The
        // first edit has no group before it, so nothing is added to group_ends then.
        if (edit.opens) {
            if (!step_states.empty())
                group_ends.push_back(state.text);
            step_states.push_back(state);
        }
        std::string text = state.text;
        text.replace(edit.start, edit.end - edit.start, edit.inserted);
        const TextStateSnapshot after = at(text, edit.start + edit.inserted.size());
        record_text_edit(history, state, after, edit.start, edit.end, edit.inserted, edit.kind,
                         ms(edit.at_ms));
        // Checked after each edit, so a wrong join or split is reported under the name of the row
        // that caused it.
        ASSERT_EQ(history.undo_stack.size(), step_states.size()) << edit.name;
        ASSERT_EQ(history.last_state->text, text) << edit.name;
        state = after;
    }
    // The action's rewrite of the whole text is a step of its own.
    step_states.push_back(state);
    group_ends.push_back(state.text);
    // (It changes one stretch of the text: a step keeps the stretch between the first and the
    // last byte that differ.)
    std::string whole = state.text;
    // These two changes lie close together near the start, so the one stretch covering both is
    // some tens of bytes long, although the edit below is described as a replacement of the whole
    // text.
    whole.replace(300, 5, "WORD");
    whole.insert(320, "inserted by the action ");
    record_text_edit(history, state, at(whole, 0), 0, state.text.size(), whole, K::Replace,
                     ms(9000));
    state = at(whole, 0);
    group_ends.push_back(whole);
    ASSERT_EQ(history.undo_stack.size(), step_states.size());

    // Every step keeps what its edit changed: a few bytes each, though the text is 1 MiB.
    EXPECT_LT(text_history_step_bytes(history), 2000u);
    for (std::size_t i = 0; i < step_states.size(); ++i)
        EXPECT_EQ(history.undo_stack[i], step_states[i]) << "step " << i;

    TextStateSnapshot shown = state;
    // The index is unsigned, so it is compared before it is lowered. The loop ends after step 0
    // instead of wrapping round.
    for (std::size_t i = step_states.size(); i-- > 0;) {
        const std::optional<TextStateSnapshot> undone = undo_text_edit(history, shown);
        ASSERT_TRUE(undone) << "undo " << i;
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of 1 MiB.
        EXPECT_TRUE(undone->text == step_states[i].text) << "undo " << i;
        EXPECT_EQ(undone->selected_range, step_states[i].selected_range) << "undo " << i;
        EXPECT_EQ(undone->selection_reversed, step_states[i].selection_reversed) << "undo " << i;
        shown = *undone;
    }
    EXPECT_FALSE(undo_text_edit(history, shown));
    ASSERT_EQ(history.redo_stack.size(), step_states.size());
    // All steps now lie on the redo side, and they must not have grown into full copies on the
    // way.
    EXPECT_LT(text_history_step_bytes(history), 2000u);
    for (std::size_t i = 0; i < step_states.size(); ++i) {
        const std::optional<TextStateSnapshot> redone = redo_text_edit(history, shown);
        ASSERT_TRUE(redone) << "redo " << i;
        EXPECT_TRUE(redone->text == group_ends[i]) << "redo " << i;
        // A redo shows the selection the state had when it was undone.
        const TextStateSnapshot& undone_at = i + 1 < step_states.size() ? step_states[i + 1] : state;
        // Step i was undone while the result of undoing step i + 1 was on screen. Redoing step 0
        // therefore selects 10..20 reversed, as it was just before the second step, and not the
        // caret behind the "x".
        EXPECT_EQ(redone->selected_range, undone_at.selected_range) << "redo " << i;
        EXPECT_EQ(redone->selection_reversed, undone_at.selection_reversed) << "redo " << i;
        shown = *redone;
    }
    EXPECT_FALSE(redo_text_edit(history, shown));
    EXPECT_TRUE(shown.text == whole);
}

TEST(TextUndoHistory, AStepOfALargeTextKeepsOnlyWhatItsEditChanged) {
    const std::string base = large_text(1 << 20);
    TextUndoHistory history = history_with(base, 500);
    std::string typed = base;
    typed.insert(500, "q");
    record_text_edit(history, at(base, 500), at(typed, 501), 500, 500, "q", K::Typing, ms(0));
    ASSERT_EQ(history.undo_stack.size(), 1u);
    // An insertion replaces nothing, so the single "q" is all there is to keep.
    EXPECT_EQ(text_history_step_bytes(history), 1u);

    // A rewrite of the whole text that changes one byte keeps that byte and the one it replaced.
    std::string rewritten = typed;
    // The generated text has no '%', so this byte really changes. The step keeps the old and the
    // new byte, and with the "q" of the first step that makes three.
    rewritten[typed.size() - 10] = '%';
    record_text_edit(history, at(typed, 0), at(rewritten, 0), 0, typed.size(), rewritten,
                     K::Replace, ms(10));
    ASSERT_EQ(history.undo_stack.size(), 2u);
    EXPECT_EQ(text_history_step_bytes(history), 3u);

    // Undone and redone, the steps stay that small and give the texts back.
    const std::optional<TextStateSnapshot> first = undo_text_edit(history, at(rewritten, 0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->text == typed);
    const std::optional<TextStateSnapshot> second = undo_text_edit(history, *first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->text == base);
    // The caret comes from the before-state given when the "q" was recorded.
    EXPECT_EQ(second->selected_range, (ByteRange{500, 500}));
    // Both steps have moved to redo by now, so the count covers that stack as well as undo.
    EXPECT_EQ(text_history_step_bytes(history), 3u);
    const std::optional<TextStateSnapshot> again = redo_text_edit(history, *second);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->text == typed);
}

}  // namespace
}  // namespace qm::widgets
