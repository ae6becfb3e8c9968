// The LAN page's element tree: header with the sharing status, the devices button and the
// switch; the notices; the clip-item sends that failed; the conversation rail and the message
// pane with the composer at its foot; the overlays (attach menu, devices drawer, preview) drawn
// over all of it. Each frame first counts the openings of the drawer and the attach menu, so their
// opening animations play once per opening.

#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/protocol/lan_texts.h"
#include "ui/management/lan/lan_composer_view.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_image_preview.h"
#include "ui/management/lan/lan_message_row.h"
#include "ui/management/lan/lan_message_view.h"
#include "ui/management/lan/lan_page_layout.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan/lan_page_view.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/list.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

namespace {

using LanLayoutContext = Context<LanManagementPage>;

// A click of the page that runs `fn(page, cx)` inside an update of the page.
template <class F>
Div on_lan_click(Div element, LanLayoutContext& cx, F fn) {
    // The listener receives the page as an argument when the click arrives, so `fn` must not
    // capture a page reference from the frame that built the element. The element comes in by
    // value and goes back out, so callers have to rebind it: `row = on_lan_click(std::move(row),
    // ...)`.
    element.on_click(
        cx.listener([fn = std::move(fn)](LanManagementPage& page, const uikit::ClickEvent&, Window&,
                                         LanLayoutContext& pcx) { fn(page, pcx); }));
    return element;
}

// A click that runs the page's trigger of `id` (handle_lan_trigger), the one place that holds
// each trigger's condition.
Div on_lan_trigger(Div element, LanLayoutContext& cx, std::string id) {
    // The id is moved into the handler because the click comes after the caller's string is gone.
    // The result is dropped: an id that handle_lan_trigger does not know makes a click that does
    // nothing and reports nothing.
    return on_lan_click(std::move(element), cx,
                        [id = std::move(id)](LanManagementPage& p, LanLayoutContext& pcx) {
                            (void)handle_lan_trigger(p, id, pcx);
                        });
}

// Returns the Div rather than a finished element, so each caller can chain its own text size and
// clipping onto it.
Div lan_muted(std::string text, const ThemeTokens& palette) {
    return uikit::div()
        .text_color(theme_color_hsla(palette.text_muted))
        .child(uikit::text(std::move(text)));
}

// Takes the summary that render_lan_page computed for the frame instead of reading the status
// again, so the dot, the status text, the paired count and the switch agree with the message pane,
// which gets the same summary.
Div lan_header(LanManagementPage& page, const LanStatusSummary& summary, const ThemeTokens& palette,
               LanLayoutContext& cx) {
    Div left = uikit::div();
    left.flex()
        .flex_row()
        .items_center()
        .gap(px(9))
        .child(uikit::div()
                   .font_weight(uikit::FontWeight::Medium)
                   .child(uikit::text(process_ui_string("局域网互传", "LAN sharing"))))
        .child(status_dot(summary.running, palette))
        .child(lan_muted(summary.status_text, palette).text_size(11));

    // Built enabled even while the page is busy: opening the drawer only changes page state and
    // starts no action.
    Div devices = lan_button("lan-devices", lan_devices_label(summary.paired_count), true, palette);
    devices = on_lan_click(std::move(devices), cx, [](LanManagementPage& p, LanLayoutContext& pcx) {
        // Only the flag changes here. The frame that notify asks for sees the drawer open where it
        // was closed before, advances the animation key and adds the drawer; a click while it is
        // already open changes nothing.
        p.devices_drawer_open = true;
        pcx.notify();
    });
    // `busy` decides only how the button is built. The click is attached either way, and
    // handle_lan_trigger decides whether it acts.
    Div toggle = lan_button("lan-enabled", lan_switch_label(summary.enabled), !page.busy, palette);
    if (summary.enabled)
        toggle.bg(theme_color_hsla(palette.tab_active));
    toggle = on_lan_trigger(std::move(toggle), cx, "lan-enabled");
    Div right = uikit::div();
    right.flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .child(std::move(devices))
        .child(std::move(toggle));

    Div header = uikit::div();
    header.flex()
        .flex_row()
        .items_center()
        .justify_between()
        .py(px(12))
        .px_(px(16))
        .gap(px(10))
        .border_b(1.0f)
        .border_color(theme_color_hsla(palette.border))
        .child(std::move(left))
        .child(std::move(right));
    return header;
}

// Adds one row per failed send of history items, straight into the page's column between the
// notices and the conversations. With no such failure it adds nothing and takes no space. The rows
// are rebuilt from the worker's records in every frame, so a row goes away once its record does.
void add_failed_sends(Div& root, LanManagementPage& page, const ThemeTokens& palette,
                      LanLayoutContext& cx) {
    for (FailedLanRequest& failed : snapshot_failed_requests(page.worker)) {
        // get_if gives null for every other kind of action. A failed SendMessage gets no row here,
        // as it is brought back into the composer by restore_failed_send.
        const auto* send = std::get_if<lan_actions::SendClipItems>(&failed.action);
        if (send == nullptr)
            continue;
        // The row's buttons name the failure by the worker's sequence, not by its place in the
        // snapshot, so a click still means the same failure when others have come or gone since
        // the frame was drawn.
        const std::uint64_t sequence = failed.sequence;
        // Retry and Discard share this flag, so while a failure is being sent again its Discard
        // button is disabled along with its Retry button.
        const bool enabled =
            !page.busy && !page.suspended && !is_retry_in_flight(page.worker, sequence);
        // Zero basis and zero minimum width let the text take the width the buttons leave and
        // shrink below its natural width; otherwise a long error text could push the buttons out
        // of the row.
        Div text = uikit::div();
        text.flex()
            .flex_col()
            .flex_grow()
            .flex_shrink()
            .flex_basis(px(0))
            .min_w(px(0))
            .text_color(theme_color_hsla(palette.error))
            .child(uikit::text(lan_failed_send_title(send->ids)))
            .child(uikit::div().text_size(11).child(uikit::text(lan_shown_text(failed.message))));
        // The same string is the button's element id and its trigger: sequence 7 gives
        // "lan-history-retry:7". The number keeps the ids of several failed rows apart, and the
        // part before it must match what handle_lan_trigger expects.
        const std::string retry_id = "lan-history-retry:" + std::to_string(sequence);
        const std::string discard_id = "lan-history-discard:" + std::to_string(sequence);
        Div retry = on_lan_trigger(
            lan_button_keyed(retry_id, process_ui_string("重试", "Retry"), enabled, palette), cx,
            retry_id);
        Div discard = on_lan_trigger(
            lan_button_keyed(discard_id, process_ui_string("放弃", "Discard"), enabled, palette),
            cx, discard_id);
        root.child(uikit::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .py(px(7))
                       .px_(px(16))
                       .gap(px(8))
                       .child(std::move(text))
                       .child(std::move(retry))
                       .child(std::move(discard)));
    }
}

Div lan_conversation_rail(LanManagementPage& page, const ThemeTokens& palette,
                          LanLayoutContext& cx) {
    Div rail = uikit::div();
    // The zero minimum height lets the rail be shorter than its rows, which is what makes it
    // scroll instead of stretching the page. install_smooth_wheel at the end is given this same
    // id, so change both together.
    rail.id("lan-conversations")
        .w(px(166))
        .flex_none()
        .min_h(px(0))
        .overflow_y_scroll()
        .p(px(8))
        .bg(theme_color_hsla(palette.secondary))
        .flex()
        .flex_col()
        .gap(px(3));
    // Counts the rows of the rail, the "all" conversation included: with two paired devices the
    // host lists three conversations and this reads 3.
    rail.child(uikit::div()
                   .flex()
                   .flex_row()
                   .justify_between()
                   .py(px(6))
                   .px_(px(7))
                   .child(uikit::text(process_ui_string("消息", "Messages")))
                   .child(uikit::text(std::to_string(page.conversations.size()))));
    for (const Json& entry : page.conversations) {
        LanConversationRow conversation = read_lan_conversation(entry);
        Div texts = uikit::div();
        texts.flex()
            .flex_col()
            .flex_grow()
            .flex_shrink()
            .flex_basis(px(0))
            .min_w(px(0))
            .gap(px(3))
            .child(uikit::div()
                       .font_weight(uikit::FontWeight::Medium)
                       .whitespace_nowrap()
                       .text_ellipsis()
                       .overflow_hidden()
                       .child(uikit::text(conversation.title)))
            .child(lan_muted(conversation.subtitle, palette)
                       .text_size(10)
                       .whitespace_nowrap()
                       .text_ellipsis()
                       .overflow_hidden());
        Div row = uikit::div();
        // Must stay equal to the trigger attached below. The conversation's own id ends the
        // string, so the row for "all" is "lan-conversation:all".
        row.id("lan-conversation:" + conversation.id)
            .flex()
            .flex_row()
            .items_center()
            .p(px(9))
            .gap(px(7))
            .rounded(9.0f)
            .cursor(uikit::CursorStyle::PointingHand)
            .child(status_dot(conversation.online, palette))
            .child(std::move(texts));
        if (conversation.id == page.selected_conversation_id)
            row.bg(theme_color_hsla(palette.tab_active));
        // `unread` is optional and only its presence is tested; the number is shown as
        // read_lan_conversation gave it, with no check for zero here.
        if (conversation.unread) {
            row.child(uikit::div()
                          .text_size(10)
                          .text_color(theme_color_hsla(palette.accent))
                          .child(uikit::text(std::to_string(*conversation.unread))));
        }
        row = on_lan_trigger(std::move(row), cx, "lan-conversation:" + conversation.id);
        rail.child(std::move(row));
    }
    return install_smooth_wheel(std::move(rail), uikit::element_id("lan-conversations"), cx);
}

// Stacks three parts: a title block of its natural height, the message area that takes the
// remaining height, and the composer. The order of the child calls is the order on screen.
Div lan_message_pane(LanManagementPage& page, const LanStatusSummary& summary,
                     const ThemeTokens& palette, LanLayoutContext& cx) {
    const LanPaneHeader header =
        lan_pane_header(page.conversations, page.selected_conversation_id, summary.paired_count);
    Div pane = uikit::div();
    pane.flex()
        .flex_col()
        .flex_grow()
        .flex_shrink()
        .flex_basis(px(0))
        .min_w(px(0))
        .min_h(px(0))
        .child(uikit::div()
                   .flex()
                   .flex_col()
                   .gap(px(4))
                   .py(px(9))
                   .px_(px(16))
                   .border_b(1.0f)
                   .border_color(theme_color_hsla(palette.border))
                   .child(uikit::div()
                              .font_weight(uikit::FontWeight::Medium)
                              .child(uikit::text(header.title)))
                   .child(lan_muted(header.subtitle, palette).text_size(10)));

    Div area = uikit::div();
    // The zero minimum height lets this area shrink when there are many messages, so the list
    // scrolls inside it and the composer keeps its place at the foot.
    area.id("lan-messages")
        .flex()
        .flex_col()
        .flex_grow()
        .flex_shrink()
        .flex_basis(px(0))
        .min_h(px(0));
    // The list asks for rows by index through the callback, as it needs them, and keeps its scroll
    // position in page.message_list between frames. That state must agree with page.messages, so
    // replace the messages through set_lan_messages, which keeps the reader's place.
    if (!page.messages.empty()) {
        area.child(
            uikit::list(page.message_list, cx.listener([](LanManagementPage& p, std::size_t ix,
                                                          Window& w, LanLayoutContext& pcx) {
                return render_lan_message_row(p, ix, w, pcx);
            }))
                .flex_grow()
                .flex_shrink()
                .w_full()
                .min_h(px(0)));
    } else {
        area.child(uikit::div()
                       .flex_grow()
                       .flex()
                       .flex_col()
                       .items_center()
                       .justify_center()
                       .gap(px(5))
                       .text_color(theme_color_hsla(palette.text_muted))
                       .child(uikit::text(process_ui_string("开始传递", "Start sharing")))
                       .child(uikit::div().text_size(11).child(uikit::text(process_ui_string(
                           "发送一条消息，或添加一个文件", "Send a message or add a file")))));
    }
    pane.child(std::move(area));
    pane.child(render_lan_composer(page, cx));
    return pane;
}

// The trigger prefix of a message row's control.
std::string lan_row_trigger(LanRowAction action) {
    // The caller appends the item's id, so Retry on message "m1" becomes "lan-retry:m1". A new
    // LanRowAction needs its prefix here and a matching branch in handle_lan_trigger.
    switch (action) {
        case LanRowAction::OpenAttachment:
            return "lan-open:";
        case LanRowAction::RevealAttachment:
            return "lan-reveal:";
        case LanRowAction::Retry:
            return "lan-retry:";
        case LanRowAction::Cancel:
            return "lan-cancel:";
    }
    // Reached only by a value without a case above; the trigger would then be the bare item id,
    // with no "lan-" prefix.
    return {};
}

}  // namespace

