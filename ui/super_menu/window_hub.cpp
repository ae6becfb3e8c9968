/*
 * Draws the windows listed in the menu's first column as a ring of cards around the selected one,
 * with that window's actions in a panel below. A click or a wheel step changes core.hub_selection;
 * select_window_hub_entry then clears the old actions and starts a background load of the new ones
 * and of the visible cards' pictures. The answer returns to the UI thread and is kept only if the
 * view still shows the same session, category and selected node. The selection is an index into
 * the filtered entry list, which is rebuilt at each use, so the index is checked again wherever it
 * is read.
 */
#include "ui/super_menu/window_hub.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/commands/menu_sessions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/clipboard_preview.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {

namespace {

// An odd limit puts the same number of cards on both sides of the selected one: seven give offsets
// from -3 to 3.
constexpr std::size_t kWindowHubMaxCards = 7;
// A wheel delta in lines counts this many pixels a line.
constexpr float kWindowHubWheelLinePixels = 20;

// Only membership counts; the panel shows the actions in the order the host lists them.
constexpr std::string_view kWindowHubActionRoles[] = {
    "window-min", "window-max", "window-kill", "window-close", "window-topmost", "window-opacity",
};

const ThemeTokens& window_hub_theme(const SuperMenuView& view) {
    return view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
}

// The clamp of the menu's layout: the lower bound never passes the upper one.
float window_hub_clamp(float value, float upper) {
    // std::clamp needs a lower bound that is not above the upper one, hence the inner min. With an
    // upper bound of 388 a value of -100 becomes 12; with an upper bound of 5 both bounds are 5
    // and so is the result.
    return std::clamp(value, std::min(12.0F, upper), upper);
}

// What a handler of the hub remembers of the frame it was made in.
// The entry's picture: none for a zero or gone window, or when none can be made.
}  // namespace

// Numbers the nodes that have one of the hub's roles and skips the others without using up a
// number. For window-min, a separator with the role window-max, and window-close, the rows
// returned are 0 and 2. Each row points into `actions`, so the vector must stay alive and
// unchanged while the rows are in use.
std::vector<WindowHubActionRow> window_hub_action_rows(const std::vector<Json>& actions) {
    std::vector<WindowHubActionRow> rows;
    std::size_t number = 0;
    for (const Json& node : actions) {
        const auto role = menu_node_text(node, "role");
        if (!role || std::find(std::begin(kWindowHubActionRoles), std::end(kWindowHubActionRoles),
                               *role) == std::end(kWindowHubActionRoles)) {
            continue;
        }
        // A separator with such a role takes a number but no row.
        const std::size_t row = number++;
        if (!menu_node_is_kind(node, "Separator")) {
            rows.push_back(WindowHubActionRow{row, &node});
        }
    }
    return rows;
}

namespace {

std::optional<std::string> window_hub_thumbnail(const MenuSessions& sessions, const Json& entry) {
    const std::int64_t handle = menu_node_window_handle(entry);
    if (handle == 0) {
        return std::nullopt;
    }
    auto jpeg = sessions.window_thumbnail_jpeg(handle, kWindowHubThumbnailWidth);
    if (!jpeg || jpeg->empty()) {
        return std::nullopt;
    }
    return jpeg;
}

// The answer of a hub load applies only while the view shows what the load was started for.
void apply_window_hub_load(SuperMenuView& view, const SuperMenuSessionRef& session,
                           std::uint64_t reset_generation, const std::string& node_id,
                           Expected<WindowHubLoad, std::string> answer,
                           uikit::Context<SuperMenuView>& cx) {
    // The user may have closed the menu, switched the category or moved on while the load ran;
    // such an answer is dropped without touching the view, its error included.
    if (!super_menu_result_applies(view, session, reset_generation) ||
        view.category != MenuCategory::Window) {
        return;
    }
    const std::vector<Json> entries = collect_window_hub_entries(view.columns);
    // The index alone is not enough, since the list may have changed during the load and the same
    // position may now hold another window. The id ties the answer to the node it was asked for.
    if (view.core.hub_selection >= entries.size() ||
        menu_node_id(entries[view.core.hub_selection]) != node_id) {
        return;
    }
    // The finishing task's own handle: it is destroyed once this step returns.
    view.hub.hub_load_task.reset();
    if (!answer) {
        // The pictures of the last successful load stay; the actions were already cleared when the
        // entry was selected.
        view.core.message = std::move(answer.error());
    } else {
        view.hub.hub_actions = std::move(answer->items);
        // The map is replaced as a whole, so it holds pictures from this load alone and does not
        // grow as the user moves through many windows.
        view.hub.hub_thumbnails.clear();
        for (auto& [id, jpeg] : answer->thumbnails) {
            view.hub.hub_thumbnails.insert_or_assign(
                id, uikit::Image(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()),
                                 uikit::ImageFormat::Jpeg));
        }
    }
    cx.notify();
}

