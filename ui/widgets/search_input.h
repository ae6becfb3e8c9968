#pragma once
// The single-line text field of every window (search and filter boxes, names, paths, colour
// values, pairing codes): a view entity on the shared editing core (text_edit.h) that draws one
// line scrolling horizontally to keep the caret in view, shows a placeholder while empty, and
// tells its owner about committed changes, Enter and Escape through SearchInputEvent. It never
// holds a line break: inserted CR and LF become spaces.
//
// Owners make it with `new_search_input` inside `App::make`, may then change its appearance
// fields (after a metric, drop `last_layout` and notify), subscribe to its events, set its text
// with `set_input_text` and place the entity in their tree. Composing text never reaches the
// owner: `Changed` fires once per effective change of the committed text, and text the owner sets
// fires nothing.
//
// An owner that keeps its own undo history switches `reporting.enabled` on and also hears each
// change as a TextFieldEdit (text_field_edit.h); it puts a remembered state back with
// `set_input_state`, which keeps the selection it is given.
//
// Keys: key context "ClipSearchInput" with the clip_search_input:: actions (bindings installed in
// the App's keymap once per App by new_search_input); Enter and Escape without modifiers through
// the field's key-down listener; typed text through the input method (uikit::InputHandler).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_field_edit.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

QM_UIKIT_ACTIONS(clip_search_input, Backspace, Delete, Left, Right, SelectLeft, SelectRight, Home,
                 End, SelectHome, SelectEnd, SelectAll, Copy, Cut, Paste, Submit, Escape)

namespace qm::widgets {

// The key context of the field.
inline constexpr std::string_view kSearchInputKeyContext = "ClipSearchInput";
// The placeholders by UI language.
inline constexpr std::string_view kSearchPlaceholderChinese = "搜索剪贴板";
inline constexpr std::string_view kSearchPlaceholderEnglish = "Search clipboard";

// What the field tells its owner.
struct SearchInputEvent {
    enum class Kind : std::uint8_t {
        Changed,  // the committed text changed; `text` is the new text
        Submit,   // Enter (no modifiers, not held, not composing) or clip_search_input::Submit
        Escape,   // Escape likewise, or clip_search_input::Escape
    };
    Kind kind = Kind::Changed;
    std::string text;

    bool operator==(const SearchInputEvent&) const = default;
};

// The counters of the state report; they only grow.
struct SearchInputCounters {
    std::uint64_t composition_updates = 0;
    std::uint64_t composition_commits = 0;
    std::uint64_t composition_cancels = 0;
    std::uint64_t changed_events = 0;
    std::uint64_t submit_events = 0;
    std::uint64_t escape_events = 0;
    std::uint64_t candidate_bounds_requests = 0;
    std::uint64_t held_enter_keys_suppressed = 0;
    std::uint64_t held_escape_keys_suppressed = 0;

    bool operator==(const SearchInputCounters&) const = default;
};

// The field's record (a view: make it an entity).
struct SearchInput {
    // Text, selection, composition and the read-only switch.
    TextEditState edit;
    // The edit report for an owner's undo history (off unless the owner enables it).
    TextEditReporting reporting;
    // Shown in `placeholder_color` while the text is empty.
    std::string placeholder;
    // The placeholder in Chinese and in English, for a field that stays open across a switch of
    // the UI language: when set, each drawing shows the one of the language in effect.
    std::optional<std::array<std::string, 2>> placeholder_by_language;
    // The line shaped by the last layout pass; dropped by every edit.
    std::optional<uikit::ShapedLine> last_layout;
    // The font (and size) of the last layout pass.
    std::optional<uikit::Font> last_font;
    // The text last announced by Changed or set by set_input_text.
    std::string committed_text;
    uikit::FocusHandle focus_handle;
    uikit::Rgba background_color = uikit::rgb(0x20242B);
    uikit::Rgba text_color = uikit::rgb(0xE5E7EB);
    uikit::Rgba placeholder_color = uikit::rgb(0x9098A5);
    // Kept for owners; the field never draws it.
    uikit::Rgba border_color = uikit::rgb(0x454B55);
    uikit::Rgba selection_color = uikit::rgba(0x4086D970);
    uikit::Rgba caret_color = uikit::rgb(0x75ADFF);
    SearchInputCounters counters;
    // Bounds of the text element at the last paint.
    std::optional<uikit::Bounds> last_bounds;
    // The last rectangle handed to the input method.
    std::optional<uikit::Bounds> candidate_bounds;
    float height = 28;
    // Text size; the line height is font_size + 4.
    float font_size = 13;
    float padding_x = 8;
    // Horizontal scroll of the line (px).
    float scroll_x = 0;
    // A left-button drag selection is in progress.
    bool is_selecting = false;
    // A double click empties an editable field (else it selects all).
    bool clear_on_double_click = true;
    // The selection is drawn without the focus too (select_all_input_text: the window takes its
    // keys without the focus, and the next key replaces what is shown selected).
    bool selection_shown_unfocused = false;

