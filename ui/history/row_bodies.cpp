#include "ui/history/row_bodies.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/path.h"
#include "core/util/utf.h"
#include "ui/content/content_budget.h"
#include "ui/content/file_chips.h"
#include "ui/content/icon_rasterizer.h"
#include "ui/content/image_holders.h"
#include "ui/content/step_list.h"
#include "ui/content/text_body.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {

namespace {

using uikit::px;

constexpr float kScaleEpsilon = 1.0005f;
constexpr float kSummaryFontSize = 12;
// The summary line shows two lines at most (the standard layout's list-body limit): a summary
// worth showing usually differs from the body after its first line.
constexpr std::uint64_t kSummaryLines = 2;

// The white space of preview texts (U+0085 is not part of it).
bool is_preview_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// A bare file name (no folder part) names an embedded asset of the design preview.
bool is_bare_name(std::string_view asset) {
    return !asset.empty() && asset.find('/') == std::string_view::npos &&
           asset.find('\\') == std::string_view::npos;
}

bool is_step_presentation_row(const ClipboardItemDto& item) {
    return item.kind == "StepClipItem" && item.step_presentation &&
           read_step_presentation(*item.step_presentation).has_value();
}

}  // namespace

PictureSize picture_body_size(std::uint32_t width, std::uint32_t height, float content_width,
                              float max_height, float scale) {
    const float w = static_cast<float>(std::max<std::uint32_t>(width, 1));
    const float h = static_cast<float>(std::max<std::uint32_t>(height, 1));
    const float s = scale > 0 ? scale : 1.0f;
    const float k =
        std::min({s * std::max(content_width, 0.0f) / w, std::max(max_height, 0.0f) / h, 1.0f});
    return {w * k / s, h * k / s};
}

float picture_corner_radius(float image_radius, float scale) {
    return scale > kScaleEpsilon ? image_radius / scale : image_radius;
}

bool row_content_needs_build(const HistoryRow& row, const ItemContentModel& model) {
    return row.thumbnail.has_value() || content_has_resources(model);
}

ContentImage load_thumbnail_image(std::string_view asset) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (is_bare_name(asset)) {
        if (const auto embedded = assets::load_embedded_asset(asset))
            bytes.emplace(embedded->begin(), embedded->end());
    }
    if (!bytes && !asset.empty())
        bytes = read_bounded_file(std::string(asset), kMaxThumbnailFileBytes);
    if (!bytes)
        return {};
    auto decoded = decode_icon_source(*bytes, kThumbnailMaxWidth, kThumbnailMaxHeight);
    if (!decoded)
        return {};
    return ContentImage{std::move(decoded->holder), decoded->width, decoded->height};
}

void add_thumbnail_resource(ContentResources& resources, const PreviewThumbnail& thumbnail,
                            std::uint64_t budget) {
    resources.images.insert_or_assign(thumbnail.asset, load_thumbnail_image(thumbnail.asset));
    trim_content_to_budget(resources, budget);
}

const ContentImage* thumbnail_resource(const ContentResources& resources,
                                       const PreviewThumbnail& thumbnail) {
    const auto found = resources.images.find(thumbnail.asset);
    return found == resources.images.end() ? nullptr : &found->second;
}

uikit::AnyElement render_image_load_failed() {
    return uikit::AnyElement(uikit::div()
                                 .id("history-image-failed")
                                 .flex()
                                 .items_center()
                                 .justify_center()
                                 .size_full()
                                 .text_size(12.0f)
                                 .whitespace_nowrap()
                                 .child(uikit::text(std::string(
                                     process_ui_text("图片加载失败", "Image failed to load")))));
}

uikit::AnyElement render_picture_body(std::string_view row_id, const PreviewThumbnail& thumbnail,
                                      const ContentResources* resources, float content_width,
                                      float max_height, float scale, const DesignTokens& tokens,
                                      bool dark) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const PictureSize size =
        picture_body_size(thumbnail.width, thumbnail.height, content_width, max_height, scale);
    const float radius = picture_corner_radius(tokens.layout.image_radius, scale);
    uikit::Div box = uikit::div();
    box.id("history-image-" + std::string(row_id))
        .flex_none()
        .w(px(size.width))
        .h(px(size.height))
        .rounded(radius)
        .overflow_hidden();
    if (resources == nullptr) {
        // Not built yet: the box keeps the row's height, so that the row does not jump when
        // the picture arrives.
        box.bg(theme_color_hsla(palette.secondary));
        return uikit::AnyElement(std::move(box));
    }
    const ContentImage* picture = thumbnail_resource(*resources, thumbnail);
    const uikit::Rgba failed_text = theme_color_hsla(palette.text_muted);
    if (picture == nullptr || !picture->image) {
        box.border(1.0f)
            .border_color(theme_color_hsla(palette.border))
            .text_color(failed_text)
            .child(render_image_load_failed());
        return uikit::AnyElement(std::move(box));
    }
    box.text_color(failed_text)
        .child(
            holder_image_element(picture->image, std::nullopt, render_image_load_failed, radius));
    return uikit::AnyElement(std::move(box));
}

uikit::AnyElement render_missing_picture_body(std::string_view row_id, const DesignTokens& tokens,
                                              bool dark) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    // The text where the picture would start, not centred in a picture box of unknown size.
    return uikit::AnyElement(uikit::div()
                                 .id("history-image-missing-" + std::string(row_id))
                                 .flex()
                                 .flex_row()
                                 .text_color(theme_color_hsla(palette.text_muted))
                                 .child(uikit::div()
                                            .id("history-image-failed")
                                            .text_size(12.0f)
                                            .whitespace_nowrap()
                                            .child(uikit::text(std::string(process_ui_text(
                                                "图片加载失败", "Image failed to load"))))));
}