// A coroutine that takes its parameters by value, because they must outlive the suspension below,
// when the caller's variables are gone. The view is held weakly: if it has gone by the time the
// job ends, the answer is simply discarded.
uikit::Task<void> window_hub_load_task(uikit::WeakEntity<SuperMenuView> view,
                                       std::shared_ptr<const SuperMenuWindowHost> host,
                                       SuperMenuSessionRef session, std::string node_id,
                                       std::vector<Json> entries, std::uint64_t reset_generation,
                                       uikit::AsyncApp cx) {
    // The session and the node id are copied because they are needed again after the wait, while
    // the entries can be moved. The job works on the host and its own copies, never on the view,
    // which belongs to the UI thread.
    auto job = [host, session, node_id, entries = std::move(entries)]() {
        return window_hub_load_job(*host, session, node_id, entries);
    };
    Expected<WindowHubLoad, std::string> answer =
        co_await cx.app().background().spawn(std::move(job));
    (void)view.update(cx.app(), [&](SuperMenuView& target, uikit::Context<SuperMenuView>& vcx) {
        apply_window_hub_load(target, session, reset_generation, node_id, std::move(answer), vcx);
    });
}

uikit::AnyElement window_hub_card(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  const Json& entry, const HubSlot& slot, float hub_width) {
    using namespace uikit;
    const ThemeTokens& theme = window_hub_theme(view);
    // Size and height on screen depend on the distance alone, so cards at the same distance on the
    // left and the right match.
    const float distance = static_cast<float>(std::abs(slot.offset));
    const float scale = 1.0F - 0.085F * distance;
    const float width = 290.0F * scale;
    const float height = 196.0F * scale;
    // Half the scaled width is 145 times the scale, so card centres lie 160 pixels apart whatever
    // their size. In a hub 800 wide, offset 0 has scale 1, width 290 and left edge 255; offset 2
    // has scale 0.83, width 240.7 and left edge 599.65.
    const float left = hub_width / 2.0F - 145.0F * scale + 160.0F * static_cast<float>(slot.offset);
    const std::string id = menu_node_id(entry);

    // Identified by the entry's position in the whole list and not by its slot, so a card keeps
    // its identity when a step moves it sideways.
    Div card = super_menu_indexed_card(view, "super-window-card", slot.entry);
    card.id("super-window-card", slot.entry)
        .flex()
        .flex_col()
        .absolute()
        .top(px(34.0F + 14.0F * distance))
        .left(px(left))
        .w(px(width))
        .h(px(height))
        .overflow_hidden()
        .cursor(CursorStyle::PointingHand)
        .border_color(theme_color_rgba(slot.offset == 0 ? theme.accent : theme.border));
    card.child(div().flex_none().py(px(6)).px_(px(9)).text_size(12).overflow_hidden().child(
        text(menu_node_text(entry, "title").value_or(""))));
    // Pictures are looked up by node id. Until a load has brought one, or when none could be made,
    // the card shows the window icon in the same space.
    if (const auto found = view.hub.hub_thumbnails.find(id);
        found != view.hub.hub_thumbnails.end()) {
        // The picture takes the rest of the card and may shrink below its own height.
        card.child(img(found->second).object_fit(ObjectFit::Cover).w_full().flex_1().min_h(px(0)));
    } else {
        Div placeholder = div().flex().flex_1().min_h(px(0)).items_center().justify_center();
        if (auto icon = super_menu_icon(view, "window", 48)) {
            placeholder.child(std::move(*icon));
        }
        card.child(std::move(placeholder));
    }

    // Taken while drawing and carried into the handler, which compares it with the view at the
    // time of the click.
    const MenuGestureOrigin key = menu_gesture_origin(view);
    auto click = [key, entry_index = slot.entry](SuperMenuView& target, const ClickEvent&, Window&,
                                                 Context<SuperMenuView>& tcx) {
        if (!menu_gesture_applies(target, key)) {
            return;
        }
        // A click on the selected card activates it; a click on another card only selects that
        // one. The selection is read at the click, so it need not be the one the card was drawn
        // with.
        if (target.core.hub_selection == entry_index) {
            target.host->activate_selection(target);
            return;
        }
        // Must be set before the next call, which reads the selection from the view.
        target.core.hub_selection = entry_index;
        select_window_hub_entry(target, tcx);
        tcx.notify();
    };
    card.on_mouse_down(MouseButton::Left, content_press_listener(cx))
        .on_click(cx.listener(std::move(click)));
    return card;
}

