/*
 * Sizes the detail preview column beside the quick-paste list and builds its elements for one
 * frame. The layout step comes first: it limits the height, decides whether the card holds a
 * picture, a colour, files or text, and measures the card's width for that form. The render step
 * takes this result, puts the action bar above the card and fills the card through a framed
 * picture, a colour card or the general text path. Both steps read the overlay's detail_preview,
 * so they must see the same overlay state and row. Several widths measured in the layout contain
 * the paddings and borders set by the render helpers, and the two sides have to change together.
 */
#include "ui/quick_paste/detail_preview_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/content/text_body.h"
#include "ui/quick_paste/action_bar.h"
#include "ui/quick_paste/html_preview_view.h"
#include "ui/quick_paste/overlay_colors.h"
#include "ui/quick_paste/overlay_rows.h"
#include "ui/quick_paste/overlay_text_width.h"
#include "ui/quick_paste/step_summary.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Div;
using uikit::div;
using uikit::px;

// The most the column may take of the window's height, and at most this many pixels.
constexpr float kPreviewViewportShare = 0.7f;
// Takes over from the share once the window is taller than about 743 pixels, as 0.7 * 743 is just
// over 520.
constexpr float kPreviewMaxHeight = 520;
// A text or rich preview is never wider than this.
constexpr float kPreviewTextMaxWidth = 400;
// A colour card is never wider than this.
constexpr float kPreviewColorMaxWidth = 220;
// From this many characters on, a plain text takes the whole text width without measuring.
constexpr std::size_t kPreviewLongTextChars = 161;
// The most characters of a plain text the card lays out.
constexpr std::size_t kPreviewTextMaxChars = 16000;
constexpr float kPreviewBodyTextSize = 12;
constexpr float kPreviewBodyLineHeight = 1.45f;
// The card's padding and border (text path without a colour or file row).
constexpr float kPreviewCardPadding = 10;
// Padding and border on both sides add up to 2 * (10 + 1) = 22. The layout uses that sum as the
// plain number 22, both as the inset of a text card and in qp_text_width, so a change here has to
// be made there too.
constexpr float kPreviewCardBorder = 1;

constexpr std::string_view kFileKind = "FileClipItem";
constexpr std::string_view kStepKind = "StepClipItem";

// The returned view points into the row's JSON and is good only while the row lives unchanged. A
// missing key, a value that is not a string and a row that is not an object all give an empty
// view, so a caller cannot tell them from a stored empty string.
std::string_view qp_row_string(const Json& row, const char* key) {
    if (!row.is_object())
        return {};
    const auto found = row.find(key);
    return found != row.end() && found->is_string()
               ? std::string_view(found->get_ref<const std::string&>())
               : std::string_view();
}

// The string elements of the row's "filePaths".
std::vector<std::string> qp_row_file_paths(const Json& row) {
    std::vector<std::string> paths;
    if (!row.is_object())
        return paths;
    const auto found = row.find("filePaths");
    if (found == row.end() || !found->is_array())
        return paths;
    // Elements that are not strings are skipped, so the result can be shorter than the array.
    for (const Json& path : *found) {
        if (path.is_string())
            paths.push_back(path.get<std::string>());
    }
    return paths;
}

