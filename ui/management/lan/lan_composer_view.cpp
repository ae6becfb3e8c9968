/*
 * Draws the bottom of the LAN message pane, with the chips of the attached files, the input row
 * and the sharing hint, and separately the layer of the attach menu. Everything is built anew from
 * the page's state on each draw, and nothing is kept between draws except in the page. Click
 * handlers receive the page afresh when they run; they change its state and ask for a redraw, or
 * pass on to handle_lan_trigger or send_composer_message. Whether a button looks enabled is
 * settled at the draw, so the state can differ by the time of the click.
 */
#include "ui/management/lan/lan_composer_view.h"

#include <string>
#include <utility>
#include <vector>

#include "ui/management/lan/lan_composer_page.h"
#include "ui/management/lan/lan_page_view.h"
#include "ui/management/lan_composer/lan_composer.h"
#include "ui/theme/theme_colors.h"
#include "uikit/animation.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Div;
using uikit::px;
using LanPageContext = uikit::Context<LanManagementPage>;

namespace {

// Attaches `action` to a click on `element`. The action runs after the draw is over, with the page
// and context of the click, so it must capture by value whatever else it needs, as the chip's
// remove button does with its path.
template <class F>
Div composer_clickable(Div element, LanPageContext& cx, F action) {
    element.on_click(cx.listener(
        [action = std::move(action)](LanManagementPage& page, const uikit::ClickEvent&,
                                     uikit::Window&, LanPageContext& pcx) { action(page, pcx); }));
    return element;
}

// The shadow of a large popup card: a wide soft one and a close one, both pulled in.
std::vector<uikit::BoxShadow> large_popup_shadow() {
    return {uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 10}, 15, -3},
            uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 4}, 6, -4}};
}

// The attach button's look and its click handler both use this test, so the two follow one rule.
bool attach_enabled(const LanManagementPage& page) {
    return lan_sharing_enabled(page) && !page.busy;
}

Div file_chip(LanManagementPage& page, const std::string& path, const ThemeTokens& palette,
              LanPageContext& cx) {
    // The ids hold the whole path, which keeps apart two files of one name from different folders.
    // The same path listed twice would give two chips one id.
    Div chip = uikit::div()
                   .id(uikit::ElementId("lan-file-chip:" + path))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(5))
                   .max_w(px(230))
                   .p(px(5))
                   .rounded(5)
                   .bg(theme_color_rgba(palette.secondary));
    // Asking for the picture may start its background load. Until that ends the chip shows the
    // name alone, and apply_lan_image_result then requests the redraw that adds the picture. Files
    // that are not images never ask.
    if (lan_page::is_local_image_path(path)) {
        if (const std::optional<LanImage> image =
                lan_image_for(page, LanImageKind::Chip, path, "", cx);
            image && image->image) {
            chip.child(uikit::img(image->image)
                           .w(px(24))
                           .h(px(24))
                           .flex_shrink_0()
                           .object_fit(uikit::ObjectFit::Contain));
        }
    }
    // The zero minimum width lets the name shrink below its text's length, so a long name ends in
    // an ellipsis inside the 230 px chip and leaves room for the remove button. The tooltip
    // carries the full path.
    chip.child(uikit::div()
                   .text_size(11)
                   .min_w(px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .child(uikit::text(std::string(lan_path_file_name(path)))));
    // The handler owns a copy of the path, because the string in composer_files may be gone by the
    // time of the click. The trigger it passes on is the element's own id.
    chip.child(composer_clickable(uikit::div()
                                      .id(uikit::ElementId("lan-file-remove:" + path))
                                      .px_(px(4))
                                      .cursor(uikit::CursorStyle::PointingHand)
                                      .child(uikit::text("×")),
                                  cx, [path](LanManagementPage& p, LanPageContext& pcx) {
                                      (void)handle_lan_trigger(p, "lan-file-remove:" + path, pcx);
                                  }));
    return attach_lan_tooltip(std::move(chip), path, page.theme, page.dark_mode);
}

}  // namespace