uikit::AnyElement window_hub_action_panel(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                          const SuperMenuFrame& frame, float hub_width) {
    using namespace uikit;
    const ThemeTokens& theme = window_hub_theme(view);
    Div buttons = div().flex().flex_row().flex_wrap().gap(px(5));
    // The rows point into hub_actions, which is not changed while this loop renders them.
    for (const WindowHubActionRow& action : window_hub_action_rows(view.hub.hub_actions)) {
        // The row number comes from the numbering that counts separators, not from the button's
        // place in the panel, so a gap in the numbers is normal.
        buttons.child(
            render_node_row(view, cx, kWindowHubActionColumn, action.row, *action.node, 0));
    }
    // The panel is centred at 460 wide and shrinks with the frame. A hub of 800 puts it at 170; a
    // frame of 300 gives a hub of 276, a left edge of 0 and a width of 276. Its top at 250 clears
    // the cards: the selected one reaches lowest, from 34 to 230.
    Div panel = super_menu_card(view, "super-window-actions");
    panel.id("super-window-actions")
        .flex()
        .flex_col()
        .absolute()
        .top(px(250))
        .left(px(std::max(hub_width / 2.0F - 230.0F, 0.0F)))
        .w(px(std::min(std::max(frame.width - 24.0F, 1.0F), 460.0F)))
        .p(px(8))
        .gap(px(6))
        .on_mouse_down(MouseButton::Left, content_press_listener(cx))
        .on_mouse_down(MouseButton::Right, content_press_listener(cx))
        .child(std::move(buttons))
        .child(div()
                   .text_size(11)
                   .text_color(theme_color_rgba(theme.text_muted))
                   .child(text(std::string(process_ui_text(
                       "滚轮 / ← → 浏览 · 单击选中窗口激活 · Enter 激活 · Esc 关闭",
                       "Wheel / ← → browse · Click selected window or Enter to activate · Esc "
                       "closes")))));
    return panel;
}

}  // namespace

bool is_window_hub_entry(const Json& node) {
    // The role is enough by itself: such a node is listed even with a zero handle, and then has no
    // picture.
    if (menu_node_text(node, "role") == "window") {
        return true;
    }
    return menu_node_window_handle(node) != 0;
}

// Returns copies in column order. Both hub_selection and HubSlot::entry index this list, not the
// column, which may hold other nodes in between.
std::vector<Json> collect_window_hub_entries(const std::vector<MenuColumn>& columns) {
    std::vector<Json> entries;
    if (columns.empty()) {
        return entries;
    }
    for (const Json& node : columns.front().items) {
        if (is_window_hub_entry(node)) {
            entries.push_back(node);
        }
    }
    return entries;
}

// Places up to seven entries around the selection and wraps at the ends of the list. With 10
// entries and selection 1 the slots hold entries 8, 9, 0, 1, 2, 3, 4 at offsets -3 to 3. An entry
// never appears twice, because there are no more slots than entries.
std::vector<HubSlot> window_hub_slots(std::size_t count, std::size_t selection) {
    std::vector<HubSlot> slots;
    const std::size_t n = std::min(count, kWindowHubMaxCards);
    if (n == 0) {
        return slots;
    }
    // For an even number the extra card goes to the right: four entries give offsets -1, 0, 1, 2.
    const std::size_t half = (n - 1) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // `count` is added before `half` is subtracted because the type is unsigned and the
        // difference could otherwise wrap below zero. The first modulo also accepts a selection
        // beyond the end.
        slots.push_back(HubSlot{
            .entry = (selection % count + count - half + i) % count,
            .offset = static_cast<int>(i) - static_cast<int>(half),
        });
    }
    return slots;
}

