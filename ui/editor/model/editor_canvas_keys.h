#pragma once
// What one key-down does in an editor text canvas: the history keys (Ctrl+Z, Ctrl+Y), the keys
// that become canvas events (Ctrl+S and Enter in a single-line canvas submit, Escape cancels,
// Enter at a list item of a rich canvas is a list key) and the keys the canvas types itself
// (Enter a line break, Tab a tab). The rows are tried in order and the first that matches
// decides; a consumed key goes no further, a passed key goes on to the input beneath and the
// window. A held key (an auto-repeat) and a key pressed while an input method composes never
// act, but a key the canvas owns is still consumed.
//
// Pure: the canvas gathers the facts, applies the decision and owns the effects.

#include <cstdint>
#include <string_view>

namespace qm {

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
    bool rich = false;
    bool single_line = false;
    bool read_only = false;
    bool composing = false;
    // The selection is empty and its caret stands where a list item takes Enter as a list key.
    bool caret_at_list_key_block = false;
};

// What the canvas does.
enum class CanvasKeyEffect : std::uint8_t {
    None,
    Undo,
    Redo,
    Submit,
    Cancel,
    ListKeyEnter,
    InsertLineBreak,
    InsertTab,
};

struct CanvasKeyDecision {
    bool consumed = false;
    CanvasKeyEffect effect = CanvasKeyEffect::None;

    bool operator==(const CanvasKeyDecision&) const = default;
};

CanvasKeyDecision decide_canvas_key(const CanvasKeyPress& press, const CanvasKeyFacts& facts);

}  // namespace qm
