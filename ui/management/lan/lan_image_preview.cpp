/*
 * Draws the overlay for the attachment in page.preview and gives the message rows the state of
 * their pictures. Both paths ask lan_image_for with the page, a path and a signature, so pictures
 * and their progress live on the page and each render asks again. The render turns the
 * attachment's JSON into a plain struct, then builds the header, picture stage and footer into a
 * card on a backdrop. Closing clears page.preview and requests a redraw, after which the render
 * returns an empty element; Open and Reveal hand the attachment's id to run_action.
 */
#include "ui/management/lan/lan_image_preview.h"

#include <utility>

#include "core/util/json_params.h"
#include "ui/management/lan/lan_composer_page.h"
#include "ui/management/lan/lan_message_view.h"
#include "ui/management/lan/lan_page_view.h"
#include "ui/management/lan_composer/lan_composer.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Div;
using uikit::px;
using LanPageContext = uikit::Context<LanManagementPage>;

namespace {

// The type is tested before the read, so an id stored as the number 5 gives an empty string
// instead of a failed conversion.
std::string preview_text(const Json& object, std::string_view key) {
    const Json* value = json_member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A press stays inside the element and never reaches the backdrop.
void keep_presses(Div& element) {
    // The backdrop closes the preview on a left press, so a left press that bubbled up from the
    // card would close it before a button's click could complete.
    element.on_mouse_down(uikit::MouseButton::Left,
                          [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                              window.stop_propagation();
                          });
}

// Takes the element by value and returns it, so a call can sit inside a child() chain. The
// listener owns the action; its lambda is not mutable, so the action must be callable as const.
template <class F>
Div clickable(Div element, LanPageContext& cx, F action) {
    element.on_click(cx.listener(
        [action = std::move(action)](LanManagementPage& page, const uikit::ClickEvent&,
                                     uikit::Window&, LanPageContext& pcx) { action(page, pcx); }));
    return element;
}

// Shared by ×, Close and the backdrop. The notify is what gets the page redrawn without the
// overlay; clearing the preview alone would leave it on screen until something else caused a
// redraw.
void close_preview(LanManagementPage& page, LanPageContext& cx) {
    page.preview.reset();
    cx.notify();
}

}  // namespace

LanPreviewAttachment read_lan_preview_attachment(const Json& attachment) {
    // Designated initializers must follow the member order of the struct, so a reordered struct
    // needs the same change here.
    LanPreviewAttachment read{.id = preview_text(attachment, "id"),
                              .name = preview_text(attachment, "name"),
                              .local_path = preview_text(attachment, "localPath"),
                              .sha256 = preview_text(attachment, "sha256")};
    // Any non-negative integer counts, however the JSON value holds it.
    read.size_bytes = lan_json_count(attachment, "sizeBytes");
    return read;
}

// The picture is asked for first, since that call may start the load; only when it yields nothing
// does the cache lookup decide between failed and the default state.
LanAttachmentPicture lan_attachment_picture(LanManagementPage& page, const std::string& path,
                                            const std::string& signature, LanPageContext& cx) {
    LanAttachmentPicture picture;
    const std::optional<LanImage> image =
        lan_image_for(page, LanImageKind::Attachment, path, signature, cx);
    // Both tests are needed: the optional can hold an entry whose image is null, and that must not
    // count as ready.
    if (image && image->image) {
        picture.state = LanAttachmentPicture::State::Ready;
        picture.image = image->image;
        picture.width = image->width;
        // An entry that is present but gave no image means failure; with no entry, the state keeps
        // its initial value. The key is made from kind and path, without the signature.
        picture.height = image->height;
    } else if (page.image_cache.contains(lan_image_key(LanImageKind::Attachment, path))) {
        picture.state = LanAttachmentPicture::State::Failed;
    }
    return picture;
}

uikit::AnyElement render_lan_image_preview(LanManagementPage& page, LanPageContext& cx) {
    // The dereference below needs a set preview, so this check must stay ahead of it.
    if (!page.preview)
        return uikit::AnyElement(uikit::div());
    const ThemeTokens& palette = lan_page_palette(page);
    const LanPreviewAttachment attachment = read_lan_preview_attachment(*page.preview);
    const uikit::Rgba muted = theme_color_rgba(palette.text_muted);

    // The text column may shrink to zero width, so a long file name gives way instead of pushing
    // the close button out of the card.
    Div header = uikit::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .gap(px(8))
                     .child(uikit::div()
                                .flex()
                                .flex_col()
                                .flex_1()
                                .min_w(px(0))
                                .gap(px(3))
                                .child(uikit::div().child(uikit::text(attachment.name)))
                                .child(uikit::div().text_size(11).text_color(muted).child(
                                    uikit::text(format_lan_byte_size(attachment.size_bytes)))))
                     .child(clickable(lan_button("lan-preview-close", "×", true, palette), cx,
                                      close_preview));

    // The stage is as high as the picture, up to 460 px; beyond that (or when the window leaves
    // it less) it scrolls from the picture's top, so the picture keeps its size and proportions
    // and all of it can be reached. Centred across.
    Div stage = uikit::div()
                    .id("lan-preview-image-stage")
                    .flex()
                    .flex_col()
                    .items_center()
                    .max_h(px(460))
                    .min_h(px(0))
                    .overflow_y_scroll();
    // The Preview kind is part of the request, so this is a different request from the rows'
    // Attachment one even for the same path. Loading and failure are not told apart here; both
    // show the one message below.
    const std::optional<LanImage> image =
        lan_image_for(page, LanImageKind::Preview, attachment.local_path, attachment.sha256, cx);
    if (image && image->image) {
        // The 680 px width bound fits the card: 720 less 12 px padding and a 1 px border on each
        // side leaves 694.
        const LanFittedSize fitted = fit_lan_image(image->width, image->height, 680, 420);
        // Without flex_none the column could squash the picture to the stage's height, and there
        // would be nothing to scroll.
        stage.child(uikit::img(image->image)
                        .id(uikit::ElementId("lan-preview-image"))
                        .w(px(fitted.width))
                        .h(px(fitted.height))
                        .flex_none()
                        .max_w(uikit::percent(100)));
    } else {
        stage.child(uikit::div().p(px(30)).text_color(muted).child(uikit::text(
            lan_text("图片预览正在加载或不可用", "Image preview is loading or unavailable"))));
    }

    // Passed to Open and Reveal only; × and Close get true, so the overlay can be dismissed while
    // an operation runs.
    const bool idle = !page.busy;
    // The listeners run after this function has returned, so each keeps its own copy of the id
    // rather than a reference to the local attachment.
    const std::string id = attachment.id;
    Div footer =
        uikit::div()
            .flex()
            .flex_row()
            .flex_wrap()
            .justify_end()
            .gap(px(6))
            .child(clickable(lan_button("lan-preview-open",
                                        lan_text("用系统打开", "Open with system"), idle, palette),
                             cx,
                             [id](LanManagementPage& p, LanPageContext& pcx) {
                                 run_action(p, lan_actions::OpenAttachment{id}, false, 0, pcx);
                             }))
            .child(clickable(
                lan_button("lan-preview-reveal", lan_text("定位", "Reveal"), idle, palette), cx,
                [id](LanManagementPage& p, LanPageContext& pcx) {
                    run_action(p, lan_actions::RevealAttachment{id}, false, 0, pcx);
                }))
            .child(
                clickable(lan_button("lan-preview-done", lan_text("关闭", "Close"), true, palette),
                          cx, close_preview));

    // The height is capped at the backdrop's inner area. The stage has a minimum height of zero,
    // so in a low window it can give up height while the header and footer stay in view.
    Div card = uikit::div()
                   .id("lan-preview-card")
                   .flex()
                   .flex_col()
                   .gap(px(10))
                   .w(px(720))
                   .max_w(uikit::percent(100))
                   .max_h(uikit::percent(100))
                   .rounded(9)
                   .p(px(12))
                   .border(1.0f)
                   .border_color(theme_color_rgba(palette.border))
                   .bg(theme_color_rgba(palette.surface))
                   .child(std::move(header))
                   .child(std::move(stage))
                   .child(std::move(footer));
    // Must come before the card is moved into the backdrop; afterwards the handler would land on a
    // moved-from element.
    keep_presses(card);

    // The 16 px padding keeps a margin around the card: on a page 600 px wide, the card's 100
    // percent limit is 568 px.
    Div backdrop = uikit::div()
                       .id("lan-preview-backdrop")
                       .absolute()
                       .inset(px(0))
                       .flex()
                       .items_center()
                       .justify_center()
                       .p(px(16))
                       .bg(uikit::rgba(0x00000088))
                       .child(std::move(card));
    // Closes on the press, not on a completed click, so a drag that starts in the card and ends
    // out here leaves the preview open.
    backdrop.on_mouse_down(
        uikit::MouseButton::Left,
        cx.listener([](LanManagementPage& p, const uikit::MouseDownEvent&, uikit::Window&,
                       LanPageContext& pcx) { close_preview(p, pcx); }));
    return uikit::AnyElement(std::move(backdrop));
}

}  // namespace qm
