// The card view of the copy toast: a leading badge or picture, the text column (title, item
// line, preview, message, error, action buttons) and a close button that shows while the pointer
// is over the card. The view keeps nothing: every handler captures the card as it was drawn
// (presentation, window, card id, alive flag) and does nothing unless that card is still
// current when the event comes.

#include "ui/copy_toast/copy_toast_card.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/link_finder/link_finder.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/content/item_card.h"
#include "ui/content/step_list.h"
#include "ui/copy_toast/copy_toast_actions.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/theme/theme_colors.h"
#include "uikit/animation.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Rgba;

// The width of the flow an item's body is laid out in.
constexpr float kToastContentWidth = 280;

std::string size_line(std::uint32_t width, std::uint32_t height) {
    return fmt::format("{} × {}", width, height);
}

uikit::AnyElement one_line(std::string text, float size, Rgba color) {
    return div()
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .text_size(size)
        .text_color(color)
        .child(uikit::text(std::move(text)));
}

// The picture or the status badge at the card's left.
uikit::AnyElement leading_visual(const CopyToastOverlay& overlay, const ToastCard& card,
                                 Rgba status) {
    if (card.preview_image) {
        ItemCard body;
        body.payload = card.payload;
        body.preview_image =
            ContentImage{card.preview_image, static_cast<float>(card.preview_width),
                         static_cast<float>(card.preview_height)};
        return render_item_card_body(body, overlay.appearance, overlay.dark);
    }
    Div badge = div();
    badge.id("toast-badge", static_cast<std::size_t>(card.id))
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .size(px(24))
        .rounded(6.0f)
        .bg(status.opacity(overlay.dark ? 0.2f : 0.12f));
    if (auto icon = token_icon(overlay.appearance, toast_badge_icon(card.payload), status, 13))
        badge.child(std::move(*icon));
    return badge;
}

// The item's body below the item line while no picture is shown: files, steps, text.
uikit::AnyElement content_preview(const CopyToastOverlay& overlay, const ToastCard& card) {
    if (card.content && std::holds_alternative<RichSegmentsModel>(*card.content)) {
        // Messenger rich text with its pictures, in the card's narrow flow.
        const InlineFlowStyle style{4, kToastContentWidth, 11, 1.35f};
        return div().w_full().max_h(px(56)).overflow_hidden().child(
            render_step_list(toast_item_id(card.payload), *card.content, card.content_resources,
                             style, overlay.appearance, overlay.dark, BodyHoverArgs{}));
    }
    ItemCard body;
    body.payload = card.payload;
    if (card.content) {
        if (const auto* steps = std::get_if<StepPresentation>(&*card.content)) {
            body.step_presentation = *steps;
            body.step_resources = card.content_resources;
        }
    }
    return render_item_card_body(body, overlay.appearance, overlay.dark);
}

struct ButtonLook {
    Rgba text;
    Rgba muted;
    Rgba border;
    Rgba background;
    Rgba hover;
};

// One action button; `enabled` decides its look and whether its click runs `action_id`.
Div action_button(std::string_view action_id, std::size_t index, std::string label,
                  std::optional<std::string_view> icon, const ButtonLook& look, bool enabled,
                  const CopyToastOverlay& overlay, const ToastCardRef& ref,
                  uikit::Context<CopyToastOverlay>& cx) {
    Div button = div();
    button.id(std::string(action_id), index)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .gap(px(4))
        .py(px(3))
        .px_(px(7))
        .border(1.0f)
        .border_color(look.border)
        .rounded(5.0f)
        .bg(look.background)
        .text_size(11)
        .text_color(look.text)
        .whitespace_nowrap();
    if (icon) {
        if (auto drawn = token_icon(overlay.appearance, *icon, look.muted, 12))
            button.child(std::move(*drawn));
    }
    button.child(uikit::text(std::move(label)));
    // The press stays on the button, so a quick second click never reaches the card's double
    // click.
    button.on_mouse_down(uikit::MouseButton::Left,
                         [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                             window.stop_propagation();
                         });
    if (!enabled) {
        button.opacity(0.5f);
        return button;
    }
    const Rgba hover = look.hover;
    button.cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
        .on_click(cx.listener([ref, action = std::string(action_id)](
                                  CopyToastOverlay& view, const uikit::ClickEvent&,
                                  uikit::Window& window, uikit::Context<CopyToastOverlay>& vcx) {
            if (!is_toast_card_current(view, ref))
                return;
            run_toast_card_action(view, ref.card_id, action, window, vcx);
        }));
    return button;
}

