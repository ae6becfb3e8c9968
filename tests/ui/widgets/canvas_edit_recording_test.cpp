/*
 * Drives the canvas edit functions on plain structs, with a host that counts what they ask for,
 * and then checks the undo history on its own. An edit enters through a UTF-16 range or the
 * current selection, changes the text, moves the spans, objects and blocks along, is announced to
 * the host as one event and, where a history exists, is recorded as an undo step. A composition
 * splits this path: its updates change the text at once, while the lists, the text copy, the event
 * and the undo step wait until it ends. The pending region bridges that gap by holding the same
 * stretch in recorded and in current byte offsets. All offsets in the expectations are UTF-8
 * bytes, with the end excluded.
 */
#include "ui/widgets/canvas_edit_recording.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/widgets/text_undo_history.h"

namespace qm::widgets {
namespace {

// The canvas's formatting records as far as the recording sees them: a range and a payload it
// copies unchanged.
struct Span {
    std::string style;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Span&) const = default;
};
// An object is indivisible for edits: one that touches its inside is widened or moved to its edge,
// whereas a span may grow or shrink.
struct Object {
    std::string source;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Object&) const = default;
};
struct Block {
    int level = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Block&) const = default;
};
using Canvas = CanvasEditCore<Span, Object, Block>;

// What the canvas saw: its events, redraws, dropped layouts and clock reads.
class RecordingHost final : public CanvasEditHost {
public:
    // Counts its reads so that tests can prove when no time was needed, as during a composition or
    // without a history.
    EditTimestamp now() override {
        ++clock_reads;
        return clock;
    }
    void emit_text_edited(TextEdited event) override { edits.push_back(std::move(event)); }
    void drop_layout() override { ++layouts_dropped; }
    void request_redraw() override { ++redraws; }

