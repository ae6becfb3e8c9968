// The rows of the LAN page's message list.

#include "ui/management/lan/lan_message_row.h"

#include <filesystem>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/management/lan/lan_message_view.h"
#include "ui/management/lan/lan_page_view.h"
#include "ui/management/lan_composer/lan_composer.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AnyElement;
using uikit::Div;
using uikit::px;

namespace {

// A row button: drawn faded while busy, and then its click does nothing.
Div lan_row_button(const LanMessageRowInputs& inputs, std::string id, std::string label,
                   LanRowAction action, std::string target) {
    Div button = lan_button_keyed(std::move(id), std::move(label), !inputs.busy, *inputs.palette);
    if (!inputs.busy && inputs.act) {
        button.on_click([act = inputs.act, action, target = std::move(target)](
                            const uikit::ClickEvent&, uikit::Window&, uikit::App& app) {
            act(action, target, app);
        });
    }
    return button;
}

// The name a file chip shows. A received file shows the name it has on disk: two received files
// of one name are saved under two names ("<id>-<name>" for the second), while the stored message
// keeps the declared name of each, so the disk names are what tells them apart (and what the
// user finds on Reveal). An outgoing file shows the name the user chose; its staged copy's name
// is the outbox's own.
std::string lan_attachment_shown_name(bool outgoing, const Json& attachment) {
    if (!outgoing) {
        const std::string on_disk =
            std::filesystem::path(lan_json_text(attachment, "localPath")).filename().string();
        if (!on_disk.empty() && on_disk != "." && on_disk != "..") {
            return on_disk;
        }
    }
    return lan_json_text(attachment, "name");
}

AnyElement lan_attachment_block(const LanMessageRowInputs& inputs, bool outgoing,
                                const Json& attachment) {
    const ThemeTokens& palette = *inputs.palette;
    const std::string id = lan_json_text(attachment, "id");
    Div block = uikit::div();
    block.flex().flex_col().gap(px(6));

    bool shown_as_image = false;
    if (is_image_attachment(attachment)) {
        const LanAttachmentPicture picture =
            inputs.picture ? inputs.picture(lan_json_text(attachment, "localPath"),
                                            lan_json_text(attachment, "sha256"))
                           : LanAttachmentPicture{};
        shown_as_image = picture.state != LanAttachmentPicture::State::Failed;
        if (picture.state == LanAttachmentPicture::State::Ready && picture.image) {
            const LanPreviewSize size = fit_lan_attachment_preview(picture.width, picture.height);
            Div frame = uikit::div();
            frame.id("lan-image:" + id)
                .w(px(size.width))
                .h(px(size.height))
                .rounded(6.0f)
                .overflow_hidden()
                .cursor(uikit::CursorStyle::PointingHand)
                .child(uikit::img(picture.image).size_full());
            if (!inputs.busy && inputs.open_preview) {
                frame.on_click([open = inputs.open_preview, attachment](
                                   const uikit::ClickEvent&, uikit::Window&, uikit::App& app) {
                    open(attachment, app);
                });
            }
            block.child(std::move(frame));
        } else if (shown_as_image) {
            block.child(
                uikit::div()
                    .h(px(72))
                    .flex()
                    .items_center()
                    .justify_center()
                    .text_color(theme_color_hsla(palette.text_muted))
                    .child(uikit::text(process_ui_string("图片加载中…", "Loading image…"))));
        }
    }

    Div chip = uikit::div();
    chip.flex()
        .flex_row()
        .flex_wrap()
        .items_center()
        .gap(px(6))
        // The name takes the remaining width. Sized from its own text, it widens the bubble up
        // to the row's widest first; a name too long even then is cut with "…" on one line,
        // like the composer's chips, instead of running past the bubble.
        .child(uikit::div()
                   .id("lan-file-name:" + id)
                   .flex_grow()
                   .flex_shrink()
                   .min_w(px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .text_size(11)
                   .child(uikit::text(lan_attachment_shown_name(outgoing, attachment))))
        .child(
            uikit::div()
                .text_size(10)
                .text_color(theme_color_hsla(palette.text_muted))
                .child(uikit::text(format_lan_byte_size(lan_json_count(attachment, "sizeBytes")))));
    if (!shown_as_image) {
        chip.child(lan_row_button(inputs, "lan-open:" + id, process_ui_string("打开", "Open"),
                                  LanRowAction::OpenAttachment, id));
    }
    chip.child(lan_row_button(inputs, "lan-reveal:" + id, process_ui_string("定位", "Reveal"),
                              LanRowAction::RevealAttachment, id));
    block.child(std::move(chip));
    return block;
}

AnyElement lan_progress_bar(const ThemeTokens& palette, unsigned percent) {
    return uikit::div()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(6))
        .child(uikit::div()
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(px(0))
                   .h(px(4))
                   .rounded(9999.0f)
                   .bg(theme_color_hsla(palette.border))
                   .child(uikit::div()
                              .h_full()
                              .w(uikit::relative(static_cast<float>(percent) / 100.0f))
                              .rounded(9999.0f)
                              .bg(theme_color_hsla(palette.accent))))
        .child(uikit::div()
                   .text_size(10)
                   .text_color(theme_color_hsla(palette.text_muted))
                   .child(uikit::text(std::to_string(percent) + "%")));
}

}  // namespace