// What follows a path's last "\" or "/".
std::string_view qp_file_name(std::string_view path) {
    // Both separators are single ASCII bytes, so the cut never falls inside a UTF-8 character.
    // "a\b/c.txt" gives "c.txt", a path without separators is returned whole, and one that ends in
    // a separator gives an empty name.
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The characters (Unicode scalar values) of a UTF-8 text, counted up to `limit`.
std::size_t qp_char_count(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (const char byte : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, and
        // only C3 counts. Stopping at the limit keeps the test for a long text cheap however large
        // the text is.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++count >= limit)
            return count;
    }
    return count;
}

// max(value, floor) that also takes a NaN to the floor.
float qp_at_least(float value, float floor) {
    // The order of the comparison matters: a NaN fails it and yields the floor, whereas
    // std::max(value, floor) would hand the NaN back.
    return value >= floor ? value : floor;
}

// Both numbers are divisors when a picture is scaled to fit, so zero, negative, infinite and NaN
// sizes are refused. For the height, isnormal turns away subnormal values as well.
bool qp_usable_image_size(float width, float height) {
    return std::isfinite(width) && width > 0 && std::isnormal(height) && height > 0;
}

// The loaded picture of the item, when it has one that can be drawn.
const ContentImage* qp_detail_image(const std::optional<DetailPreview>& detail) {
    // Null covers three cases: no detail yet, no entry under the primary key, and an entry whose
    // picture is not set. Otherwise the pointer leads into the overlay's detail and must not
    // outlive it.
    if (!detail)
        return nullptr;
    const auto found = detail->content.images.find(kDetailPrimaryImageKey);
    if (found == detail->content.images.end() || !found->second.image)
        return nullptr;
    return &found->second;
}

// Such a detail takes the full text width without measuring and rules out the colour card, even
// when the row itself has a colour.
bool qp_detail_has_rich_view(const DetailPreview& detail) {
    return detail.html != nullptr || !detail.segments.empty() || detail.steps.has_value();
}

std::string qp_file_header(std::size_t count, bool chinese) {
    return std::string(chinese ? "文件 · " : "Files · ") + std::to_string(count);
}

// Shared by the card and the picture's frame, so a framed picture has the same edge colour as a
// text card.
uikit::Hsla qp_card_border(const ThemeTokens& palette) {
    return blend_hsla_colors(theme_color_hsla(palette.border_secondary),
                             theme_color_hsla(palette.accent), 0.32f);
}

std::vector<uikit::BoxShadow> qp_accent_shadows(const ThemeTokens& palette) {
    const auto shadows = preview_panel_shadows(palette.accent);
    return {shadows.begin(), shadows.end()};
}

// A layer over its parent in `color` at 8 % of its alpha.
AnyElement qp_tint_layer(std::string_view color, float radius) {
    // The alpha is multiplied, not replaced, so a translucent colour stays proportionally fainter:
    // 0.5 becomes 0.04. The layer is positioned absolutely, which is why the swatch that holds it
    // is made relative.
    uikit::Hsla tint = theme_color_hsla(color);
    tint.a *= 0.08f;
    return div().absolute().top(px(0)).left(px(0)).size_full().rounded(radius).bg(tint);
}

// One line of `text`, cut with "…" when it does not fit.
Div qp_one_line(std::string text) {
    // The zero minimum width lets the line become narrower than its text inside a flex parent;
    // without it the ellipsis would have no reason to appear.
    return div()
        .min_w(px(0))
        .max_w(uikit::full())
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(uikit::text(std::move(text)));
}

AnyElement qp_state_line(std::string_view id, std::string text, uikit::Hsla color) {
    return div()
        .id(std::string(id))
        .text_size(11)
        .text_color(color)
        .child(uikit::text(std::move(text)));
}

// Everything the card's content needs besides the overlay.
struct PreviewPaint {
    // These are references to the caller's objects, so a PreviewPaint serves only during the
    // render call that made it and must not be captured by a callback that runs later.
    const QuickPasteOverlay& overlay;
    const Json& row;
    const QuickPastePreviewLayout& layout;
    const ThemeTokens& palette;
    bool chinese = false;
    float inner_width = 1;  // the card's content box
    float inner_height = 1;
};

// The byte length of the first `limit` characters of `text` (all of it when shorter).
std::size_t qp_prefix_bytes(std::string_view text, std::size_t limit) {
    // The result is the offset of the first byte of the character after the limit, so a cut there
    // never splits a character. For "aéb" and a limit of 2, the bytes at 0 and 1 start characters,
    // the one at 2 is skipped, and "b" at 3 is the third character: the answer is 3, which keeps
    // "aé".
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && count++ == limit)
            return at;
    }
    return text.size();
}

// "The preview is shortened" under a cut text or HTML.
AnyElement qp_truncation_notice(const PreviewPaint& paint) {
    return qp_state_line("qp-preview-truncated",
                         paint.chinese ? "预览内容过长，已截取显示；原内容完整保留。"
                                       : "Preview truncated; the original content is preserved.",
                         theme_color_hsla(paint.palette.text_muted));
}

