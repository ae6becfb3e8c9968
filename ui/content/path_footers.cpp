/*
 * Builds the bodies for a single image file and for a text that is one path, choosing between
 * picture, text, chips and "Missing" pill from what the resources hold for that path. Both public
 * bodies use render_file_image_thumb, which takes its size from file_image_thumb_size and its
 * backdrop from file_image_checkerboard. Those three pass the window scale through
 * effective_scale, so their divisions agree. Badges are positioned absolutely, so the block that
 * receives one has to be `relative`.
 */
#include "ui/content/path_footers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/inline_layout.h"
#include "ui/content/text_body.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/alpha_checkerboard.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

// The red the "Missing" pill is tinted with.
constexpr uikit::Rgba kMissingRed{198.0f / 255, 40.0f / 255, 40.0f / 255, 1};

// `first` x (1 - weight) + `second` x weight, channel by channel, the channels clamped first.
uikit::Rgba blend(uikit::Rgba first, uikit::Rgba second, float weight) {
    // Clamping covers the channels but not `weight`, which callers keep between 0 and 1. Alpha is
    // mixed like the colours: 0.2 and 1.0 at weight 0.12 give 0.2 x 0.88 + 0.12 = 0.296.
    const auto mix = [weight](float a, float b) {
        return std::clamp(a, 0.0f, 1.0f) * (1 - weight) + std::clamp(b, 0.0f, 1.0f) * weight;
    };
    return {mix(first.r, second.r), mix(first.g, second.g), mix(first.b, second.b),
            mix(first.a, second.a)};
}

// The result is finite and above or equal to 1, so it can be divided by freely. A NaN, infinite,
// zero or negative scale counts as 1, and so does a value such as 1.0003 that is only rounding
// noise above 1.
float effective_scale(float scale) {
    return std::isfinite(scale) && scale > 1.0005f ? scale : 1.0f;
}

uikit::AnyElement text_body(const LinkedText& text, const DesignTokens& tokens, bool dark,
                            const BodyTextArgs& args) {
    return render_text_body(args.id, args.secondary, text, args.style, tokens.themes, dark,
                            args.open, args.sink);
}

// The name line of the one-image footer: the caption, or the framed name with "Open".
uikit::AnyElement image_name_line(std::string_view row_key, const FileListModel& model,
                                  const FileEntry& entry, float available_width,
                                  const DesignTokens& tokens, bool dark,
                                  FileOpenCallback open_callback) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    // A width that is not finite, or is below 1, becomes 1, so the limit handed to the layout is a
    // usable length.
    const float max_width = std::max(1.0f, std::isfinite(available_width) ? available_width : 1);
    std::string name = collapse_ascii_whitespace(entry.name);
    // The caption layout has neither frame nor button, so `open_callback` is used only in the
    // framed form below. Both forms shorten the name to one line and give the full path in the
    // tooltip.
    if (model.caption_layout()) {
        return div()
            .id("history-image-file-caption")
            .min_w(px(0))
            .max_w(px(max_width))
            .overflow_hidden()
            .whitespace_nowrap()
            .text_ellipsis()
            .text_size(12.0f)
            .font_weight(FontWeight::Normal)
            .line_height(1.35f)
            .text_color(theme_color_rgba(palette.text_secondary))
            .tooltip(body_tooltip(entry.path, tokens, dark))
            .child(text(std::move(name)));
    }
    return div()
        .id("history-image-file-footer")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(4))
        .pt(px(2))
        .pb(px(2))
        .pr(px(4))
        .pl(px(8))
        .rounded(6.0f)
        .border(1.0f)
        .border_color(theme_color_rgba(palette.border_secondary).opacity(0.6f))
        .bg(theme_color_rgba(palette.tertiary).opacity(0.75f))
        .min_w(px(0))
        .max_w(px(max_width))
        .text_size(11.0f)
        .line_height(1.3f)
        .child(div()
                   .flex_1()
                   .min_w(px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .text_color(theme_color_rgba(palette.text))
                   .font_weight(FontWeight::Medium)
                   .tooltip(body_tooltip(entry.path, tokens, dark))
                   .child(text(std::move(name))))
        .child(render_file_open_button(row_key, entry, false, tokens, dark,
                                       std::move(open_callback), std::nullopt));
}

}  // namespace

// Works in image pixels and converts to layout pixels at the end. `max_width` is in layout pixels
// and is multiplied by the scale first, while `max_height` is already in image pixels. For an 800
// x 600 picture with limits 200 and 240 at scale 2, the factors are 400/800 = 0.5 and 240/600 =
// 0.4; 0.4 wins, and the result is 800 x 0.4 / 2 = 160 by 120.
uikit::Size file_image_thumb_size(float width, float height, float max_width, float max_height,
                                  float scale) {
    const float w = sizing_side(width);
    const float h = sizing_side(height);
    const float s = effective_scale(scale);
    // The limit of 1 prevents enlargement, and one shared factor for both sides keeps the
    // proportions.
    const float k = std::min({s * sizing_side(max_width) / w, sizing_side(max_height) / h, 1.0f});
    return {w * k / s, h * k / s};
}