uikit::AnyElement action_row(const CopyToastOverlay& overlay, const ToastCard& card,
                             const ThemeTokens& palette, bool enabled, const ToastCardRef& ref,
                             uikit::Context<CopyToastOverlay>& cx) {
    ButtonLook look{theme_color_rgba(palette.text), theme_color_rgba(palette.text_muted),
                    theme_color_rgba(palette.border), theme_color_rgba(palette.selected),
                    theme_color_rgba(palette.tab_active)};
    Div row = div();
    row.flex().flex_row().flex_wrap().gap(px(5)).mt(px(3)).min_w(px(0));
    row.child(action_button(kToastPasteAction, static_cast<std::size_t>(card.id),
                            std::string(process_ui_text("粘贴", "Paste")), std::nullopt, look,
                            enabled, overlay, ref, cx));
    look.background = theme_color_rgba(palette.surface);
    for (const RowAction& action : card.quick_actions) {
        const std::string_view id = toast_quick_action_id(action);
        if (id.empty())
            continue;
        std::string_view icon = "pin";
        if (action.kind == kRowActionSimulate)
            icon = "keyboard";
        else if (action.kind == kRowActionOpen)
            icon = action.open_target_kind == kOpenTargetUri ? "link" : "folder-open";
        row.child(action_button(id, static_cast<std::size_t>(card.id),
                                toast_quick_action_label(action), icon, look, enabled, overlay, ref,
                                cx));
    }
    return row;
}

uikit::AnyElement close_button(const CopyToastOverlay& overlay, const ToastCard& card,
                               const ThemeTokens& palette, bool current, const ToastCardRef& ref,
                               uikit::Context<CopyToastOverlay>& cx) {
    const std::string group = fmt::format("{}{}", kToastCardGroupPrefix, card.id);
    const Rgba hover = theme_color_rgba(palette.tab_active);
    Div button = div();
    button.id(std::string(kToastCloseId), static_cast<std::size_t>(card.id))
        .absolute()
        .top(px(6))
        .right(px(6))
        .size(px(20))
        .rounded(6.0f)
        .flex()
        .items_center()
        .justify_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .opacity(0.0f)
        .group_hover(group, [](uikit::Style& s) { s.opacity = 1.0f; })
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    if (auto icon =
            token_icon(overlay.appearance, "close", theme_color_rgba(palette.text_muted), 12))
        button.child(std::move(*icon));
    button.on_mouse_down(uikit::MouseButton::Left,
                         [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                             window.stop_propagation();
                         });
    if (current) {
        // The close button works on a busy card too.
        button.on_click(
            cx.listener([ref](CopyToastOverlay& view, const uikit::ClickEvent&,
                              uikit::Window& window, uikit::Context<CopyToastOverlay>& vcx) {
                window.stop_propagation();
                if (!is_toast_card_current(view, ref))
                    return;
                dismiss_toast_card(view, ref.card_id, std::chrono::steady_clock::now());
                vcx.notify();
            }));
    }
    return button;
}

}  // namespace

const Json* toast_clip_item(const Json& payload) {
    if (!payload.is_object())
        return nullptr;
    const auto found = payload.find("clipItem");
    return found != payload.end() && found->is_object() ? &*found : nullptr;
}

std::string toast_item_id(const Json& payload) {
    const Json* item = toast_clip_item(payload);
    return item ? std::string(string_member_view(*item, "id").value_or("")) : std::string();
}

Rgba toast_status_color(const Json& payload, const ThemeTokens& palette, bool dark) {
    const std::string_view kind = string_member_view(payload, "kind").value_or("");
    if (kind == "success")
        return theme_color_rgba(dark ? "#4cc38a" : "#2e9d5b");
    if (kind == "warning")
        return theme_color_rgba(dark ? "#f0b34c" : "#c27c0e");
    if (kind == "error")
        return theme_color_rgba(palette.error);
    return theme_color_rgba(palette.accent);
}