AnyElement qp_text_body(const PreviewPaint& paint, std::string_view whole) {
    const std::string_view id = qp_row_string(paint.row, "id");
    // The key is the row's id, and "qp" stands in only when the id is absent or not a string. The
    // row is tested again because the view above is empty both for a missing id and for an empty
    // one.
    const std::string key =
        paint.row.is_object() && paint.row.contains("id") && paint.row["id"].is_string()
            ? std::string(id)
            : std::string("qp");
    // The body is laid out on every frame: a text of megabytes would stall the overlay, so only
    // its beginning is shown, with the notice that the clip itself is whole.
    const std::size_t shown = qp_prefix_bytes(whole, kPreviewTextMaxChars);
    const bool cut = shown < whole.size();
    const std::string_view text = whole.substr(0, shown);
    // An empty text is counted as one character, so the flow style never carries a zero.
    const std::size_t chars = std::max<std::size_t>(qp_char_count(text, SIZE_MAX), 1);
    const InlineFlowStyle style{chars, paint.inner_width, kPreviewBodyTextSize,
                                kPreviewBodyLineHeight};
    LinkedText linked = build_linked_text(text, {});
    Div body = div();
    body.id("qp-preview-text")
        .w_full()
        .min_w(px(0))
        .text_size(kPreviewBodyTextSize)
        .child(render_text_body(key, false, linked, style, paint.overlay.theme.themes,
                                paint.overlay.dark_mode, {}, {}));
    if (!cut) {
        return body;
    }
    return div()
        .flex()
        .flex_col()
        .gap(px(6))
        .min_w(px(0))
        .child(std::move(body))
        .child(qp_truncation_notice(paint));
}

AnyElement qp_framed_image(const PreviewPaint& paint, const ContentImage& image) {
    const QuickPastePreviewLayout& layout = paint.layout;
    const std::string caption = quick_paste_row_text(paint.row);
    // For a picture from the detail the layout's inset is 0, so the whole content width and body
    // height are available here.
    const float box_width = std::max(layout.content_width - layout.inset, 1.0f);
    const float box_height = std::max(layout.body_height - layout.inset, 1.0f);
    // A picture without a usable size keeps a frame of 2 by 2, which is just its one-pixel border
    // on each side.
    float frame_width = 2;
    float frame_height = 2;
    if (qp_usable_image_size(image.width, image.height)) {
        // The height kept free is 2 for the frame's border and 8 for the column's vertical
        // padding, with 14 more when there is a caption line.
        const float room = caption.empty() ? 10.0f : 24.0f;
        // The smallest ratio wins, and the 1 keeps small pictures from being enlarged. An 800 by
        // 600 picture in a box 400 wide and 544 high gives min(398 / 800, 520 / 600, 1) = 0.4975,
        // so the frame becomes 400 by 300.5. The layout has already fitted the card's width with
        // the same kind of scale, so a picture without a caption gains no size from its smaller
        // reserve.
        const float scale = std::min({std::max(box_width - 2, 1.0f) / image.width,
                                      std::max(box_height - room, 1.0f) / image.height, 1.0f});
        frame_width = image.width * scale + 2;
        frame_height = image.height * scale + 2;
    }
    Div frame = div();
    frame.id("qp-preview-frame")
        .flex_none()
        .w(px(frame_width))
        .h(px(frame_height))
        .rounded(8)
        .border(kPreviewCardBorder)
        .border_color(qp_card_border(paint.palette))
        .bg(theme_color_hsla(paint.palette.secondary))
        .overflow_hidden()
        .shadow(qp_accent_shadows(paint.palette))
        .child(holder_image_element(
            image.image, uikit::element_id("qp-preview-image"),
            [] { return overlay_image_fallback(); }, 7));
    Div column = div();
    column.id("qp-preview-picture")
        .flex()
        .flex_col()
        .items_center()
        .py(px(4))
        .child(std::move(frame));
    if (!caption.empty()) {
        column.child(qp_one_line(caption)
                         .id("qp-preview-caption")
                         .mt(px(2))
                         .text_size(10)
                         .text_color(theme_color_hsla(paint.palette.text_muted)));
    }
    return column;
}