ThumbCheckerboard file_image_checkerboard(const ThemeTokens& palette, float scale) {
    const float s = effective_scale(scale);
    // The radius and cell side are divided by the scale so that they keep their size in device
    // pixels: at scale 2 they are 3 and 3.5 layout pixels, again 6 and 7 on screen.
    return {blend(theme_color_rgba(palette.secondary), theme_color_rgba(palette.tertiary), 0.12f),
            blend(theme_color_rgba(palette.tertiary), theme_color_rgba(palette.border), 0.45f),
            6 / s, 7 / s};
}

// The box always gets its computed size and checkerboard, even when `image.image` is empty; an
// empty element then takes the picture's place. The corner radius and border width are divided by
// the scale like the checkerboard's measures, so the layers' rounded corners coincide.
uikit::AnyElement render_file_image_thumb(const ContentImage& image, bool text_image,
                                          std::size_t index, const ThemeTokens& palette,
                                          ImageBoundsCallback image_callback, float max_width,
                                          float max_height, float scale,
                                          const ImageHook& image_hook) {
    using namespace uikit;
    const Size size =
        file_image_thumb_size(image.width, image.height, max_width, max_height, scale);
    const float s = effective_scale(scale);
    const ThumbCheckerboard board = file_image_checkerboard(palette, scale);
    // The hook is asked for an element id only when there is a picture to attach it to; without a
    // hook the picture is built with no id.
    std::optional<ElementId> hooked;
    if (image_hook && image.image)
        hooked = image_hook(text_image, index, image.image);
    // The checkerboard and the picture fill the box; the border is drawn over both so that the
    // picture's edge never covers it.
    AnyElement box =
        div()
            .relative()
            .flex_none()
            .w(px(size.width))
            .h(px(size.height))
            .max_w(full())
            .rounded(6 / s)
            .overflow_hidden()
            .child(canvas([](Bounds, Window&, App&) {},
                          [board](Bounds bounds, Window& window, App&) {
                              // `board` is captured by value because painting happens after this
                              // function has returned.
                              paint_rounded_checkerboard(window, bounds, board.base, board.cell,
                                                         board.radius, board.cell_side);
                          })
                       .absolute()
                       .inset(px(0)))
            .child(image.image ? div().absolute().inset(px(0)).child(holder_image_element(
                                     image.image, std::move(hooked), {}, 6 / s))
                               : div())
            .child(div().absolute().inset(px(0)).rounded(6 / s).border(1 / s).border_color(
                theme_color_rgba(palette.border)));
    // The wrapped box is what callers must insert, since the bounds are reported through it. The
    // name and `index` tell the receiver which picture the bounds belong to.
    return report_image_bounds(std::move(box), std::move(image_callback),
                               text_image ? "text-image" : "file-image", index, false, image.image);
}

// Takes no space in the layout, being absolute: it sits 2 pixels from the right and bottom edges
// of its positioned parent. The full maximum width makes a long label end in an ellipsis inside
// that parent.
uikit::AnyElement render_file_row_label(std::string text, const ThemeTokens& palette) {
    using namespace uikit;
    return div()
        .absolute()
        .right(px(2))
        .bottom(px(2))
        .rounded(4.0f)
        .border(1.0f)
        .border_color(theme_color_rgba(palette.border).opacity(0.55f))
        .bg(theme_color_rgba(palette.surface).opacity(0.58f))
        .py(px(2))
        .px_(px(6))
        .max_w(full())
        .text_size(10.0f)
        .line_height(1.35f)
        .text_color(theme_color_rgba(palette.text))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(uikit::text(std::move(text)));
}

// The palette's own colours stay dominant, so the pill follows the light or dark theme. The border
// takes 42% red and the other two 12%: black text gets a red channel of 198/255 x 0.12, about
// 0.093.
MissingBadgeColors path_missing_badge_colors(const ThemeTokens& palette) {
    return {blend(theme_color_rgba(palette.border_secondary), kMissingRed, 0.42f),
            blend(theme_color_rgba(palette.tertiary), kMissingRed, 0.12f),
            blend(theme_color_rgba(palette.text), kMissingRed, 0.12f)};
}

// The radius of 999 is far larger than half the pill's height, which gives it fully round ends. It
// does not shrink or wrap, so in a narrow row the text beside it has to give way.
uikit::AnyElement render_path_missing_badge(const DesignTokens& tokens, bool dark) {
    using namespace uikit;
    const MissingBadgeColors colors =
        path_missing_badge_colors(active_palette(tokens.themes, dark));
    return div()
        .id("history-path-missing")
        .flex()
        .flex_none()
        .items_center()
        .rounded(999.0f)
        .py(px(1))
        .px_(px(7))
        .border(1.0f)
        .border_color(colors.border)
        .bg(colors.background)
        .text_color(colors.text)
        .text_size(10.0f)
        .font_weight(FontWeight::Semibold)
        .line_height(1.25f)
        .whitespace_nowrap()
        .tooltip(
            body_tooltip(std::string(process_ui_text("路径在磁盘上不存在或不可访问",
                                                     "Path does not exist or is inaccessible")),
                         tokens, dark))
        .child(text(std::string(process_ui_text("缺失", "Missing"))));
}