namespace {

// A plain text that is one web link and nothing else: a copied address, which the card names as
// a link although the history keeps it as text.
bool is_copied_address(const Json& clip_item) {
    const std::optional<std::string_view> text = string_member_view(clip_item, "displayText");
    if (!text)
        return false;
    const std::string_view trimmed = trim_unicode(*text);
    const std::vector<ContentLink> links = find_content_links(trimmed);
    return links.size() == 1 && links.front().start == 0 && links.front().end == trimmed.size();
}

}  // namespace

std::string_view toast_item_label(const Json& clip_item) {
    const std::string_view kind = string_member_view(clip_item, "kind").value_or("");
    if (kind == "FileClipItem")
        return process_ui_text("文件", "Files");
    if (kind == "HtmlClipItem")
        return process_ui_text("富文本", "Rich text");
    if (kind == "StepClipItem")
        return process_ui_text("步骤", "Steps");
    if (kind == "LinkClipItem")
        return process_ui_text("链接", "Link");
    if (kind == "QQRichTextItem")
        return process_ui_text("聊天富文本", "Chat rich text");
    if (kind == "ImageClipItem")
        return process_ui_text("图片", "Image");
    if (kind == "TextClipItem" && is_copied_address(clip_item))
        return process_ui_text("链接", "Link");
    return process_ui_text("文本", "Text");
}

std::string_view toast_badge_icon(const Json& payload) {
    const Json* item = toast_clip_item(payload);
    if (!item)
        return "clipboard";
    const std::optional<std::string_view> kind = string_member_view(*item, "kind");
    if (!kind)
        return "clipboard";
    if (*kind == "FileClipItem")
        return "file";
    if (*kind == "ImageClipItem")
        return "image";
    return "text";
}

std::string toast_preview_line(const Json& clip_item, std::uint32_t width, std::uint32_t height) {
    if (string_member_view(clip_item, "kind") == std::optional<std::string_view>("ImageClipItem"))
        return size_line(width, height);
    for (const std::string_view key : {"displayText", "summary", "title"}) {
        if (const auto value = string_member_view(clip_item, key); value && !value->empty())
            return collapse_unicode_white_space(*value);
    }
    if (const auto paths = clip_item.find("filePaths");
        paths != clip_item.end() && paths->is_array()) {
        for (const Json& path : *paths) {
            if (!path.is_string())
                continue;
            const std::string& text = path.get_ref<const std::string&>();
            const auto cut = text.find_last_of("\\/");
            return cut == std::string::npos ? text : text.substr(cut + 1);
        }
    }
    return size_line(width, height);
}