AnyElement qp_color_card(const PreviewPaint& paint, const QuickPasteRowColor& color) {
    // Channels from 0 to 255 become fractions, alpha included: 51 turns into 0.2.
    const uikit::Rgba fill{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    return div()
        .id("qp-preview-color")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(10))
        .py(px(10))
        .px_(px(12))
        .child(div()
                   .id("qp-preview-swatch")
                   .relative()
                   .flex_none()
                   .w(px(56))
                   .h(px(56))
                   .rounded(10)
                   .border(1.0f)
                   .border_color(theme_color_hsla(paint.palette.border_secondary))
                   .bg(fill)
                   .child(qp_tint_layer(paint.palette.text, 10)))
        .child(qp_one_line(quick_paste_row_text(paint.row))
                   .id("qp-preview-color-text")
                   .flex_shrink()
                   .font_family(std::string(kPreviewMonospaceFamily))
                   .text_size(13));
}

// Appends two children to the column, the header and then the list. The header counts the paths
// really listed, while the layout measures it with the row's own "fileCount" when there is one.
void qp_file_list(Div& column, const PreviewPaint& paint, const std::vector<std::string>& paths) {
    column.child(div()
                     .id("qp-preview-files-header")
                     .pt(px(8))
                     .pr(px(12))
                     .pb(px(4))
                     .pl(px(12))
                     .text_size(10)
                     .font_weight(uikit::FontWeight::Semibold)
                     .text_color(theme_color_hsla(paint.palette.text_muted))
                     .child(uikit::text(qp_file_header(paths.size(), paint.chinese))));
    Div list = div();
    list.id("qp-preview-files")
        .flex()
        .flex_col()
        .gap(px(4))
        .pt(px(2))
        .pr(px(8))
        .pb(px(8))
        .pl(px(8));
    for (std::size_t index = 0; index < paths.size(); ++index) {
        // The index is part of the element's id, so two files with the same name still have
        // distinct ids. The horizontal paddings here and on the list are included in the 34 pixels
        // qp_file_row_width adds to a name.
        list.child(qp_one_line(std::string(qp_file_name(paths[index])))
                       .id("qp-preview-file", index)
                       .py(px(6))
                       .px_(px(8))
                       .rounded(8)
                       .bg(theme_color_hsla(paint.palette.secondary))
                       .text_size(12)
                       .line_height(1.35f));
    }
    column.child(std::move(list));
}

// The text path: the row's own text until the detail is there, then the detail's best view.
AnyElement qp_text_path(const PreviewPaint& paint) {
    const QuickPasteOverlay& overlay = paint.overlay;
    const bool file_kind = qp_row_string(paint.row, "kind") == kFileKind;
    const uikit::Hsla muted = theme_color_hsla(paint.palette.text_muted);
    Div column = div();
    column.id("qp-preview-content").flex().flex_col().gap(px(file_kind ? 4 : 8)).min_w(px(0));
    if (!overlay.detail_preview) {
        column.child(qp_text_body(paint, build_preview_text(Json::object(), paint.row)));
        // The loading line needs a task that is still running. Once it has finished without a
        // detail, only the row's text remains, followed by the error line if an error was stored.
        if (overlay.preview_task && overlay.preview_task->is_valid() &&
            !overlay.preview_task->is_done()) {
            column.child(qp_state_line("qp-preview-loading",
                                       paint.chinese ? "加载完整内容…" : "Loading full content…",
                                       muted));
        }
    } else {
        const DetailPreview& detail = *overlay.detail_preview;
        // This line does not replace the content: the branches below still add whatever else the
        // detail offers.
        if (detail.primary_image_missing) {
            column.child(qp_state_line("qp-preview-image-failed",
                                       paint.chinese ? "图片加载失败" : "Image failed to load",
                                       muted));
        }
        // From here on the first view that exists wins: picture, HTML, segments, then files or
        // plain text when there are no steps, and otherwise the steps. The renderer frames a
        // detail's picture itself unless the layout took its picture from the row, so this branch
        // draws one only in that case.
        if (const ContentImage* image = qp_detail_image(overlay.detail_preview)) {
            preview_image_element(column, *image, paint.inner_width, paint.inner_height);
        } else if (detail.html) {
            // HTML that was cut gives way to the plain text if the detail has a body text that is
            // not blank. Without such a text the cut HTML is shown with the notice under it.
            if (detail.html->truncated && detail.has_body_text &&
                !trim_unicode(detail.preview_text).empty()) {
                column.child(qp_text_body(paint, detail.preview_text));
            } else {
                Div html = div();
                html.id("qp-preview-html").flex().flex_col().gap(px(6)).min_w(px(0));
                html.child(render_html_preview_blocks(*detail.html, detail.html->blocks,
                                                      overlay.theme, overlay.dark_mode,
                                                      paint.inner_width, paint.inner_height));
                if (detail.html->truncated) {
                    html.child(qp_truncation_notice(paint));
                }
                column.child(std::move(html));
            }
        } else if (!detail.segments.empty()) {
            for (std::size_t index = 0; index < detail.segments.size(); ++index) {
                const PreviewSegment& segment = detail.segments[index];
                // A segment may hold a picture and a text; the picture goes first. The text's id
                // uses the segment's own index, so segments without text leave gaps in the
                // numbering.
                if (segment.image && segment.image->image)
                    preview_image_element(column, *segment.image, paint.inner_width,
                                          paint.inner_height);
                if (!segment.text.empty())
                    column.child(
                        div().id("qp-preview-segment", index).child(uikit::text(segment.text)));
            }
        } else if (!detail.steps) {
            // A file item whose detail lists no paths falls back to the plain preview text.
            if (file_kind && !detail.file_paths.empty())
                qp_file_list(column, paint, detail.file_paths);
            else
                column.child(qp_text_body(paint, detail.preview_text));
        } else {
            render_step_summary_list(column, *detail.steps, detail.content.icons, overlay.theme,
                                     paint.palette, paint.chinese);
        }
    }
    // The error goes below whatever has been added so far, so the row's text stays readable when
    // the detail failed to load.
    if (overlay.detail_preview_error) {
        column.child(qp_state_line("qp-preview-error", *overlay.detail_preview_error,
                                   theme_color_hsla(paint.palette.error)));
    }
    return column;
}

