#pragma once
// The hover action bar of a list row (history and favorites rows): small icon buttons for the row's
// quick actions (copy or paste, edit, pin or unpin, favorite, delete), which the list appearance
// chooses. The primary button copies or pastes by the execute mode, and its tooltip says what a
// click on the row itself does. Every row carries its bar; it shows while the pointer is over the
// row (hover group kHistoryRowHoverGroup).
//
// A button only reports its click, with a copy of the row id and the action kind, to
// its row's action handler (HistoryRowHandlers::action for history rows). That handler must refuse
// the click itself in the design preview, while a menu, dialog or overlay blocks the list, when the
// hover owner registration changed since the row was built, and when no current row has the id (a
// reload between render and click): the bar cannot see any of these.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"
#include "uikit/element.h"

namespace qm {

// The hover group of a history row's frame: the row's hover action bar shows while it is hovered.
inline constexpr std::string_view kHistoryRowHoverGroup = "history-row";

// What a hover action button's click carries (with a copy of the row id).
enum class HoverActionKind : std::uint8_t { Copy = 0, Paste, Edit, PinToggle, Favorite, Delete };

// The configured actions a bar shows: the canonical order primary, edit, pin, favorite,
// delete, each once when the configured list names it anywhere; favorite only for the live host.
std::vector<HoverAction> visible_hover_actions(std::span<const HoverAction> configured,
                                               bool live_host);
// What a button carries: the primary action pastes in execute modes 2 and 3, else copies.
HoverActionKind hover_action_kind(HoverAction action, std::int32_t execute_mode);
// The design-token icon name: "copy", "paste", "edit", "pin-top" / "unpin-top", "star",
// "delete".
std::string_view hover_action_icon(HoverActionKind kind, bool pinned);
// The label in the UI language ("复制" / "Copy", ..., "取消置顶" / "Unpin" when pinned).
std::string hover_action_label(HoverActionKind kind, bool pinned);
// The tooltip: the primary button's says what a row click does; the others' is the label.
std::string hover_action_tooltip(HoverActionKind kind, bool pinned, std::int32_t execute_mode);
// A button's horizontal padding: 4 px for a row at most 460 px wide or in the minimal layout,
// else 6 px.
float hover_button_padding_x(float row_width, bool minimal);

// The button click: the row id and the kind.
using HoverActionCallback =
    std::function<void(const std::string& id, HoverActionKind kind, uikit::Window&, uikit::App&)>;

// What one bar is built from.
struct HoverActionBarArgs {
    std::string row_id;
    bool pinned = false;
    std::int32_t execute_mode = 1;
    bool live_host = false;
    float row_width = 0;            // the window width less twice the layout token contentPaddingX
    HoverActionCallback on_action;  // empty: the buttons are not bound
    // The hover group whose hover shows the bar; empty: kHistoryRowHoverGroup.
    std::string hover_group;
};

// The bar, id "hover-actions-<row id>", its buttons "hover-btn-<word>-<row id>": in the minimal
// layout a floating pill at the top right of its (relatively positioned) parent, 5 px above
// it; in the standard layout a plain row of buttons 2 px apart.
uikit::AnyElement render_hover_action_bar(const HoverActionBarArgs& args,
                                          const RowAppearance& appearance,
                                          const DesignTokens& tokens, bool dark);

}  // namespace qm