AnyElement build_lan_message_row(const LanMessageRowInputs& inputs, std::size_t index) {
    if (index >= inputs.messages.size() || inputs.palette == nullptr || inputs.theme == nullptr)
        return AnyElement(uikit::div());
    const Json& message = inputs.messages[index];
    const ThemeTokens& palette = *inputs.palette;
    const std::string id = lan_json_text(message, "id");
    const bool outgoing = lan_message_is_outgoing(message);
    const std::string time = lan_message_time_text(message);

    Div column = uikit::div();
    column.flex().flex_col().gap(px(6)).min_w(px(0)).max_w(px(440));

    // Group header: who sent it and when, in the conversation of all devices.
    if (lan_message_has_group_header(message, inputs.conversations,
                                     inputs.selected_conversation_id)) {
        column.child(uikit::div()
                         .flex()
                         .flex_row()
                         .gap(px(8))
                         .text_size(10)
                         .text_color(theme_color_hsla(palette.text_muted))
                         .child(uikit::text(lan_json_text(message, "senderAlias")))
                         .child(uikit::text(time)));
    }

    // Bubble: text, attachments, progress.
    Div bubble = uikit::div();
    bubble.flex().flex_col().p(px(10)).rounded(9.0f).gap(px(7)).bg(
        theme_color_hsla(outgoing ? palette.tab_active : palette.surface));
    if (std::string text = lan_json_text(message, "text"); !text.empty())
        bubble.child(uikit::text(std::move(text)));
    for (const Json& attachment : lan_json_array(message, "attachments"))
        bubble.child(lan_attachment_block(inputs, outgoing, attachment));
    if (const auto percent = lan_delivery_percent(message))
        bubble.child(lan_progress_bar(palette, *percent));
    column.child(std::move(bubble));

    // Status line of an outgoing message.
    if (outgoing) {
        Div line = uikit::div();
        line.flex()
            .flex_row()
            .flex_wrap()
            .items_center()
            .gap(px(6))
            .text_size(10)
            .text_color(theme_color_hsla(palette.text_muted))
            .child(uikit::text(lan_status_line_text(message)));
        if (auto reasons = lan_delivery_error_tooltip(message)) {
            // Over the link only its reasons show, not the row's time as well (the row is not
            // hovered through it).
            line.child(attach_lan_tooltip(
                uikit::div()
                    .id("lan-delivery-error:" + id)
                    .occlude()
                    .text_color(theme_color_hsla(palette.error))
                    .child(uikit::text(process_ui_string("查看原因", "View reason"))),
                std::move(*reasons), *inputs.theme, inputs.dark));
        }
        if (lan_message_offers_retry(message)) {
            line.child(lan_row_button(inputs, "lan-retry:" + id, process_ui_string("重试", "Retry"),
                                      LanRowAction::Retry, id));
        }
        if (lan_message_offers_cancel(message)) {
            line.child(lan_row_button(inputs, "lan-cancel:" + id,
                                      process_ui_string("取消", "Cancel"), LanRowAction::Cancel,
                                      id));
        }
        column.child(std::move(line));
    }

    Div row = uikit::div();
    row.id("lan-message:" + id).flex().flex_row().w_full().child(std::move(column));
    if (outgoing)
        row.justify_end();
    else
        row.justify_start();
    row = attach_lan_tooltip(std::move(row), time, *inputs.theme, inputs.dark);
    return AnyElement(uikit::div().w_full().py(px(6)).px_(px(16)).child(std::move(row)));
}

}  // namespace qm