// The content width of a file row: its widest name or its header, within the text width.
float qp_file_row_width(const QuickPasteOverlay& overlay, const Json& row, float preview_width,
                        uikit::Window& window) {
    std::vector<std::string> paths;
    // Paths from the detail are preferred, since those are what the card will list; until they
    // exist the row's own paths give the estimate.
    if (overlay.detail_preview && !overlay.detail_preview->file_paths.empty())
        paths = overlay.detail_preview->file_paths;
    else
        paths = qp_row_file_paths(row);
    float widest = 0;
    for (const std::string& path : paths) {
        // The 34 pixels are the list's padding of 8 and the entry's padding of 8 on both sides,
        // plus the card's border: 16 + 16 + 2.
        widest = std::max(
            widest,
            measure_text_block_width(window, qp_file_name(path), overlay.font_family, 12) + 34);
    }
    const std::uint64_t count =
        integer_member<std::uint64_t>(row, "fileCount").value_or(paths.size());
    const bool chinese = overlay.host->ui_language_is_chinese();
    // The 26 pixels are the header's padding of 12 on both sides plus the card's border. Text
    // sizes 10 here and 12 above have to match those set in qp_file_list.
    const float label =
        measure_text_block_width(window, qp_file_header(static_cast<std::size_t>(count), chinese),
                                 overlay.font_family, 10) +
        26;
    // The wider of names and header counts, up to the cap. A widest name of 180 gives 214 and a
    // header of 60 gives 86, so the card becomes 214 wide if the column allows it.
    return std::min(std::max(widest, label), std::min(preview_width, kPreviewTextMaxWidth));
}

// The content width of the text path.
float qp_text_width(const QuickPasteOverlay& overlay, const Json& row, float preview_width,
                    uikit::Window& window) {
    const float text_width = std::min(preview_width, kPreviewTextMaxWidth);
    if (overlay.detail_preview && qp_detail_has_rich_view(*overlay.detail_preview))
        return text_width;
    const std::string_view kind = qp_row_string(row, "kind");
    if (kind == kFileKind || kind == kStepKind ||
        !std::holds_alternative<std::monostate>(resolve_row_image_source(row)))
        return text_width;
    // This has to be the same text that qp_text_path will show, the detail's once it is there and
    // the row's until then, or the card would be measured for other words than it holds.
    const std::string text = overlay.detail_preview ? overlay.detail_preview->preview_text
                                                    : build_preview_text(Json::object(), row);
    // A text of 160 characters is still measured, one of 161 is not. This also bounds the text
    // handed to the measuring, which runs as part of the layout.
    if (qp_char_count(text, kPreviewLongTextChars) >= kPreviewLongTextChars)
        return text_width;
    return std::min(measure_preview_text_width(text, overlay.font_family, window) + 22, text_width);
}

}  // namespace