bool row_text_is_blank(const HistoryRow& row) {
    const ClipboardItemDto& item = row.item;
    const bool text_kind = item.kind == "TextClipItem" || item.kind == "HtmlClipItem" ||
                           (item.kind == "QQRichTextItem" && item.im_rich_segments.empty());
    if (!text_kind || is_step_presentation_row(item))
        return false;
    const std::string& shown = !item.display_text.empty() ? item.display_text
                               : !item.summary.empty()    ? item.summary
                                                          : item.title;
    return normalize_preview_text(row.preview_text).empty() &&
           normalize_preview_text(shown).empty();
}

uikit::AnyElement render_blank_text_body(std::string_view row_id, const DesignTokens& tokens,
                                         bool dark) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    return uikit::AnyElement(
        uikit::div()
            .id("history-blank-" + std::string(row_id))
            .text_color(theme_color_hsla(palette.text_muted))
            .child(uikit::text(std::string(process_ui_text("空文本", "Empty text")))));
}

uikit::AnyElement render_rich_body(const ItemContentModel& model, const ContentResources* resources,
                                   const RichBodyArgs& args, const DesignTokens& tokens,
                                   bool dark) {
    static const ContentResources kNoResources;
    BodyHoverArgs hover;
    if (args.on_entry) {
        hover.open = [on_entry = args.on_entry](const LinkOpenRequest& link, uikit::Window& window,
                                                uikit::App& app) {
            on_entry(RowEntryRequest{link.target, false, link.kind == ContentLinkKind::Path},
                     window, app);
        };
        hover.open_file = [on_entry = args.on_entry](const FileOpenRequest& file,
                                                     uikit::Window& window, uikit::App& app) {
            on_entry(RowEntryRequest{file.path, true, true}, window, app);
        };
    }
    hover.image_builder = args.image_builder;
    hover.image_ids = args.image_ids;
    hover.image_callback = args.image_callback;
    hover.sink = args.sink;
    const float width = std::max(args.width, 1.0f);
    const InlineFlowStyle layout{std::max<std::uint64_t>(args.list_body_limit, 1), width,
                                 args.font_size, args.line_height};
    return uikit::AnyElement(uikit::div().flex().flex_col().w(px(width)).child(render_step_list(
        args.id, model, resources ? *resources : kNoResources, layout, tokens, dark, hover)));
}

std::vector<ImRichDisplaySegment> collect_im_segments(std::span<const Json> segments) {
    return parse_im_rich_segments(segments);
}

std::optional<LinkedText> row_summary_line(const HistoryRow& row, bool minimal) {
    const ClipboardItemDto& item = row.item;
    if (minimal || item.kind == "ImageClipItem" || item.kind == "FileClipItem" ||
        is_step_presentation_row(item))
        return std::nullopt;
    std::string summary = normalize_preview_text(item.summary);
    if (summary.empty())
        return std::nullopt;
    const std::string& shown = !item.display_text.empty() ? item.display_text
                               : !item.title.empty()      ? item.title
                                                          : item.summary;
    if (summary == normalize_preview_text(shown))
        return std::nullopt;
    return build_linked_text(summary, {});
}

std::string normalize_preview_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Char c = decode_utf8_at(text, at);
        const std::size_t length = std::max<std::size_t>(c.length, 1);
        if (c.code_point == U'\r' || c.code_point == U'\n') {
            if (c.code_point == U'\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
            pending_blank = false;  // no blank before a line break
            out.push_back('\n');
        } else if (is_preview_space(c.code_point)) {
            if (!out.empty() && out.back() != '\n')
                pending_blank = true;
        } else {
            if (pending_blank)
                out.push_back(' ');
            pending_blank = false;
            out.append(text.substr(at, length));
        }
        at += length;
    }
    // Only line breaks can stand at the ends now: blanks are written before a character only.
    const std::size_t first = out.find_first_not_of('\n');
    if (first == std::string::npos)
        return {};
    const std::size_t last = out.find_last_not_of('\n');
    return out.substr(first, last - first + 1);
}

uikit::AnyElement render_row_text_body(std::string_view id, const LinkedText& text, bool relaxed,
                                       const DesignTokens& tokens, bool dark,
                                       RowEntryCallback on_entry, float width) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const float line_height = relaxed ? 1.48f : 1.4f;
    LinkOpenCallback open;
    if (on_entry) {
        open = [on_entry = std::move(on_entry)](const LinkOpenRequest& link, uikit::Window& window,
                                                uikit::App& app) {
            on_entry(RowEntryRequest{link.target, false, link.kind == ContentLinkKind::Path},
                     window, app);
        };
    }
    const float body_width = std::max(width, 1.0f);
    return uikit::AnyElement(
        uikit::div()
            .flex()
            .flex_col()
            .w(px(body_width))
            .text_size(kSummaryFontSize)
            .font_weight(uikit::FontWeight::Normal)
            .text_color(theme_color_hsla(palette.text_secondary))
            .child(render_text_body(
                id, true, text,
                InlineFlowStyle{kSummaryLines, body_width, kSummaryFontSize, line_height},
                tokens.themes, dark, std::move(open), {})));
}

uikit::AnyElement render_file_meta_label(std::string text, const DesignTokens& tokens, bool dark) {
    return render_file_meta_pill(std::move(text), tokens, dark);
}

}  // namespace qm
