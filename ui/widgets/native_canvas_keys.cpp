#include "ui/widgets/native_canvas_keys.h"

#include "core/util/utf.h"

namespace qm::widgets {

namespace {

bool any_modifier(const CanvasKeyPress& p) {
    return p.control || p.alt || p.shift || p.platform || p.function;
}

// A key name of one character (a letter, a digit, a sign), as opposed to "enter" or "f5".
bool is_one_character_key(std::string_view key) {
    if (key.empty())
        return false;
    return decode_utf8_at(key, 0).length == key.size();
}

constexpr CanvasKeyDecision kPassed{false, CanvasKeyEffect::None};
constexpr CanvasKeyDecision kSwallowed{true, CanvasKeyEffect::None};

}  // namespace

CanvasKeyDecision decide_canvas_key(const CanvasKeyPress& press, const CanvasKeyFacts& facts) {
    const std::string_view key = press.key;
    const bool blocked = press.repeat || facts.composing;

    // A rich document canvas leaves Tab (and Shift+Tab) to its owner.
    if (key == "tab" && !press.control && !press.alt && !press.platform && facts.terminal_newline &&
        !facts.has_history)
        return blocked ? kSwallowed : kPassed;

    // Ctrl+Z undoes; Ctrl+Y and, as elsewhere on this desktop, Ctrl+Shift+Z redo.
    const bool shift_z = key == "z" && press.shift;
    if ((key == "z" || key == "y") && press.control && !press.alt && !press.platform &&
        (!press.shift || shift_z) && facts.has_history) {
        if (blocked || facts.read_only)
            return kSwallowed;
        return {true, key == "z" && !shift_z ? CanvasKeyEffect::Undo : CanvasKeyEffect::Redo};
    }

    if (press.control && is_one_character_key(key)) {
        if (key != "s")
            return kPassed;
        // Read-only canvases submit too.
        return blocked ? kSwallowed : CanvasKeyDecision{true, CanvasKeyEffect::Submit};
    }

    if (key == "enter" && !any_modifier(press)) {
        if (blocked || facts.read_only)
            return kSwallowed;
        if (facts.single_line)
            return {true, CanvasKeyEffect::Submit};
        if (facts.terminal_newline && facts.enter_at_block_boundary)
            return {true, CanvasKeyEffect::BlockBoundaryEnter};
        return {true, CanvasKeyEffect::InsertLineBreak};
    }

    if (key == "escape" && !any_modifier(press))
        return blocked ? kSwallowed : CanvasKeyDecision{true, CanvasKeyEffect::Cancel};

    if (key == "tab" && !any_modifier(press) && !facts.single_line) {
        if (blocked || facts.read_only)
            return kSwallowed;
        return {true, CanvasKeyEffect::InsertTab};
    }

    return kPassed;
}

}  // namespace qm::widgets