// Falls back in steps: no entries gives the text body, anything but one present image file gives
// the chips, and only the rest gets the picture footer. The first test must stay first, because
// the later ones read `entries.front()`.
uikit::AnyElement render_image_file_footer(std::string_view row_key, const FileListModel& model,
                                           const ContentResources& resources, float available_width,
                                           const DesignTokens& tokens, bool dark,
                                           float max_image_height, float scale,
                                           FileOpenCallback open_callback,
                                           ImageBoundsCallback image_callback, ImageHook image_hook,
                                           const BodyTextArgs& text_args) {
    using namespace uikit;
    if (model.entries.empty())
        return text_body(model.text, tokens, dark, text_args);
    // `total` is checked as well as the entries, since the list may hold fewer entries than the
    // item has files: one entry with a total of 3 is shown as chips.
    const bool one_image =
        model.entries.size() == 1 && model.total == 1 && model.entries.front().is_image;
    // The callbacks are moved here, which is harmless to the code below because this branch
    // returns.
    if (!one_image || is_path_missing(resources, model.entries.front().path)) {
        return render_file_chips(row_key, model, resources, available_width, tokens, dark,
                                 std::move(open_callback), std::move(image_callback), true,
                                 text_args);
    }
    const FileEntry& entry = model.entries.front();
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    Div column = div();
    column.relative().flex().flex_col().items_start().gap(px(2)).min_w(px(0)).max_w(full());
    const ContentImage* image = held_image(resources.images, entry.path);
    // Without a held picture the footer still shows the name line; only the thumbnail is left out.
    // The thumbnail is reported under the entry's `source_index`.
    if (image != nullptr) {
        column.child(render_file_image_thumb(*image, false, entry.source_index, palette,
                                             image_callback, available_width, max_image_height,
                                             scale, image_hook));
    }
    column.child(image_name_line(row_key, model, entry, available_width, tokens, dark,
                                 std::move(open_callback)));
    // The label is anchored to the whole column, which is `relative` for that reason, and is added
    // last so that it is drawn over the earlier children. `image` may be null here, so a label can
    // also appear without a thumbnail.
    if (auto label = file_size_label(image, resources, entry.path))
        column.child(render_file_row_label(std::move(*label), palette));
    return column;
}

// The text is shown in every case; the picture and the pill are additions that exclude each other,
// since the picture requires that the path is not known missing.
uikit::AnyElement render_single_path_body(std::string_view /*row_key*/,
                                          const SinglePathModel& model,
                                          const ContentResources& resources, float available_width,
                                          const DesignTokens& tokens, bool dark,
                                          float max_image_height, float scale,
                                          ImageBoundsCallback image_callback, ImageHook image_hook,
                                          const BodyTextArgs& text_args) {
    using namespace uikit;
    const bool missing = is_path_missing(resources, model.path);
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    Div column = div();
    column.w_full().relative().flex().flex_col().min_w(px(0)).gap(px(4));
    if (model.is_image && !missing) {
        if (const ContentImage* image = held_image(resources.images, model.path)) {
            Div block = div();
            // Sized by the picture, so that the badge sits over the picture's corner.
            block.relative().flex().self_start().max_w(full()).min_w(px(0)).mb(px(4));
            // There is a single picture at most, so its index is fixed at 0, and the "text-image"
            // name keeps its reports apart from those of file items.
            block.child(render_file_image_thumb(*image, true, 0, palette, std::move(image_callback),
                                                available_width, max_image_height, scale,
                                                image_hook));
            // The badge needs both pixel sides; if either is unavailable, the picture is shown
            // without one.
            const auto width = image_pixel_side(image->width);
            const auto height = image_pixel_side(image->height);
            if (width && height)
                block.child(render_file_row_label(
                    format_byte_size(width, height, std::nullopt).value_or(std::string()),
                    palette));
            column.child(std::move(block));
        }
    }
    if (!missing) {
        column.child(text_body(model.text, tokens, dark, text_args));
        return column;
    }
    // The text takes the free width and may shrink to zero, while the pill keeps its own. The row
    // can wrap, and baseline alignment sets the smaller pill text level with the body text.
    column.child(div()
                     .flex()
                     .flex_row()
                     .flex_wrap()
                     .items_baseline()
                     .min_w(px(0))
                     .child(div().flex_1().min_w(px(0)).child(
                         text_body(model.text, tokens, dark, text_args)))
                     .child(render_path_missing_badge(tokens, dark)));
    return column;
}

}  // namespace qm