    // Carries whole seconds out of the nanoseconds: 999,999,000 plus 2,000 gives one more second
    // and 1,000 ns. The sum must not be negative, since the remainder is cast to an unsigned type.
    void advance(std::int64_t nanoseconds) {
        const std::int64_t total = std::int64_t(clock.nanoseconds) + nanoseconds;
        clock.seconds += total / 1'000'000'000;
        clock.nanoseconds = std::uint32_t(total % 1'000'000'000);
    }

    EditTimestamp clock{100, 0};
    std::vector<TextEdited> edits;
    int redraws = 0;
    int layouts_dropped = 0;
    int clock_reads = 0;
};

// The text is copied into `edit` before it is moved into `text_copy`; both must start equal, as
// after a finished edit. Without `undo` the history stays unset, which turns recording off.
Canvas canvas_with(std::string text, ByteRange selection, bool undo = false) {
    Canvas canvas;
    canvas.edit.text = text;
    canvas.edit.selected_range = selection;
    canvas.text_copy = std::move(text);
    if (undo)
        canvas.history = TextUndoHistory{};
    return canvas;
}

// No range means the edit replaces the selection, or the marked text while a composition is open.
void type(Canvas& canvas, RecordingHost& host, std::string_view text) {
    canvas_replace_utf16_range(canvas, host, std::nullopt, text);
}

TEST(CanvasEditRecording, ARichDocumentProtectsItsFinalLineFeed) {
    RecordingHost host;
    Canvas all = canvas_with("ab\n", {0, 3});
    all.terminal_newline = true;
    type(all, host, "x");
    EXPECT_EQ(all.edit.text, "x\n");
    ASSERT_EQ(host.edits.size(), 1u);
    // The selection 0..3 includes the line feed at byte 2, so the edit shrinks to 0..2, and the
    // event reports that range, not the selected one.
    EXPECT_EQ(host.edits[0], (TextEdited{"x", 0, 2}));

    // The caret stands after the protected line feed, so it is pulled back to 0 before the
    // insertion; "y" then puts it at 1.
    Canvas only_lf = canvas_with("\n", {1, 1});
    only_lf.terminal_newline = true;
    type(only_lf, host, "y");
    EXPECT_EQ(only_lf.edit.text, "y\n");
    EXPECT_EQ(only_lf.edit.caret(), 1u);
}

TEST(CanvasEditRecording, EditsNeverBeginOrEndInsideAnObject) {
    RecordingHost host;
    // The selection starts at 3, inside the object at 1..7, so its start moves out to 1. Bytes
    // 1..8 go, leaving "a" plus "x", and the object goes with them.
    Canvas widened = canvas_with("abcdefgh", {3, 8});
    widened.objects = {{"img", 1, 7}};
    type(widened, host, "x");
    EXPECT_EQ(widened.edit.text, "ax");
    EXPECT_TRUE(widened.objects.empty());
    EXPECT_EQ(host.edits.back(), (TextEdited{"x", 1, 8}));

    // A bare caret inside the object removes nothing: it moves to the object's start at 1, and the
    // object shifts by one byte to 2..8.
    Canvas caret = canvas_with("abcdefgh", {4, 4});
    caret.objects = {{"img", 1, 7}};
    type(caret, host, "x");
    EXPECT_EQ(caret.edit.text, "axbcdefgh");
    EXPECT_EQ(caret.objects, (std::vector<Object>{{"img", 2, 8}}));
}

TEST(CanvasEditRecording, SpansFollowEditsWithoutSplitting) {
    struct Case {
        const char* name;
        ByteRange selection;
        std::string typed;
        std::vector<Span> spans_after;
    };
    // In the second case 2..4 becomes one byte at 2..3. Bold ended inside the replaced range, so
    // its end goes to 3; italic began inside it, so its start goes to 2 and its end from 6 to 5.
    // Both then cover the new byte.
    const std::vector<Case> cases = {
        {"typing at a span's start joins it, at its end does not",
         {3, 3},
         "x",
         {{"bold", 0, 3}, {"italic", 3, 7}}},
        {"a replaced selection is covered by every span inside it",
         {2, 4},
         "x",
         {{"bold", 0, 3}, {"italic", 2, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Canvas canvas = canvas_with("abcdef", c.selection);
        canvas.spans = {{"bold", 0, 3}, {"italic", 3, 6}};
        type(canvas, host, c.typed);
        EXPECT_EQ(canvas.spans, c.spans_after);
        EXPECT_EQ(canvas.text_copy, canvas.edit.text);
    }
    // A span inside a deleted range stays, empty, at the deletion point; blocks map alike.
    RecordingHost host;
    // Deleting 1..5 leaves "afgh". Offsets inside the range fall to 1 and those after it drop by
    // 4, so the block 3..6 becomes 1..2.
    Canvas canvas = canvas_with("abcdefgh", {1, 5});
    canvas.spans = {{"code", 2, 4}};
    canvas.blocks = {{1, 0, 8}, {2, 3, 6}};
    type(canvas, host, "");
    EXPECT_EQ(canvas.spans, (std::vector<Span>{{"code", 1, 1}}));
    EXPECT_EQ(canvas.blocks, (std::vector<Block>{{1, 0, 4}, {2, 1, 2}}));
    EXPECT_EQ(host.edits.back(), (TextEdited{"", 1, 5}));
}

TEST(CanvasEditRecording, ACompositionIsAppliedAndRecordedOnceWhenItEnds) {
    RecordingHost host;
    Canvas canvas = canvas_with("ab", {1, 1}, /*undo=*/true);
    canvas.spans = {{"bold", 0, 2}};
    const std::uint64_t revision = canvas.revision;
    canvas_replace_and_mark_utf16_range(canvas, host, std::nullopt, "n", std::nullopt);
    canvas_replace_and_mark_utf16_range(canvas, host, std::nullopt, "ni", std::nullopt);
    EXPECT_EQ(canvas.edit.text, "anib");
    // The region reads recorded start and end, then current start and end: nothing of "ab" was
    // replaced at 1..1, and "ni" now fills 1..3.
    EXPECT_EQ(canvas.composition, (PendingRegion{1, 1, 1, 3}));
    EXPECT_TRUE(host.edits.empty());
    EXPECT_EQ(canvas.spans, (std::vector<Span>{{"bold", 0, 2}})) << "lists wait";
    // The copy still holds the text from before the composition, the one the waiting lists are
    // measured in.
    EXPECT_EQ(canvas.text_copy, "ab");
    EXPECT_EQ(host.clock_reads, 0);

    canvas_replace_utf16_range(canvas, host, std::nullopt, "你");
    EXPECT_EQ(canvas.edit.text, "a你b");
    // Each call that changes the text raises the revision, so two updates and the final text make
    // 3, although there is a single event.
    EXPECT_EQ(canvas.revision, revision + 3);
    EXPECT_FALSE(canvas.composition);
    EXPECT_FALSE(canvas.edit.marked_range);
    ASSERT_EQ(host.edits.size(), 1u);
    // The range belongs to the text before the composition. A listener that never heard of "n" or
    // "ni" can apply it to "ab" directly.
    EXPECT_EQ(host.edits[0], (TextEdited{"你", 1, 1}));
    // The character takes 3 bytes in UTF-8, so the span 0..2 around it grows to 0..5.
    EXPECT_EQ(canvas.spans, (std::vector<Span>{{"bold", 0, 5}}));
    // Recorded once, as a composition, from the state before the first update.
    const TextUndoHistory& history = *canvas.history;
    ASSERT_EQ(history.undo_stack.size(), 1u);
    EXPECT_EQ(history.undo_stack[0], (TextStateSnapshot{"ab", {1, 1}, false}));
    EXPECT_EQ(history.last_state->text, "a你b");
    // Joining compares times, so clearing the time leaves the next edit nothing to join.
    EXPECT_FALSE(history.last_time) << "nothing joins a composition";
    EXPECT_EQ(host.clock_reads, 1);
    EXPECT_FALSE(canvas.pre_edit);
}

TEST(CanvasEditRecording, ACancelledCompositionChangesNothingButRedraws) {
    RecordingHost host;
    Canvas canvas = canvas_with("ab", {2, 2}, /*undo=*/true);
    canvas_replace_and_mark_utf16_range(canvas, host, std::nullopt, "x", std::nullopt);
    canvas_replace_and_mark_utf16_range(canvas, host, std::nullopt, "", std::nullopt);
    EXPECT_EQ(canvas.edit.text, "ab");
    EXPECT_TRUE(canvas.composition) << "an empty composition leaves the region open";
    // Earlier updates may have asked for redraws too; taking the count here isolates the one
    // caused by the commit.
    const int redraws = host.redraws;
    canvas_commit_marked_text(canvas, host);
    EXPECT_FALSE(canvas.composition);
    EXPECT_TRUE(host.edits.empty());
    EXPECT_EQ(host.redraws, redraws + 1);
    EXPECT_TRUE(canvas.history->undo_stack.empty());
}

TEST(CanvasEditRecording, APasteIsRecordedAsItsOwnStep) {
    RecordingHost host;
    Canvas canvas = canvas_with("", {0, 0}, /*undo=*/true);
    type(canvas, host, "a");
    // The kind applies to one edit: it is set just before the edit and is back at `Typing`
    // afterwards.
    canvas.edit_kind = EditKind::Paste;
    // 1,000 ns is far below the half-second limit, so time alone would join these edits; the kind
    // is what separates them.
    host.advance(1000);
    type(canvas, host, "pasted");
    EXPECT_EQ(canvas.edit_kind, EditKind::Typing);
    EXPECT_EQ(canvas.history->undo_stack.size(), 2u);
    EXPECT_FALSE(canvas.history->last_time);
    host.advance(1000);
    type(canvas, host, "b");
    EXPECT_EQ(canvas.history->undo_stack.size(), 3u) << "typing does not join a paste";
}

TEST(CanvasEditRecording, WithoutAnUndoHistoryEveryEditIsStillAppliedAndAnnounced) {
    RecordingHost host;
    Canvas canvas = canvas_with("", {0, 0});
    type(canvas, host, "a");
    type(canvas, host, "b");
    // An explicit range overrides the selection: the caret is after "ab", yet the "a" at 0..1 is
    // deleted.
    canvas_replace_utf16_range(canvas, host, Utf16Range{0, 1}, "");
    EXPECT_EQ(canvas.edit.text, "b");
    EXPECT_EQ(host.edits.size(), 3u);
    EXPECT_EQ(host.clock_reads, 0);
    EXPECT_EQ(canvas.revision, 3u);
    EXPECT_TRUE(canvas.reveal_caret);
    // One per edit, since a layout built for the old text cannot serve the new one.
    EXPECT_EQ(host.layouts_dropped, 3);
}

TEST(CanvasEditRecording, ReadOnlyCanvasesIgnoreEdits) {
    RecordingHost host;
    Canvas canvas = canvas_with("ab", {1, 1});
    canvas.edit.read_only = true;
    type(canvas, host, "x");
    canvas_replace_and_mark_utf16_range(canvas, host, std::nullopt, "y", std::nullopt);
    EXPECT_EQ(canvas.edit.text, "ab");
    EXPECT_FALSE(canvas.composition);
    // No redraw either: a refused edit must stop before it has any effect on the host.
    EXPECT_EQ(host.redraws, 0);
}

TEST(PendingRegion, GrowsOverEveryEditInBothCoordinates) {
    // Recorded "abcdef": bytes 2..3 became "XY" (current "abXYdef"), then current 5..6 ("e")
    // was deleted: the region covers recorded 2..5 and current 2..4.
    PendingRegion region{2, 3, 2, 4};
    // The region is one byte longer in current than in recorded text, so current end 6 is recorded
    // 5. The union covers current 2..6, and deleting one byte leaves 2..5, the "XYd" that stands
    // for the recorded "cde".
    region = extend_pending_region(region, {5, 6}, 0);
    EXPECT_EQ(region, (PendingRegion{2, 5, 2, 5}));
    // Offsets before the region stay. Inside it a start goes to the region's current start and an
    // end to its current end, so a mapped range covers the whole change. Offsets after it shift by
    // the length difference, here 0.
    EXPECT_EQ(map_region_start(region, 1), 1u);
    EXPECT_EQ(map_region_start(region, 3), 2u);
    EXPECT_EQ(map_region_end(region, 3), 5u);
    EXPECT_EQ(map_region_end(region, 6), 6u);
}

// ----- The undo history

TextStateSnapshot state(std::string text, std::size_t caret) {
    return {std::move(text), {caret, caret}, false};
}

TEST(TextUndoHistory, TypingWithinHalfASecondJoinsTheStep) {
    struct Case {
        const char* name;
        std::uint32_t gap_nanoseconds;
        std::size_t undo_steps;
    };
    // The limit is exclusive: a gap of exactly 500,000,000 ns already starts a new step.
    const std::vector<Case> cases = {
        {"499,999,999 ns later: joined", 499'999'999, 1},
        {"half a second later: a new step", 500'000'000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextUndoHistory history;
        record_text_edit(history, state("", 0), state("a", 1), 0, 0, "a", EditKind::Typing,
                         {10, 0});
        record_text_edit(history, state("a", 1), state("ab", 2), 1, 1, "b", EditKind::Typing,
                         {10, c.gap_nanoseconds});
        EXPECT_EQ(history.undo_stack.size(), c.undo_steps);
        // Joined or not, the first step keeps the state before the first edit, so undoing it goes
        // all the way back.
        EXPECT_EQ(history.undo_stack[0], state("", 0));
    }
    // Joined steps widen the range: typing then deleting back inside it stays one step.
    TextUndoHistory history;
    record_text_edit(history, state("", 0), state("ab", 2), 0, 0, "ab", EditKind::Typing, {1, 0});
    record_text_edit(history, state("ab", 2), state("a", 1), 1, 2, "", EditKind::Deletion, {1, 1});
    EXPECT_EQ(history.undo_stack.size(), 1u);
    // Typing "ab" made the range 0..2; deleting 1..2 inside it shrinks it to 0..1.
    EXPECT_EQ(history.last_range, (ByteRange{0, 1}));
    // An edit that does not touch the range starts a new step.
    record_text_edit(history, state("a", 1), state("xa", 1), 0, 0, "x", EditKind::Typing, {1, 2});
    EXPECT_EQ(history.undo_stack.size(), 1u) << "0..0 touches 0..1";
    // "x" at 0 widened the range from 0..1 to 0..2. The edit at 2 touches that new end, while it
    // would have missed the old one.
    record_text_edit(history, state("xa", 1), state("xay", 3), 2, 2, "y", EditKind::Typing, {1, 3});
    EXPECT_EQ(history.undo_stack.size(), 1u);
    // One nanosecond apart, but "X" covers 0..1 and "Y" goes in at 6, so distance alone splits the
    // steps.
    TextUndoHistory apart;
    record_text_edit(apart, state("abcdef", 0), state("Xabcdef", 1), 0, 0, "X", EditKind::Typing,
                     {1, 0});
    record_text_edit(apart, state("Xabcdef", 1), state("XabcdeYf", 7), 6, 6, "Y", EditKind::Typing,
                     {1, 1});
    EXPECT_EQ(apart.undo_stack.size(), 2u);
    EXPECT_TRUE(apart.redo_stack.empty());
}

TEST(TextUndoHistory, KeepsItsNewestStepsAndResetsOnEditsThatDoNotAgree) {
    TextUndoHistory history;
    std::string text;
    for (int i = 0; i < 130; ++i) {
        const std::string next = text + "a";
        // Two seconds apart: every edit is its own step.
        record_text_edit(history, state(text, text.size()), state(next, next.size()), text.size(),
                         text.size(), "a", EditKind::Typing, {i * 2, 0});
        text = next;
    }
    // At 120 the stack is cut to its newest 101 before the push: 102, then it grows to 111.
    EXPECT_EQ(history.undo_stack.size(), 111u);
    // A step stores the state before its edit, so the newest one holds 129 letters, not 130.
    EXPECT_EQ(history.undo_stack.back().text.size(), 129u);

    // The texts disagree with the described edit: the history starts over from `after`.
    record_text_edit(history, state(text, 0), state("zzz", 0), 0, 0, "q", EditKind::Typing,
                     {999, 0});
    EXPECT_TRUE(history.undo_stack.empty());
    // Putting "q" at 0 cannot produce "zzz", so no undo step could be trusted; only the state
    // after the edit is kept.
    EXPECT_EQ(history.last_state, state("zzz", 0));
    // A history whose last state is not the edit's `before` is reset to it first.
    record_text_edit(history, state("other", 5), state("other!", 6), 5, 5, "!", EditKind::Typing,
                     {1000, 0});
    ASSERT_EQ(history.undo_stack.size(), 1u);
    // The step starts from "other", not from the "zzz" the history held, so undo returns to the
    // text this edit really began with.
    EXPECT_EQ(history.undo_stack[0].text, "other");
    // Selections are capped and moved to code-point boundaries; an empty one is not reversed.
    record_text_edit(history, state("other!", 6), {"other!é", {9, 9}, true}, 6, 6, "é",
                     EditKind::Typing, {1000, 1});
    // "other!" is 6 bytes and "é" is 2, so the text ends at 8 and the offset 9 is capped there.
    EXPECT_EQ(history.last_state->selected_range, (ByteRange{8, 8}));
    EXPECT_FALSE(history.last_state->selection_reversed);
}

}  // namespace
}  // namespace qm::widgets