    explicit SearchInput(uikit::App& app);

    const std::string& text() const { return edit.text; }
    bool composing() const { return edit.composing(); }

    // The element tree (the row and its text element).
    uikit::AnyElement render(uikit::Window& window, uikit::Context<SearchInput>& cx);

    // ----- The input-method contract (TextInputBridge)
    const TextEditState& edit_state() const { return edit; }
    void ime_replace(std::optional<Utf16Range> range, std::string_view text, uikit::Window& window,
                     uikit::Context<SearchInput>& cx);
    void ime_replace_and_mark(std::optional<Utf16Range> range, std::string_view text,
                              std::optional<Utf16Range> selected, uikit::Window& window,
                              uikit::Context<SearchInput>& cx);
    void ime_commit_marked(uikit::Window& window, uikit::Context<SearchInput>& cx);
    // The candidate-window rectangle of a range, clamped to the element, at least 1 px wide.
    std::optional<uikit::Bounds> ime_bounds_for_range(Utf16Range range,
                                                      uikit::Bounds element_bounds,
                                                      uikit::Window& window,
                                                      uikit::Context<SearchInput>& cx);
    // The UTF-16 offset at a window point; none before the first paint.
    std::optional<std::size_t> ime_index_at_point(uikit::Point point, uikit::Window& window,
                                                  uikit::Context<SearchInput>& cx);
};

// A new field with the defaults, the placeholder of the process's UI language and a new focus
// handle; installs the fourteen key bindings in the App's keymap (once per App) and registers
// the sixteen actions by name.
SearchInput new_search_input(uikit::App& app);

// Replaces the whole text (flattened, malformed UTF-8 repaired), ends any composition, puts the
// caret at the end and records it as committed. Emits nothing; works on a read-only field.
void set_input_text(SearchInput& input, std::string_view text, uikit::Context<SearchInput>& cx);

// Puts a remembered state back: the text (flattened, malformed UTF-8 repaired), the selection
// `selection` (capped, on code-point boundaries, ordered; `reversed` puts the caret at its
// start) and no composition. Emits nothing, records the text as committed; works on a
// read-only field.
void set_input_state(SearchInput& input, std::string_view text, ByteRange selection, bool reversed,
                     uikit::Context<SearchInput>& cx);

// The owner's search text once a key routed to a window without the focus typed `typed` (empty:
// Backspace): the selection of the field (none: no field) is what the key replaces while the
// field shows `text` (Ctrl+A selected all of it); otherwise the key acts at the end, where the
// caret stays while the window takes keys without the focus.
std::string routed_search_edit(const SearchInput* input, std::string_view text,
                               std::string_view typed);

// Selects the whole text (Ctrl+A of a window whose field takes its keys without the focus) and
// draws the selection also while the field has no focus; nothing while composing.
void select_all_input_text(SearchInput& input, uikit::Context<SearchInput>& cx);

// Switches the read-only state (edits, compositions and pastes are refused while it is on;
// selecting and copying still work) and repaints.
void set_input_read_only(SearchInput& input, bool read_only, uikit::Context<SearchInput>& cx);

// The field's diagnostic state report (keys in their fixed order).
Json search_input_state_report(const SearchInput& input);

// The byte index nearest to x on a shaped line (x relative to the line's left edge): the rule the
// pointer and the input method share.
std::size_t search_input_index_for_x(const uikit::ShapedLine& line, float x);

}  // namespace qm::widgets