Expected<WindowHubLoad, std::string> window_hub_load_job(const SuperMenuWindowHost& host,
                                                         const SuperMenuSessionRef& session,
                                                         const std::string& node_id,
                                                         const std::vector<Json>& entries) {
    // Asked again here because the session may have ended while the job waited for its turn.
    if (!host.session_current(session)) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    // The children of the selected window's node are its actions. If they cannot be loaded the
    // whole job fails and no pictures are taken.
    auto page = host.menu_nodes().load_node_children(session.session_id, node_id,
                                                     MenuNodeRequest::Children, std::nullopt);
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    WindowHubLoad load;
    // A reply without an array of items counts as a window without actions, not as an error.
    if (const auto items = page->find("items"); items != page->end() && items->is_array()) {
        load.items.assign(items->begin(), items->end());
    }
    for (const Json& entry : entries) {
        // A session that ends while the pictures are taken keeps what was gathered.
        if (!host.session_current(session)) {
            break;
        }
        // A window without a picture is left out of the map and does not fail the load.
        if (auto jpeg = window_hub_thumbnail(host.menu_nodes().menu_sessions(), entry)) {
            load.thumbnails.insert_or_assign(menu_node_id(entry), std::move(*jpeg));
        }
    }
    return load;
}

// Call it after changing the selection: it ends what belonged to the previous entry and starts the
// load for the new one. Without a session, or with a selection past the end, it changes nothing.
void select_window_hub_entry(SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
    if (!view.core.session) {
        return;
    }
    const std::vector<Json> entries = collect_window_hub_entries(view.columns);
    const std::size_t selection = view.core.hub_selection;
    if (selection >= entries.size()) {
        return;
    }
    // Selecting another window ends the edit of a value node: its drawn value returns to the
    // confirmed one unless a value of it is on its way.
    if (auto active = std::exchange(view.core.focused_value_node, std::nullopt)) {
        if (const auto found = view.core.node_values.find(*active);
            found != view.core.node_values.end()) {
            MenuValueState& state = found->second;
            // A slider dragged from a confirmed 40 to 70 with nothing sent is drawn at 40 again;
            // with a send in flight or pending it stays at 70 for the reply to settle.
            if (state.dragging && !state.in_flight && !state.send_pending) {
                state.display_value = state.confirmed_value;
            }
            state.dragging = false;
        }
    }
    view.values.value_drag.reset();
    view.core.held_value_keys.clear();
    // Cleared at once, so the panel does not offer the previous window's actions under the new
    // selection. The pictures stay until the load replaces them, which spares cards still in view
    // from flickering to the placeholder.
    view.hub.hub_actions.clear();

    std::string node_id = menu_node_id(entries[selection]);
    std::vector<Json> visible;
    // Only entries that get a card are handed to the job, so it takes at most seven pictures
    // however many windows are open.
    for (const HubSlot& slot : window_hub_slots(entries.size(), selection)) {
        visible.push_back(entries[slot.entry]);
    }
    // Captures values and no reference to the view, since the task goes on after this call. The
    // reset generation lets the answer be recognised as outdated later.
    auto start = [host = view.host, session = *view.core.session, node_id = std::move(node_id),
                  visible = std::move(visible), reset = view.reset_generation](
                     uikit::WeakEntity<SuperMenuView> self, uikit::AsyncApp& acx) mutable {
        return window_hub_load_task(std::move(self), std::move(host), std::move(session),
                                    std::move(node_id), std::move(visible), reset, acx);
    };
    // Replaces the handle of any earlier load. Should an earlier answer still arrive, the node id
    // check in apply_window_hub_load drops it while another entry is selected.
    view.hub.hub_load_task = cx.spawn(std::move(start));
}

