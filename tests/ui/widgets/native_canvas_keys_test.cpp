// The key table of the text canvases: which keys a canvas takes, which it leaves to its owner
// and the window, and what each does by mode.

#include "ui/widgets/native_canvas_keys.h"

#include <gtest/gtest.h>

namespace qm::widgets {
namespace {

using E = CanvasKeyEffect;

// A multi-line canvas with a history: the content canvas.
constexpr CanvasKeyFacts kContent{true, false, false, false, false, false};
// A single-line canvas with a history: the title input.
constexpr CanvasKeyFacts kTitle{true, false, true, false, false, false};

// Like the helpers below, it takes its argument by value, changes the copy and returns it. The
// shared kContent and kTitle stay as they are, and calls can be nested, as in
// read_only(rich(kContent, true)).
CanvasKeyFacts read_only(CanvasKeyFacts f) {
    f.read_only = true;
    return f;
}
// A key the canvas would act on is swallowed while an input method composes, so Enter neither
// breaks the line nor submits under the marked text.
CanvasKeyFacts composing(CanvasKeyFacts f) {
    f.composing = true;
    return f;
}
// Without a history ctrl-z is not consumed at all. That differs from a read-only canvas, which
// consumes it and does nothing.
CanvasKeyFacts without_history(CanvasKeyFacts f) {
    f.has_history = false;
    return f;
}
// Sets three facts together. Dropping the history is what sends ctrl-z and ctrl-shift-z to the
// owner. The flag picks between two results for Enter: BlockBoundaryEnter when true,
// InsertLineBreak when false.
CanvasKeyFacts rich(CanvasKeyFacts f, bool at_block_boundary) {
    f.terminal_newline = true;
    f.has_history = false;
    f.enter_at_block_boundary = at_block_boundary;
    return f;
}

// Only the name is given; a modifier or repeat flag counts as set only where one of the helpers
// below sets it.
CanvasKeyPress key(std::string_view name) {
    return {name};
}
CanvasKeyPress ctrl(std::string_view name) {
    CanvasKeyPress p{name};
    p.control = true;
    return p;
}
// Marks the auto-repeat of a key kept down. In the table a repeat of a handled key is still
// consumed but has no effect, so a long press of ctrl-s submits once and does not reach the field
// as typing.
CanvasKeyPress held(CanvasKeyPress p) {
    p.repeat = true;
    return p;
}
// Shift matters key by key: it turns ctrl-z into redo, sends ctrl-y, Enter and Escape onward, and
// makes no difference to ctrl-s.
CanvasKeyPress with_shift(CanvasKeyPress p) {
    p.shift = true;
    return p;
}
CanvasKeyPress with_alt(CanvasKeyPress p) {
    p.alt = true;
    return p;
}
CanvasKeyPress with_platform(CanvasKeyPress p) {
    p.platform = true;
    return p;
}

// The two results are independent. Consumed with effect None means the key is swallowed, so nobody
// else acts on it; not consumed means it goes on to the field, owner or window, and such rows have
// effect None.
struct CanvasKeyCase {
    const char* name;
    CanvasKeyPress press;
    CanvasKeyFacts facts;
    bool consumed;
    CanvasKeyEffect effect;
};

// Several rows fix which rule wins when two apply. Read-only beats the block boundary, so Enter
// there does nothing. A repeat or a composition beats the rich canvas's handing on of Tab, so a
// held Tab is consumed though a single press is not. Read-only stops the keys that change text,
// but ctrl-s and Escape still work; Enter in a read-only title is swallowed and does not submit.
TEST(NativeCanvasKeys, TheTableRowByRow) {
    const CanvasKeyCase cases[] = {
        // history keys
        {"ctrl-z undoes", ctrl("z"), kContent, true, E::Undo},
        {"ctrl-y redoes", ctrl("y"), kTitle, true, E::Redo},
        {"held ctrl-z is consumed without effect", held(ctrl("z")), kContent, true, E::None},
        {"ctrl-z while composing is consumed without effect", ctrl("z"), composing(kContent), true,
         E::None},
        {"ctrl-z on a read-only canvas does nothing", ctrl("z"), read_only(kContent), true,
         E::None},
        {"ctrl-shift-z redoes", with_shift(ctrl("z")), kContent, true, E::Redo},
        {"ctrl-shift-z redoes in the title too", with_shift(ctrl("z")), kTitle, true, E::Redo},
        {"held ctrl-shift-z is consumed without effect", held(with_shift(ctrl("z"))), kContent,
         true, E::None},
        {"ctrl-shift-z on a read-only canvas does nothing", with_shift(ctrl("z")),
         read_only(kContent), true, E::None},
        {"ctrl-shift-z in a rich canvas goes to its owner", with_shift(ctrl("z")),
         rich(kContent, false), false, E::None},
        {"ctrl-shift-y goes on", with_shift(ctrl("y")), kContent, false, E::None},
        {"ctrl-alt-shift-z goes on", with_alt(with_shift(ctrl("z"))), kContent, false, E::None},
        {"ctrl-alt-z goes on", with_alt(ctrl("z")), kContent, false, E::None},
        {"ctrl-z without a history goes on", ctrl("z"), without_history(kContent), false, E::None},
        // other ctrl keys
        {"ctrl-s submits", ctrl("s"), kContent, true, E::Submit},
        {"ctrl-s submits on a read-only canvas", ctrl("s"), read_only(kContent), true, E::Submit},
        {"ctrl-shift-s submits too", with_shift(ctrl("s")), kTitle, true, E::Submit},
        {"held ctrl-s is consumed without effect", held(ctrl("s")), kTitle, true, E::None},
        {"ctrl-s while composing is consumed without effect", ctrl("s"), composing(kTitle), true,
         E::None},
        {"ctrl-a goes on to the field", ctrl("a"), kContent, false, E::None},
        {"ctrl-v goes on to the field", ctrl("v"), kTitle, false, E::None},
        {"ctrl-enter goes on", ctrl("enter"), kContent, false, E::None},
        // enter
        {"enter in a multi-line canvas breaks the line", key("enter"), kContent, true,
         E::InsertLineBreak},
        {"enter in a single-line canvas submits", key("enter"), kTitle, true, E::Submit},
        {"enter in a read-only canvas does nothing", key("enter"), read_only(kTitle), true,
         E::None},
        {"held enter does nothing", held(key("enter")), kContent, true, E::None},
        {"enter while composing does nothing", key("enter"), composing(kContent), true, E::None},
        {"shift-enter goes on", with_shift(key("enter")), kContent, false, E::None},
        {"enter at a block boundary of a rich canvas goes to its owner", key("enter"),
         rich(kContent, true), true, E::BlockBoundaryEnter},
        {"enter at a block boundary of a read-only rich canvas does nothing", key("enter"),
         read_only(rich(kContent, true)), true, E::None},
        {"held enter at a block boundary does nothing", held(key("enter")), rich(kContent, true),
         true, E::None},
        {"enter elsewhere in a rich canvas breaks the line", key("enter"), rich(kContent, false),
         true, E::InsertLineBreak},
        // escape
        {"escape cancels", key("escape"), kContent, true, E::Cancel},
        {"escape cancels on a read-only canvas", key("escape"), read_only(kContent), true,
         E::Cancel},
        {"held escape does nothing", held(key("escape")), kTitle, true, E::None},
        {"escape while composing does nothing", key("escape"), composing(kTitle), true, E::None},
        {"shift-escape goes on", with_shift(key("escape")), kTitle, false, E::None},
        // tab
        {"tab in a multi-line canvas types a tab", key("tab"), kContent, true, E::InsertTab},
        {"tab in a single-line canvas goes on", key("tab"), kTitle, false, E::None},
        {"tab in a read-only canvas does nothing", key("tab"), read_only(kContent), true, E::None},
        {"shift-tab goes on", with_shift(key("tab")), kContent, false, E::None},
        {"tab in a rich canvas goes to its owner", key("tab"), rich(kContent, false), false,
         E::None},
        {"shift-tab in a rich canvas goes to its owner", with_shift(key("tab")),
         rich(kContent, false), false, E::None},
        {"held tab in a rich canvas is consumed", held(key("tab")), rich(kContent, false), true,
         E::None},
        {"super-tab in a rich canvas goes on", with_platform(key("tab")), rich(kContent, false),
         false, E::None},
        {"tab in a composing rich canvas is consumed", key("tab"), composing(rich(kContent, false)),
         true, E::None},
        {"ctrl-tab in a rich canvas goes on", ctrl("tab"), rich(kContent, false), false, E::None},
        {"ctrl-z in a rich canvas goes to its owner", ctrl("z"), rich(kContent, false), false,
         E::None},
        {"ctrl-s in a rich canvas submits", ctrl("s"), rich(kContent, false), true, E::Submit},
        {"escape in a rich canvas cancels", key("escape"), rich(kContent, false), true, E::Cancel},
        // the rest
        {"a letter goes on", key("a"), kContent, false, E::None},
        {"page down goes on", key("pagedown"), kContent, false, E::None},
    };
    for (const CanvasKeyCase& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same two checks.
        SCOPED_TRACE(c.name);
        // The decision depends on nothing but these two values, so the table needs no canvas,
        // window or event loop.
        const CanvasKeyDecision got = decide_canvas_key(c.press, c.facts);
        // EXPECT lets the loop go on, so one run reports each wrong row, and both fields of a row
        // when both are wrong.
        EXPECT_EQ(got.consumed, c.consumed);
        EXPECT_EQ(got.effect, c.effect);
    }
}

}  // namespace
}  // namespace qm::widgets