QuickPastePreviewLayout quick_paste_preview_layout(const QuickPasteOverlay& overlay,
                                                   const Json& active_row, float left, float top,
                                                   float panel_width, float preview_width,
                                                   bool preview_on_left, float viewport_height,
                                                   bool row_actions, float animated_offset,
                                                   uikit::Window& window) {
    QuickPastePreviewLayout layout;
    // On the left the column starts at the cluster's edge. Otherwise, or when the preview has no
    // width, it goes 8 pixels past the list: left 100 with a panel of 360 gives 468.
    layout.left = preview_on_left && preview_width > 0 ? left : left + panel_width + 8;
    layout.top = top;
    layout.animated_offset = animated_offset;
    layout.width = preview_width;
    const float available = qp_at_least(viewport_height - top - 8, 1);
    // With a window 700 high and a top of 60 the candidates are 632, 490 and 520, so the share
    // decides and the limit is 490. At 1000 high and the same top they are 932, 700 and 520, and
    // the fixed cap decides.
    layout.height_limit = std::min(
        {available, qp_at_least(kPreviewViewportShare * viewport_height, 0), kPreviewMaxHeight});
    layout.row_actions = row_actions;

    const std::optional<DetailPreview>& detail = overlay.detail_preview;
    const ContentImage* image = qp_detail_image(detail);
    // Once a detail exists, it alone decides whether a picture is shown, and the row's image
    // source is no longer asked. With an error and no detail, neither is used and the card takes a
    // text form.
    if (detail) {
        layout.shows_image = image != nullptr;
    } else if (!overlay.detail_preview_error) {
        layout.image_from_row =
            !std::holds_alternative<std::monostate>(resolve_row_image_source(active_row));
        layout.shows_image = layout.image_from_row;
    }
    // The 24 extra pixels for a picture are taken off again when it is scaled below, so the
    // picture itself may use the full height limit. Other cards give up 56 pixels when there is an
    // action bar: a limit of 490 leaves 434.
    layout.body_height = layout.shows_image
                             ? layout.height_limit + 24
                             : qp_at_least(layout.height_limit - (row_actions ? 56.0f : 0.0f), 1);
    // A colour card waits for the detail, because only then is it known that no picture or rich
    // view takes precedence. Until that point a colour row is measured and drawn as plain text.
    layout.color_row = detail && image == nullptr && !qp_detail_has_rich_view(*detail) &&
                       !overlay.detail_preview_error &&
                       quick_paste_row_color(active_row).has_value();
    layout.file_row = !layout.shows_image && qp_row_string(active_row, "kind") == kFileKind;
    // The inset equals what border and padding take from the card: nothing for a picture, 2 for
    // the border alone, 22 with the padding. The renderer's chrome has to come to the same sums.
    layout.inset = layout.shows_image ? 0 : (layout.color_row || layout.file_row) ? 2 : 22;

    if (layout.shows_image) {
        // The width stays at 2, the frame's two borders, while there is no detail picture with a
        // usable size; a picture known only from the row is such a case.
        layout.content_width = 2;
        if (image != nullptr && qp_usable_image_size(image->width, image->height)) {
            const float scale =
                std::min({std::max(preview_width - 2, 1.0f) / image->width,
                          std::max(layout.body_height - 24, 1.0f) / image->height, 1.0f});
            layout.content_width = image->width * scale + 2;
        }
    } else if (layout.color_row) {
        // The 92 pixels around the text are the padding of 12 on both sides, the swatch of 56, the
        // gap of 10 and the card's border of 2. Font and text size have to match those in
        // qp_color_card.
        layout.content_width =
            std::min({measure_text_block_width(window, quick_paste_row_text(active_row),
                                               kPreviewMonospaceFamily, 13) +
                          92,
                      kPreviewColorMaxWidth, preview_width});
    } else if (layout.file_row) {
        layout.content_width = qp_file_row_width(overlay, active_row, preview_width, window);
    } else {
        layout.content_width = qp_text_width(overlay, active_row, preview_width, window);
    }
    return layout;
}

