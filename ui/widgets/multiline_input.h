#pragma once
// The multi-line plain-text field of every window (notes, favorite contents, filter lists,
// text-action templates): a view entity on the shared editing core (text_edit.h) that wraps its
// text at the field's width and scrolls it vertically inside a field of fixed height. Line
// breaks are kept exactly as typed or pasted (Enter inserts one LF, Tab one tab); Ctrl+S and
// Escape are reported to the owner; committed changes are reported with the whole new text.
// No placeholder, no scrollbar (the wheel scrolls the text).
//
// An owner that keeps its own undo history switches `reporting.enabled` on and also hears each
// change as a TextFieldEdit (text_field_edit.h); it puts a remembered state back with
// `set_multiline_state`, which keeps the selection it is given.
//
// Owners make it with `new_multiline_input` inside `App::make`, may overwrite the appearance
// fields right after, subscribe to MultilineInputEvent, set the text with `set_multiline_text`
// and place the entity in their tree. Composing text never reaches the owner: `Changed` fires
// once per effective change of the committed text, and text the owner sets fires nothing.
//
// Keys: key context "ClipMultilineInput" with the twenty clip_multiline:: actions; Enter, Tab,
// Escape, Ctrl+S and Page Up/Down through the field's key-down listener; typed text through the
// input method (TextInputBridge).
//
// Layout: multiline_layout.h. The field keeps one MultilineLayout between frames and brings it
// up to date with each frame's text (only the changed lines are reshaped); `has_layout()`
// says whether it matches the current text, composition, width and font (every change drops
// that, and the next frame's prepaint restores it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/widgets/multiline_layout.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_field_edit.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"
#include "uikit/style.h"
#include "uikit/window.h"

QM_UIKIT_ACTIONS(clip_multiline, Backspace, Delete, Left, Right, SelectLeft, SelectRight, Up, Down,
                 SelectUp, SelectDown, Home, End, SelectHome, SelectEnd, DocumentHome, DocumentEnd,
                 SelectAll, Copy, Cut, Paste)

namespace qm::widgets {

// The key context of the field.
inline constexpr std::string_view kMultilineInputKeyContext = "ClipMultilineInput";
// The element id of the field's root box (its children: "selection" rows and the "caret").
inline constexpr std::string_view kMultilineInputElementId = "multiline-input";
// Top and bottom padding of a new field (px).
inline constexpr float kMultilinePaddingY = 6;

// What the field tells its owner.
struct MultilineInputEvent {
    enum class Kind : std::uint8_t {
        Changed,  // the committed text changed; `text` is the whole new text
        Submit,   // Ctrl+S (not held, not composing, not read-only)
        Escape,   // Escape without modifiers (not held, not composing, not read-only)
    };
    Kind kind = Kind::Changed;
    std::string text;

    bool operator==(const MultilineInputEvent&) const = default;
};

// The field's record (a view: make it an entity).
struct MultilineInput {
    // Text, selection (`edit.selected_range`), composition and the read-only switch.
    TextEditState edit;
    // The edit report for an owner's undo history (off unless the owner enables it).
    TextEditReporting reporting;
    // The font of the last layout pass.
    std::optional<uikit::Font> last_font;
    // The text last announced by Changed or set by the owner.
    std::string committed_text;
    // The lines of the last layout pass; current only while `layout_current` is set.
    MultilineLayout layout;
    bool layout_current = false;
    uikit::FocusHandle focus_handle;
    uikit::Rgba background_color = uikit::rgb(0x20242B);
    uikit::Rgba text_color = uikit::rgb(0xE5E7EB);
    uikit::Rgba selection_color = uikit::rgba(0x4086D970);
    uikit::Rgba caret_color = uikit::rgb(0x75ADFF);
    // The text area (the field minus its padding) at the last paint.
    std::optional<uikit::Bounds> last_bounds;
    // Height of the whole field, padding included (px); the field never grows. With
    // `fill_height` the field fills its parent's height instead, `height` being its least.
    float height = 220;
    bool fill_height = false;
    // Text size; the line height is font_size + 6.
    float font_size = 13;
    // Left and right padding, top and bottom padding.
    float padding_x = 8;
    float padding_y = kMultilinePaddingY;
    // Vertical scroll of the text area (px); 0 shows the first row at the top.
    float scroll_y = 0;
    // At the next layout pass, scroll so that the caret's row is visible.
    bool scroll_to_caret = true;
    // A left-button drag selection is in progress.
    bool is_selecting = false;

    explicit MultilineInput(uikit::App& app);

    const std::string& text() const { return edit.text; }
    bool composing() const { return edit.composing(); }
    bool read_only() const { return edit.read_only; }
    float line_height() const { return font_size + 6; }
    std::size_t caret() const { return edit.caret(); }
    // The laid-out lines when they match the current text (none after a change until the next
    // frame's layout pass).
    const MultilineLayout* last_layout() const { return layout_current ? &layout : nullptr; }

    uikit::AnyElement render(uikit::Window& window, uikit::Context<MultilineInput>& cx);

