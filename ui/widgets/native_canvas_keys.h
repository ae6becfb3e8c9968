#pragma once
// What one key-down does in a text canvas beyond its bound actions: the history keys (Ctrl+Z,
// Ctrl+Y), the keys that become canvas events (Ctrl+S and Enter in a single-line canvas submit,
// Escape cancels, Enter at a block boundary of a rich document goes to the owner) and the keys
// the canvas types itself (Enter a line feed, Tab a tab). The rows are tried in order and the
// first that matches decides; a consumed key stops its propagation, a passed key goes on to the
// canvas's owner and the window. A held key (an auto-repeat) and a key pressed while an input
// method composes never act, but a key the canvas owns is still consumed.
//
// Pure: the canvas gathers the facts, applies the decision and owns the effects.

#include <cstdint>
#include <string_view>

namespace qm::widgets {

// The key as the canvas sees it.
struct CanvasKeyPress {
    std::string_view key;  // unshifted key name: "z", "enter", "tab", ...
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;  // the Windows (Super) key
    bool function = false;
    bool repeat = false;
};

// The canvas when the key arrives.
struct CanvasKeyFacts {
    bool has_history = false;
    // The text ends with a block line feed (a rich document canvas).
    bool terminal_newline = false;
    bool single_line = false;
    bool read_only = false;
    // A composition runs or marked text exists.
    bool composing = false;
    // The selection is empty and its caret stands where Enter ends a heading or an empty list
    // item: the owner takes the key.
    bool enter_at_block_boundary = false;
};

// What the canvas does.
enum class CanvasKeyEffect : std::uint8_t {
    None,
    Undo,
    Redo,
    Submit,
    Cancel,
    BlockBoundaryEnter,
    InsertLineBreak,
    InsertTab,
};

struct CanvasKeyDecision {
    bool consumed = false;
    CanvasKeyEffect effect = CanvasKeyEffect::None;

    bool operator==(const CanvasKeyDecision&) const = default;
};

CanvasKeyDecision decide_canvas_key(const CanvasKeyPress& press, const CanvasKeyFacts& facts);

}  // namespace qm::widgets
