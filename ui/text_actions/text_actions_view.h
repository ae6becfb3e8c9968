#pragma once
// What the text-actions page draws, as plain data derived from the page model on every render:
// the group filter chips, the actions a filter shows, the lines of an action card and of the
// delete confirmation, and the states of the editor form's toggles and option chips. The
// page's render functions (text_actions_view.cpp, text_action_form.cpp) build their elements
// from these; nothing here keeps state.
//
// An action entry is the view form of a stored text action (a JSON object); a key that is
// missing or holds another JSON kind reads as the empty text, or as false for a flag.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/preview/theme_tokens.h"
#include "ui/text_actions/text_actions_page.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/scroll_handle.h"
#include "uikit/window.h"

namespace qm {

// The special filter keys.
inline constexpr std::string_view kTextActionFilterAll = "all";
inline constexpr std::string_view kTextActionFilterUngrouped = "ungrouped";

// One chip of the group filter row.
struct TextActionFilterEntry {
    std::string key;
    std::string label;

    bool operator==(const TextActionFilterEntry&) const = default;
};

// The text at `key` of an entry, or empty.
std::string text_action_entry_text(const Json& entry, std::string_view key);

// "All", "Ungrouped", then every distinct non-empty trimmed group name of `actions`, sorted
// byte-wise (key and label both the name).
std::vector<TextActionFilterEntry> text_action_filter_entries(const std::vector<Json>& actions);

// The positions in `actions` of the entries `filter` shows: every one for "all", those whose
// trimmed group is empty for "ungrouped", else those whose trimmed group equals the filter.
std::vector<std::size_t> visible_text_actions(const std::vector<Json>& actions,
                                              std::string_view filter);

// A vocabulary entry's label as shown: `label` (the one made in the UI language from the
// entry's id) unless empty, else the entry's own "label".
std::string text_action_shown_label(const Json& entry, std::string_view label);

// The three text lines of an action card, the type label and the summary made in the UI
// language from the entry's "type" and "data" (the entry's "typeLabel" and "summary" for a type
// the program does not know).
struct TextActionCardLines {
    std::string title;   // the title, else the type label
    std::string detail;  // the description, else the summary
    std::string meta;    // type label · group (or "Ungrouped") [· Simulated input]

    bool operator==(const TextActionCardLines&) const = default;
};
TextActionCardLines text_action_card_lines(const Json& entry);

// "确认删除「title」？此操作不可恢复。" / "Delete “title”? This cannot be undone." by the UI
// language.
std::string text_action_delete_confirmation(const Json& target);

// True when `value` at `key` is the JSON boolean true.
bool text_action_flag(const Json& value, std::string_view key);

// The regex options of a data object: `Options` when a non-negative integer, else 0.
std::uint64_t text_action_regex_options(const Json& data);

// The option bit a regex option id stands for (IgnoreCase 1, Multiline 2, Singleline 16,
// RightToLeft 64), 0 for any other id.
std::uint64_t text_action_regex_option_bit(std::string_view id);

// The options value after a click on the chip of `bit` when the value was `options`: the bit
// cleared when it was set, else set; unchanged for bit 0.
std::uint64_t toggle_text_action_regex_option(std::uint64_t options, std::uint64_t bit);

// Whether the form shows the simulated-input block for `type`: not when the first catalogue
// type whose id is `type` says needInput false; otherwise yes.
bool text_action_shows_simulate(const std::vector<Json>& types, std::string_view type);

// "☑ label" or "☐ label".
std::string text_action_check_label(bool checked, std::string_view label);

// ----- Elements

// The element ids of the two scroll areas.
inline constexpr std::string_view kTextActionListId = "text-action-list";
inline constexpr std::string_view kTextActionEditorBodyId = "text-action-editor-body";

// The page: the editor form while a draft exists, else the list view (header with
// `add-action`, description, notice, delete confirmation, group chips, the scrolling cards).
uikit::AnyElement render_text_actions_page(TextActionsPage& page, uikit::Window& window,
                                           TextActionsPageContext& cx);

// One action card with its `edit:<id>` and `delete:<id>` buttons.
uikit::AnyElement render_text_action_row(const Json& entry, const TextActionsPage& page,
                                         const ThemeTokens& theme, TextActionsPageContext& cx);

// The page's text button (the bordered button of ui/widgets/theme_button.h).
uikit::Div action_button(std::string id, std::string label, bool enabled, const ThemeTokens& theme);

// The smooth-wheel state and scroll handle kept for the scroll area `id` of the page.
SmoothWheelHandles install_smooth_wheel_text_actions(std::string_view id,
                                                     TextActionsPageContext& cx);

// Makes `element` scroll with `handle` and glide on wheel lines with the state kept for `id`.
uikit::Div attach_smooth_wheel(uikit::Div element, std::string_view id,
                               const uikit::ScrollHandle& handle, TextActionsPageContext& cx);

// The editor form: header, scrolling body (fields, type chips, the type's parameters, the
// simulated-input block), footer with `cancel-action` and `save-action`.
uikit::AnyElement render_text_action_editor(TextActionsPage& page, const ThemeTokens& theme,
                                            uikit::Window& window, TextActionsPageContext& cx);

// The label over the page's input for `key` (single-line first, else multi-line, else none).
uikit::Div labelled_input_field(const TextActionsPage& page, std::string label,
                                std::string_view key);

// A chip "☑ label" / "☐ label" whose click stores the opposite boolean at `key`.
uikit::Div draft_toggle(std::string id, std::string_view label, std::string key, bool checked,
                        const ThemeTokens& theme, TextActionsPageContext& cx);

}  // namespace qm