uikit::AnyElement render_toast_card(uikit::Window&, const CopyToastOverlay& overlay,
                                    const ToastCard& card, uikit::Context<CopyToastOverlay>& cx) {
    const ThemeTokens& palette = toast_palette(overlay);
    const bool dark = overlay.dark;
    const ToastCardRef ref = capture_toast_card(overlay, card);
    // Handlers only for a card that is current as drawn; each checks again when it runs.
    const bool current = is_toast_card_current(overlay, ref);
    const bool leaving = card.leaving();
    const Json* item = toast_clip_item(card.payload);
    const Rgba status = toast_status_color(card.payload, palette, dark);

    Div column = div();
    column.flex()
        .flex_col()
        .justify_center()
        .gap(px(2))
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(px(0))
        .min_w(px(0))
        .min_h(px(24))
        .pr(px(16));
    if (const auto title = string_member_view(card.payload, "title"); title && !is_blank(*title)) {
        column.child(div()
                         .id("toast-title", static_cast<std::size_t>(card.id))
                         .text_size(12)
                         .font_weight(uikit::FontWeight::Semibold)
                         .text_color(theme_color_rgba(palette.text))
                         .child(uikit::text(std::string(trim_unicode(*title)))));
    }
    if (item) {
        std::string line(toast_item_label(*item));
        if (const auto source = string_member_view(*item, "sourceProcessName");
            source && !source->empty())
            line += fmt::format(" · {}", clip_source_display_name(*source));
        column.child(
            div()
                .id("toast-item-line", static_cast<std::size_t>(card.id))
                .min_w(px(0))
                .child(one_line(std::move(line), 11, theme_color_rgba(palette.text_muted))));
        if (card.preview_image) {
            column.child(div()
                             .id("toast-preview-line", static_cast<std::size_t>(card.id))
                             .min_w(px(0))
                             .child(one_line(
                                 toast_preview_line(*item, card.preview_width, card.preview_height),
                                 11, theme_color_rgba(palette.text_secondary))));
        } else {
            column.child(div()
                             .id("toast-content", static_cast<std::size_t>(card.id))
                             .min_w(px(0))
                             .child(content_preview(overlay, card)));
        }
    }
    if (const auto message = string_member_view(card.payload, "message");
        message && !is_blank(*message)) {
        column.child(div()
                         .id("toast-message", static_cast<std::size_t>(card.id))
                         .text_size(12)
                         .line_height(1.45f)
                         .text_color(theme_color_rgba(palette.text_secondary))
                         .line_clamp(3)
                         .overflow_hidden()
                         .child(uikit::text(std::string(trim_unicode(*message)))));
    }
    if (card.error_text) {
        column.child(div()
                         .id("toast-error", static_cast<std::size_t>(card.id))
                         .text_size(11)
                         .line_height(1.35f)
                         .text_color(theme_color_rgba(palette.error))
                         .child(uikit::text(*card.error_text)));
    }
    if (item) {
        const bool enabled = current && !leaving && !card.busy;
        column.child(action_row(overlay, card, palette, enabled, ref, cx));
    }

    const float soft = dark ? 0.18f : 0.06f;
    const float wide = dark ? 0.30f : 0.10f;
    Div root = div();
    root.id(std::string(kToastCardId), static_cast<std::size_t>(card.id))
        .group(fmt::format("{}{}", kToastCardGroupPrefix, card.id))
        .w_full()
        .flex()
        .flex_row()
        .items_start()
        .flex_none()
        .relative()
        .p(px(8))
        .gap(px(8))
        .border(1.0f)
        .border_color(theme_color_rgba(palette.border).opacity(0.7f))
        .bg(theme_color_rgba(palette.surface))
        .text_size(13)
        .text_color(theme_color_rgba(palette.text));
    // A window cut to its cards (no compositing manager) has no pixels beside a card to round
    // its corners into or to cast a shadow on.
    if (!overlay.shaped_to_cards) {
        root.rounded(9.0f).shadow({uikit::BoxShadow{Rgba{0, 0, 0, soft}, {0, 1}, 2, 0},
                                   uikit::BoxShadow{Rgba{0, 0, 0, wide}, {0, 4}, 10, 0}});
    }
    root.child(leading_visual(overlay, card, status))
        .child(std::move(column))
        .child(close_button(overlay, card, palette, current, ref, cx));

    if (current) {
        root.on_hover(cx.listener([ref](CopyToastOverlay& view, bool hovered, uikit::Window&,
                                        uikit::Context<CopyToastOverlay>& vcx) {
            if (!is_toast_card_current(view, ref))
                return;
            set_toast_card_hovered(view, ref.card_id, hovered, vcx);
        }));
        if (item && !leaving) {
            root.on_mouse_down(
                uikit::MouseButton::Left,
                cx.listener([ref](CopyToastOverlay& view, const uikit::MouseDownEvent& event,
                                  uikit::Window& window, uikit::Context<CopyToastOverlay>& vcx) {
                    if (event.click_count != 2 || !is_toast_card_current(view, ref))
                        return;
                    run_toast_card_action(view, ref.card_id, kToastEditAction, window, vcx);
                }));
            root.on_mouse_down(
                uikit::MouseButton::Right,
                cx.listener([ref](CopyToastOverlay& view, const uikit::MouseDownEvent& event,
                                  uikit::Window& window, uikit::Context<CopyToastOverlay>& vcx) {
                    if (!is_toast_card_current(view, ref))
                        return;
                    open_toast_card_menu(view, ref.card_id, event.position, window, vcx);
                }));
        }
    }

    const std::size_t key = static_cast<std::size_t>(card.id);
    if (leaving) {
        return uikit::with_animation(
            uikit::element_id(std::string(kToastExitId), key),
            uikit::Animation{std::chrono::milliseconds(kToastExitMs), uikit::ease_out_quint},
            std::move(root), [](Div d, float t) { return std::move(d).opacity(1.0f - t); });
    }
    return uikit::AnyElement(std::move(root));
}

}  // namespace qm