// Shared by the window and clipboard hubs, which use the same selection index; other categories
// ignore the step.
void step_hub_selection(SuperMenuView& view, int step, uikit::Context<SuperMenuView>& cx) {
    if (!view.core.session || !view.host->session_current(*view.core.session)) {
        return;
    }
    std::size_t count = 0;
    if (view.category == MenuCategory::Window) {
        count = collect_window_hub_entries(view.columns).size();
    } else if (view.category == MenuCategory::Clipboard) {
        count = view.core.clipboard_hub_rows.size();
    } else {
        return;
    }
    // Must come before the modulo below, which would divide by zero.
    if (count == 0) {
        return;
    }
    const auto c = static_cast<long long>(count);
    // Computed in signed numbers because a step back from the first entry goes negative: with 5
    // entries, selection 0 and step -1 the remainder is -1, and adding 5 gives 4. A step of 1 from
    // entry 4 gives 0.
    const long long moved = (static_cast<long long>(view.core.hub_selection % count) + step) % c;
    view.core.hub_selection = static_cast<std::size_t>(moved < 0 ? moved + c : moved);
    if (view.category == MenuCategory::Window) {
        select_window_hub_entry(view, cx);
    } else {
        select_clipboard_hub_entry(view, cx);
    }
    cx.notify();
}

int window_hub_wheel_step(float delta_y) {
    // The size of the delta is ignored: 5 pixels and 60 pixels both move by one entry, a positive
    // delta to the previous one.
    return delta_y > 0 ? -1 : 1;
}

uikit::AnyElement render_window_hub(SuperMenuView& view, uikit::Window&,
                                    uikit::Context<SuperMenuView>& cx,
                                    const SuperMenuFrame& frame) {
    using namespace uikit;
    // The hub keeps 12 pixels to each side where the frame has room. A frame 1200 wide gives width
    // 800 and left edge 200; a frame 600 wide gives width 576, and the computed left edge of -100
    // is clamped to 12.
    const float hub_width = std::min(std::max(frame.width - 24.0F, 1.0F), 800.0F);
    const float hub_left = window_hub_clamp(frame.width / 2.0F - 400.0F,
                                            std::max(frame.width - 12.0F - hub_width, 0.0F));
    const float hub_height = std::min(std::max(frame.height - 24.0F, 1.0F), 380.0F);
    // Sits below the bar when the height allows. In a frame 300 high the hub is 276 high and its
    // top is held at 12, even if the bar ends lower.
    const float hub_top = window_hub_clamp(frame.bar_bottom + 16.0F,
                                           std::max(frame.height - 12.0F - hub_height, 0.0F));

    const std::vector<Json> entries = collect_window_hub_entries(view.columns);
    if (entries.empty()) {
        Div empty = super_menu_card(view, "super-empty-windows");
        empty.id("super-empty-windows")
            .absolute()
            .left(px(hub_left))
            .top(px(hub_top))
            .w(px(hub_width))
            .p(px(20))
            .child(text(std::string(process_ui_text("没有可用窗口", "No available windows"))));
        return empty;
    }

    std::vector<HubSlot> slots = window_hub_slots(entries.size(), view.core.hub_selection);
    // Neighbouring cards overlap, being wider than the 160 pixels between their centres, so the
    // farthest are added first and the selected one last, on top. Offsets -1, 0, 1 become -1, 1,
    // 0.
    std::stable_sort(slots.begin(), slots.end(), [](const HubSlot& a, const HubSlot& b) {
        return std::abs(a.offset) > std::abs(b.offset);
    });
    const MenuGestureOrigin key = menu_gesture_origin(view);
    auto wheel = [key](SuperMenuView& target, const ScrollWheelEvent& event, Window& window,
                       Context<SuperMenuView>& tcx) {
        // Stopped before the check, so a wheel event over the hub does not reach elements behind
        // it even when the step itself is refused.
        window.stop_propagation();
        if (!menu_gesture_applies(target, key)) {
            return;
        }
        // Wheels that report lines are converted to pixels first, 3 lines giving 60, so both kinds
        // of device end in the same sign test.
        const float dy = event.delta.pixel_delta(kWindowHubWheelLinePixels).y;
        step_hub_selection(target, window_hub_wheel_step(dy), tcx);
    };
    Div hub = div()
                  .id("super-window-hub")
                  .absolute()
                  .left(px(hub_left))
                  .top(px(hub_top))
                  .w(px(hub_width))
                  .h(px(hub_height))
                  .on_scroll_wheel(cx.listener(std::move(wheel)));
    for (const HubSlot& slot : slots) {
        hub.child(window_hub_card(view, cx, entries[slot.entry], slot, hub_width));
    }
    // Added after the cards, as the last child of the hub.
    hub.child(window_hub_action_panel(view, cx, frame, hub_width));
    return hub;
}

}  // namespace qm