uikit::AnyElement render_lan_composer(LanManagementPage& page, LanPageContext& cx) {
    const ThemeTokens& palette = lan_page_palette(page);
    // Sharing alone decides whether the hint below appears. A running action dims the buttons and
    // changes Send's label, but brings no hint.
    const bool enabled = lan_sharing_enabled(page);
    Div block = uikit::div()
                    .id("lan-composer")
                    .flex()
                    .flex_col()
                    .p(px(10))
                    .gap(px(7))
                    .border_t(1.0f)
                    .border_color(theme_color_rgba(palette.border));
    if (!page.composer_files.empty()) {
        // The chips wrap and then scroll within 110 px, so a long list of files cannot push the
        // input out of view.
        Div chips = uikit::div()
                        .id("lan-file-chips")
                        .flex()
                        .flex_row()
                        .flex_wrap()
                        .gap(px(5))
                        .max_h(px(110))
                        .overflow_y_scroll();
        for (const std::string& path : page.composer_files)
            chips.child(file_chip(page, path, palette, cx));
        block.child(std::move(chips));
    }

    // The box is laid out even while composer_input is empty, so the buttons on either side keep
    // their places.
    Div input_box = uikit::div().id("lan-composer-input").flex_1().min_w(px(0));
    if (page.composer_input)
        input_box.child(uikit::AnyView(*page.composer_input));
    // Ctrl+Enter and Super+Enter send (a held key once); the input never sees them.
    input_box.capture_key_down(
        cx.listener([](LanManagementPage& p, const uikit::KeyDownEvent& event,
                       uikit::Window& window, LanPageContext& pcx) {
            // Only Control and the platform key are looked at, so holding Shift as well changes
            // nothing. A plain Enter leaves before propagation is stopped and goes on to the
            // input.
            const uikit::Modifiers& mods = event.keystroke.modifiers;
            if (event.keystroke.key != "enter" || !(mods.control || mods.platform))
                return;
            // Stopped ahead of the is_held test, so that the repeats of a held key are swallowed
            // too, though only the first press sends.
            window.stop_propagation();
            if (!event.is_held)
                send_composer_message(p, pcx);
        }));

    const std::string text = lan_composer_text(page, cx.app());
    // This sets the button's look only; send_composer_message makes its own tests when it is
    // called.
    const bool sendable = lan_composer_sendable(enabled, page.busy, text, page.composer_files);
    Div row =
        uikit::div()
            .flex()
            .flex_row()
            .items_end()
            .gap(px(7))
            .child(composer_clickable(
                lan_button("lan-attach", lan_text("＋", "+"), attach_enabled(page), palette), cx,
                [](LanManagementPage& p, LanPageContext& pcx) {
                    // Sharing may have been switched off, or an action started, since the button
                    // was drawn.
                    if (!attach_enabled(p))
                        return;
                    p.attach_menu_open = !p.attach_menu_open;
                    pcx.notify();
                }))
            .child(std::move(input_box))
            .child(composer_clickable(
                lan_button("lan-send",
                           page.busy ? lan_text("处理中…", "Working…") : lan_text("发送", "Send"),
                           sendable, palette),
                cx, [](LanManagementPage& p, LanPageContext& pcx) { send_composer_message(p, pcx); }));
    block.child(std::move(row));
    if (!enabled) {
        block.child(uikit::div()
                        .id("lan-composer-hint")
                        .text_size(11)
                        .text_color(theme_color_rgba(palette.text_muted))
                        .child(uikit::text(lan_text("开启局域网互传后即可发送",
                                                    "Enable LAN sharing to send messages"))));
    }
    return uikit::AnyElement(std::move(block));
}

uikit::AnyElement render_lan_attach_menu(LanManagementPage& page, std::uint64_t animation_key,
                                         LanPageContext& cx) {
    // A closed menu is an empty element, so the caller can place the result without asking whether
    // the menu is open.
    if (!page.attach_menu_open)
        return uikit::AnyElement(uikit::div());
    const ThemeTokens& palette = lan_page_palette(page);
    const bool idle = !page.busy;
    Div card =
        uikit::div()
            .id("lan-attach-menu")
            .flex()
            .flex_col()
            .gap(px(4))
            .p(px(6))
            .rounded(7)
            .border(1.0f)
            .border_color(theme_color_rgba(palette.border))
            .bg(theme_color_rgba(palette.surface))
            .shadow(large_popup_shadow())
            .child(composer_clickable(
                lan_button("lan-pick-image",
                           lan_text("▧ 图片 · 直接显示预览", "▧ Image · preview inline"), idle,
                           palette),
                cx,
                [](LanManagementPage& p, LanPageContext& pcx) {
                    (void)handle_lan_trigger(p, "lan-pick-image", pcx);
                }))
            .child(composer_clickable(
                lan_button("lan-pick-files",
                           lan_text("↗ 文件 · 发送任意类型文件", "↗ File · send any file type"),
                           idle, palette),
                cx, [](LanManagementPage& p, LanPageContext& pcx) {
                    (void)handle_lan_trigger(p, "lan-pick-files", pcx);
                }));
    // A press on the card stays there; one anywhere else on the page closes the menu.
    card.on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                           // The press would otherwise reach the layer's handler as well, which
                           // takes the menu away before the click on an entry is complete.
                           window.stop_propagation();
                       });
    // The key is part of the animation's id: redraws with the same key carry on the same pop-in,
    // and a new key starts another.
    auto popping = uikit::with_animation(
        uikit::element_id("lan-attach-menu-in", static_cast<std::size_t>(animation_key)),
        with_motion_duration(0, 120'000'000, kLanEaseOut), std::move(card),
        [](Div element, float delta) {
            // The card fades in while sinking 4 px. At delta 0 it is invisible with its bottom at
            // 104 px, at 0.5 half visible at 102 px, and at 1 it rests at 100 px.
            return std::move(element).opacity(delta).absolute().left(px(176)).bottom(
                px(100 + 4 * delta));
        });
    // An inset of zero makes the layer fill its parent, which is how it catches a press anywhere
    // outside the card.
    Div layer =
        uikit::div().id("lan-attach-layer").absolute().inset(px(0)).child(std::move(popping));
    // The press that closes the menu goes no further: on the attach button it would otherwise
    // become a click that opens the menu again.
    layer.on_mouse_down(uikit::MouseButton::Left,
                        cx.listener([](LanManagementPage& p, const uikit::MouseDownEvent&,
                                       uikit::Window& window, LanPageContext& pcx) {
                            window.stop_propagation();
                            p.attach_menu_open = false;
                            pcx.notify();
                        }));
    return uikit::AnyElement(std::move(layer));
}

}  // namespace qm
