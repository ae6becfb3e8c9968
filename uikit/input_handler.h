#pragma once
// The input-method handler: what a focused text element gives the window so that typed text and
// input-method compositions reach it, and so that the input method can ask it about its text.
// Ranges are in UTF-16 code units of the element's text (the unit input methods speak); the
// element converts them to its own UTF-8 byte offsets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/geometry.h"

namespace qm::uikit {

class App;
class Window;

// A half-open range of UTF-16 code units.
struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const Utf16Range&) const = default;
    bool empty() const { return start == end; }
};

// The selection as the input method sees it: its range and whether the caret is at its start.
struct Utf16Selection {
    Utf16Range range;
    bool reversed = false;

    bool operator==(const Utf16Selection&) const = default;
};

// Registered each frame with `Window::handle_input` by the focused element. All operations run
// on the UI thread from the window's event handling; implementations update their owner entity.
class InputHandler {
public:
    virtual ~InputHandler() = default;

    // The text of `range`; `adjusted_range` receives the range actually returned (clamped to the
    // text and to code-point boundaries). nullopt when the element has no text to offer.
    virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                      std::optional<Utf16Range>& adjusted_range,
                                                      Window& window, App& app) = 0;
    // The current selection (a caret is an empty range), also while composing.
    virtual std::optional<Utf16Selection> selected_text_range(Window& window, App& app) = 0;
    // The text being composed, if a composition is open.
    virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
    // Ends the composition keeping the composed text.
    virtual void unmark_text(Window& window, App& app) = 0;
    // Commits text (or inserts a typed character): replaces `range`, else the marked text, else
    // the selection.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                       Window& window, App& app) = 0;
    // Updates the composition: replaces `range` (else the marked text, else the selection) with
    // `new_text`, marks it and selects `new_selected_range` (relative to `new_text`).
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                                std::string_view new_text,
                                                std::optional<Utf16Range> new_selected_range,
                                                Window& window, App& app) = 0;
    // The window rectangle of `range`, given the bounds the element was registered with; the
    // window places the input method's candidate box from it.
    virtual std::optional<Bounds> bounds_for_range(Utf16Range range, Bounds element_bounds,
                                                   Window& window, App& app) = 0;
    // The UTF-16 offset at a window point, if the point lies over the text.
    virtual std::optional<std::size_t> character_index_for_point(Point point, Window& window,
                                                                 App& app) = 0;
};

}  // namespace qm::uikit