// Gathers what a row needs from the page and leaves the drawing to build_lan_message_row, which
// reaches the page only through the three callbacks. They differ in lifetime: `picture` borrows
// the page and context for this call, while `act` and `open_preview` run on later clicks and hold
// a weak handle.
AnyElement render_lan_message_row(LanManagementPage& page, std::size_t index, Window&,
                                  LanLayoutContext& cx) {
    const ThemeTokens& palette = lan_page_palette(page);
    LanMessageRowInputs inputs;
    inputs.messages = page.messages;
    inputs.conversations = page.conversations;
    inputs.selected_conversation_id = page.selected_conversation_id;
    inputs.busy = page.busy;
    // Palette and theme are passed as pointers into the page, valid for this build; a click
    // handler must not keep them.
    inputs.palette = &palette;
    inputs.theme = &page.theme;
    inputs.dark = page.dark_mode;
    // Used only while the row is built, inside this update of the page.
    inputs.picture = [&page, &cx](const std::string& path, const std::string& signature) {
        return lan_attachment_picture(page, path, signature, cx);
    };
    // A click can come after the page has gone. The weak handle does not keep the page alive, and
    // the ignored update result means such a click simply has no effect.
    const uikit::WeakEntity<LanManagementPage> weak = cx.weak_entity();
    inputs.act = [weak](LanRowAction action, const std::string& id, uikit::App& app) {
        (void)weak.update(app, [&](LanManagementPage& p, LanLayoutContext& pcx) {
            (void)handle_lan_trigger(p, lan_row_trigger(action) + id, pcx);
        });
    };
    inputs.open_preview = [weak](const Json& attachment, uikit::App& app) {
        (void)weak.update(app, [&](LanManagementPage& p, LanLayoutContext& pcx) {
            // Opening a preview does not pass through handle_lan_trigger, so its condition is
            // checked here.
            if (p.busy)
                return;
            // Stores the attachment's JSON in the page itself, so the overlay does not depend on
            // the message staying in the list. render_lan_page draws the preview for as long as
            // this holds a value.
            p.preview = attachment;
            pcx.notify();
        });
    };
    return build_lan_message_row(inputs, index);
}