uikit::AnyElement render_quick_paste_preview(uikit::Div root, QuickPasteOverlay& overlay,
                                             const Json& active_row,
                                             const QuickPastePreviewLayout& layout,
                                             const OverlayPlacementReporter& reporter,
                                             uikit::Window& window,
                                             uikit::Context<QuickPasteOverlay>& cx) {
    const ThemeTokens& palette = overlay_palette(overlay);
    const Json& state = overlay.applied_state;
    // A flag that is absent or not a boolean counts as false, which puts the preview on the right.
    const bool preview_on_left = state.is_object() && state.contains("previewOnLeft") &&
                                 state["previewOnLeft"].is_boolean() &&
                                 state["previewOnLeft"].get<bool>();

    Div column = div();
    column.id("qp-detail-preview")
        .absolute()
        .left(px(layout.left))
        .top(px(layout.top + layout.animated_offset))
        .w(px(layout.width))
        .max_h(px(layout.height_limit))
        .flex()
        .flex_col()
        .gap(px(4));
    // The card is often narrower than the column, so it is aligned to the side that faces the
    // list: the right edge when the preview is on the left, the left edge otherwise.
    if (preview_on_left)
        column.items_end();
    else
        column.items_start();

    if (layout.row_actions) {
        Div bar = div();
        // The bar keeps its height, while the card below has a minimum height of zero, so when
        // space runs short it is the card that shrinks.
        bar.id("qp-preview-actions").flex_none();
        render_quick_paste_action_bar(bar, overlay, active_row, window, cx);
        column.child(
            report_part_bounds(reporter, OverlayRegion::ActionBar, AnyElement(std::move(bar))));
    }

    const float card_width = std::max(layout.content_width, 1.0f);
    Div card = div();
    card.id("qp-detail-preview-body")
        .flex()
        .flex_col()
        .w(px(card_width))
        .max_w(uikit::full())
        .min_h(px(0))
        .max_h(px(layout.body_height));
    float chrome = 0;
    if (!layout.shows_image) {
        // Only cards without a picture get a surface, a border and scrolling. A picture brings its
        // own frame, so the chrome stays 0 and the card around it is invisible.
        card.overflow_y_scroll()
            .rounded(12)
            .bg(theme_color_hsla(palette.surface))
            .border(kPreviewCardBorder)
            .border_color(qp_card_border(palette))
            .shadow(qp_accent_shadows(palette));
        chrome = 2 * kPreviewCardBorder;
        if (!layout.color_row && !layout.file_row) {
            card.p(px(kPreviewCardPadding));
            chrome += 2 * kPreviewCardPadding;
        }
    }

    // The card cannot exceed the column, so the smaller of the two widths counts before the chrome
    // is removed. A text card 300 wide in a column of 400 leaves 300 - 22 = 278 for its content.
    const PreviewPaint paint{overlay,
                             active_row,
                             layout,
                             palette,
                             overlay.host->ui_language_is_chinese(),
                             std::max(std::min(card_width, layout.width) - chrome, 1.0f),
                             std::max(layout.body_height - chrome, 1.0f)};
    const ContentImage* image = qp_detail_image(overlay.detail_preview);
    // A set color_row implies a detail, which is why detail_preview is dereferenced here without a
    // test of its own; a layout made from another overlay state would break that. A colour row
    // whose picture failed to load goes to the text path instead, where the failure line is added.
    const std::optional<QuickPasteRowColor> color =
        layout.color_row && image == nullptr && !overlay.detail_preview_error &&
                !overlay.detail_preview->primary_image_missing
            ? quick_paste_row_color(active_row)
            : std::nullopt;
    // A frame without an active row keeps the card (its bounds place the window) but shows
    // nothing in it.
    const bool has_row = active_row.is_object() && !active_row.empty();
    if (has_row) {
        // While the picture is known only from the row, the text path runs, so the row's text and
        // the loading line appear.
        if (!layout.image_from_row && image != nullptr)
            card.child(qp_framed_image(paint, *image));
        else if (!layout.image_from_row && color)
            card.child(qp_color_card(paint, *color));
        else
            card.child(qp_text_path(paint));
    }

    // The card is wrapped for reporting only after its content is complete, because it is moved
    // into the wrapper and cannot be changed afterwards.
    column.child(report_part_bounds(reporter, OverlayRegion::Preview, AnyElement(std::move(card))));
    root.child(std::move(column));
    return root;
}

}  // namespace qm