    // ----- Actions (clip_multiline::)
    void left(const clip_multiline::Left&, uikit::Window&, uikit::Context<MultilineInput>&);
    void right(const clip_multiline::Right&, uikit::Window&, uikit::Context<MultilineInput>&);
    void select_left(const clip_multiline::SelectLeft&, uikit::Window&,
                     uikit::Context<MultilineInput>&);
    void select_right(const clip_multiline::SelectRight&, uikit::Window&,
                      uikit::Context<MultilineInput>&);
    void up(const clip_multiline::Up&, uikit::Window&, uikit::Context<MultilineInput>&);
    void down(const clip_multiline::Down&, uikit::Window&, uikit::Context<MultilineInput>&);
    void select_up(const clip_multiline::SelectUp&, uikit::Window&,
                   uikit::Context<MultilineInput>&);
    void select_down(const clip_multiline::SelectDown&, uikit::Window&,
                     uikit::Context<MultilineInput>&);
    void home(const clip_multiline::Home&, uikit::Window&, uikit::Context<MultilineInput>&);
    void end(const clip_multiline::End&, uikit::Window&, uikit::Context<MultilineInput>&);
    void select_home(const clip_multiline::SelectHome&, uikit::Window&,
                     uikit::Context<MultilineInput>&);
    void select_end(const clip_multiline::SelectEnd&, uikit::Window&,
                    uikit::Context<MultilineInput>&);
    void document_home(const clip_multiline::DocumentHome&, uikit::Window&,
                       uikit::Context<MultilineInput>&);
    void document_end(const clip_multiline::DocumentEnd&, uikit::Window&,
                      uikit::Context<MultilineInput>&);
    void select_all(const clip_multiline::SelectAll&, uikit::Window&,
                    uikit::Context<MultilineInput>&);
    void backspace(const clip_multiline::Backspace&, uikit::Window&,
                   uikit::Context<MultilineInput>&);
    void delete_forward(const clip_multiline::Delete&, uikit::Window&,
                        uikit::Context<MultilineInput>&);
    void copy(const clip_multiline::Copy&, uikit::Window&, uikit::Context<MultilineInput>&);
    void cut(const clip_multiline::Cut&, uikit::Window&, uikit::Context<MultilineInput>&);
    void paste(const clip_multiline::Paste&, uikit::Window&, uikit::Context<MultilineInput>&);

    // ----- Keys and mouse
    void on_key_down(const uikit::KeyDownEvent& event, uikit::Window& window,
                     uikit::Context<MultilineInput>& cx);
    void on_mouse_down(const uikit::MouseDownEvent& event, uikit::Window& window,
                       uikit::Context<MultilineInput>& cx);
    void on_mouse_move(const uikit::MouseMoveEvent& event, uikit::Window& window,
                       uikit::Context<MultilineInput>& cx);
    void on_mouse_up(const uikit::MouseUpEvent& event, uikit::Window& window,
                     uikit::Context<MultilineInput>& cx);
    void on_scroll_wheel(const uikit::ScrollWheelEvent& event, uikit::Window& window,
                         uikit::Context<MultilineInput>& cx);

    // ----- The input-method contract (TextInputBridge)
    const TextEditState& edit_state() const { return edit; }
    void ime_replace(std::optional<Utf16Range> range, std::string_view text, uikit::Window& window,
                     uikit::Context<MultilineInput>& cx);
    void ime_replace_and_mark(std::optional<Utf16Range> range, std::string_view text,
                              std::optional<Utf16Range> selected, uikit::Window& window,
                              uikit::Context<MultilineInput>& cx);
    void ime_commit_marked(uikit::Window& window, uikit::Context<MultilineInput>& cx);
    // The candidate-window rectangle of a range, clamped to the element.
    std::optional<uikit::Bounds> ime_bounds_for_range(Utf16Range range,
                                                      uikit::Bounds element_bounds,
                                                      uikit::Window& window,
                                                      uikit::Context<MultilineInput>& cx);
    // The UTF-16 offset at a window point; none before the first paint.
    std::optional<std::size_t> ime_index_at_point(uikit::Point point, uikit::Window& window,
                                                  uikit::Context<MultilineInput>& cx);
};

// A new field with the defaults and a new focus handle; installs the twenty key bindings in
// context "ClipMultilineInput" in the App's keymap (once per App) and registers the actions by
// name.
MultilineInput new_multiline_input(uikit::App& app);

// Replaces the whole text (unchanged but for malformed UTF-8, which becomes U+FFFD), ends any
// composition, puts the caret at the start, scrolls to the top and records the text as
// committed. Emits nothing; works on a read-only field.
void set_multiline_text(MultilineInput& input, std::string_view text,
                        uikit::Context<MultilineInput>& cx);
// Puts a remembered state back: the whole text (malformed UTF-8 repaired), the selection
// `selection` (capped, on code-point boundaries, ordered; `reversed` puts the caret at its
// start) and no composition; the caret's row is scrolled into view. Emits nothing, records
// the text as committed; works on a read-only field.
void set_multiline_state(MultilineInput& input, std::string_view text, ByteRange selection,
                         bool reversed, uikit::Context<MultilineInput>& cx);
// set_multiline_text with the empty text.
void clear_multiline_text(MultilineInput& input, uikit::Context<MultilineInput>& cx);
// Switches the read-only state and repaints.
void set_multiline_read_only(MultilineInput& input, bool read_only,
                             uikit::Context<MultilineInput>& cx);

// ----- Geometry (the layout of the last pass; used by the field's keys, mouse and input method)

// The caret position of byte `offset`: x from the text area's left edge, y the top of its row
// from the top of the content; (0, 0) without lines.
uikit::Point caret_position(const MultilineLayout& layout, std::size_t offset);
// The byte offset under a window point; 0 before the first layout pass and paint.
std::size_t offset_for_point(const MultilineInput& input, uikit::Point point);
// Scrolls (when asked to follow the caret) so that the caret's row is inside a viewport `h` px
// high, and keeps `scroll_y` within the content.
void keep_caret_in_view(MultilineInput& input, const MultilineLayout& layout, float h);

}  // namespace qm::widgets