// Builds the whole tree anew from page state in each frame. The bookkeeping comes first, since it
// must also run in frames that end early with the loading view; then comes either that view or the
// full page, with the overlays added last.
AnyElement render_lan_page(LanManagementPage& page, Window& window, LanLayoutContext& cx) {
    const ThemeTokens& palette = lan_page_palette(page);
    // The language changed since the inputs were labelled: their placeholders follow it.
    if (page.inputs_in_chinese != process_ui_is_chinese())
        refresh_page_inputs(page, cx.app());
    // Compares the flag with the previous frame's and moves the key only on a change from closed
    // to open: the first opening takes it from 0 to 1, and later frames with the drawer still open
    // leave it at 1. This has to precede the overlays below, which are given the key.
    advance_lan_animation_key(page.devices_drawer_open, page.drawer_was_open,
                              page.drawer_animation_key);
    advance_lan_animation_key(page.attach_menu_open, page.attach_menu_was_open,
                              page.attach_menu_animation_key);
    const LanStatusSummary summary = summarize_lan_status(page.status, page.peers);

    // The status is null until the first reply is applied. Until then the page has no header,
    // composer, overlays or Escape handler.
    if (page.status.is_null()) {
        Div loading = uikit::div();
        loading.id("lan-page")
            .size_full()
            .flex()
            .flex_col()
            .gap(px(8))
            .p(px(20))
            .bg(theme_color_hsla(palette.background))
            .text_color(theme_color_hsla(palette.text_muted))
            .child(uikit::text(
                process_ui_string("正在读取局域网互传状态…", "Loading LAN sharing status…")));
        // A load that failed (a process without the LAN service) says so under the line, rather
        // than leaving the page loading without end.
        for (std::string& text : lan_notice_texts(page.notice, page.status)) {
            loading.child(uikit::div()
                              .id("lan-loading-notice")
                              .text_color(theme_color_hsla(palette.error))
                              .child(uikit::text(std::move(text))));
        }
        return AnyElement(std::move(loading));
    }

    Div root = uikit::div();
    // `relative` makes the root the reference for absolutely placed children, so overlays can be
    // laid out over the whole page instead of taking a place in the column.
    root.id("lan-page")
        .size_full()
        .flex()
        .flex_col()
        .relative()
        .text_color(theme_color_hsla(palette.text))
        .text_size(13)
        .bg(theme_color_hsla(palette.background))
        .on_key_down(cx.listener([](LanManagementPage& p, const uikit::KeyDownEvent& event,
                                    Window& w, LanLayoutContext& pcx) {
            // Key repeats are ignored, so holding Escape acts once, on the first press.
            if (event.keystroke.key != "escape" || event.is_held)
                return;
            // During an input-method composition Escape belongs to the input method, to cancel the
            // composition. Returning before stop_propagation leaves the event to travel on.
            if (lan_any_input_composing(p, pcx.app()) || lan_composer_composing(p, pcx.app()))
                return;
            close_lan_overlays(p, pcx);
            // Runs whether or not an overlay was open, so an Escape handled here does not reach
            // the elements around the page.
            w.stop_propagation();
        }));

    root.child(lan_header(page, summary, palette, cx));
    for (std::string& text : lan_notice_texts(page.notice, page.status)) {
        root.child(uikit::div()
                       .py(px(7))
                       .px_(px(16))
                       .text_color(theme_color_hsla(palette.error))
                       .child(uikit::text(std::move(text))));
    }
    add_failed_sends(root, page, palette, cx);
    // The one child of the column that grows: it takes the height left by the header, notices and
    // failed sends, and the zero minimum height makes its contents scroll rather than the page
    // overflow.
    root.child(uikit::div()
                   .flex()
                   .flex_row()
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(px(0))
                   .min_h(px(0))
                   .child(lan_conversation_rail(page, palette, cx))
                   .child(lan_message_pane(page, summary, palette, cx)));

    // Later children are painted over earlier ones, so the order sets the layers: the drawer
    // covers the attach menu and the preview covers both. Anything added after these would lie on
    // top of them.
    if (page.attach_menu_open)
        root.child(render_lan_attach_menu(page, page.attach_menu_animation_key, cx));
    if (page.devices_drawer_open)
        root.child(render_devices_drawer(page, palette, page.drawer_animation_key, window, cx));
    if (page.preview)
        root.child(render_lan_image_preview(page, cx));
    return AnyElement(std::move(root));
}

}  // namespace qm
