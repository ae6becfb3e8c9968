// The last-paint record: frame ids, controls of the current frame only, completion of the frame
// that is still recorded.

#include "ui/editor/editor_paint_record.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Takes position and size as four flat numbers, in that order.
uikit::Bounds paint_rect(float x, float y, float w, float h) {
    return uikit::Bounds{{x, y}, {w, h}};
}

// Ids start at 1 in a fresh EditorPaintShared. Frame 1 is given a control and completed first, so
// the checks on frame 2 show that neither its controls nor its completed flag carry over.
TEST(EditorPaintRecord, BeginTakesTheNextFrameAndEmptiesControls) {
    EditorPaintShared paint;
    EXPECT_EQ(begin_paint_record(paint, EditorPaintFrame{.load_generation = 3,
                                                         .document_kind = "TextClipItem",
                                                         .visible_tab = "body"}),
              1u);
    record_control_bounds(paint, "editor-save", paint_rect(1, 2, 3, 4), false);
    complete_paint_record(paint, 1);
    EXPECT_EQ(begin_paint_record(paint, EditorPaintFrame{.load_generation = 4}), 2u);
    // A copy is checked, not the shared record itself.
    const EditorPaintRecord record = copy_paint_record(paint);
    EXPECT_EQ(record.frame_id, 2u);
    EXPECT_EQ(record.load_generation, 4u);
    EXPECT_FALSE(record.paint_completed);
    EXPECT_TRUE(record.controls.empty());
}

// The second begin takes over the record, so completing id 1 no longer matches the frame it holds;
// only id 2 sets the flag.
TEST(EditorPaintRecord, LateCompletionOfAnOlderFrameChangesNothing) {
    EditorPaintShared paint;
    const std::uint64_t first = begin_paint_record(paint, {});
    const std::uint64_t second = begin_paint_record(paint, {});
    complete_paint_record(paint, first);
    EXPECT_FALSE(copy_paint_record(paint).paint_completed);
    complete_paint_record(paint, second);
    EXPECT_TRUE(copy_paint_record(paint).paint_completed);
}

TEST(EditorPaintRecord, ControlsReplaceByIdAndStayInIdOrder) {
    EditorPaintShared paint;
    begin_paint_record(paint, {});
    record_control_bounds(paint, "editor-save", paint_rect(0, 0, 1, 1), true);
    record_control_bounds(paint, "editor-close", paint_rect(0, 0, 2, 2), true);
    // The same id again: the new bounds and the false flag replace the first entry, and the size
    // stays at 2.
    record_control_bounds(paint, "editor-save", paint_rect(5, 5, 1, 1), false);
    const EditorPaintRecord record = copy_paint_record(paint);
    ASSERT_EQ(record.controls.size(), 2u);
    // "editor-close" was recorded second but sorts before "editor-save".
    EXPECT_EQ(record.controls.begin()->first, "editor-close");
    EXPECT_EQ(record.controls.at("editor-save"),
              (EditorPaintedControl{paint_rect(5, 5, 1, 1), false}));
}

TEST(EditorPaintRecord, ControlOfAnOlderFrameLeavesNoEntry) {
    EditorPaintShared paint;
    begin_paint_record(paint, {});
    // Another frame has started counting while this record still holds the first one.
    paint.frame_counter.fetch_add(1);
    // The record still belongs to frame 1 while the counter has moved past it, so the control is
    // dropped instead of being stored under the wrong frame.
    record_control_bounds(paint, "editor-save", paint_rect(0, 0, 1, 1), true);
    EXPECT_TRUE(copy_paint_record(paint).controls.empty());
}

}  // namespace
}  // namespace qm
