#include "ui/history/row_metadata.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/content/content_icons.h"
#include "ui/content/content_model.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {

namespace {

using uikit::px;

constexpr float kProcessIconSize = 16;
constexpr float kProcessFontSize = 10;
constexpr float kProcessLineHeight = 14;
constexpr float kMetaFontSize = 11;
constexpr float kStatsFontSize = 11;
constexpr float kStatsInset = 8;
// The standard header's fixed metrics (the design tokens' standardRowHeaderHeight,
// standardRowMetadataMinWidth and standardRowHeaderMarginBottom).
constexpr float kHeaderMinHeight = 20;
constexpr float kMetadataMinWidth = 80;
constexpr float kMinimalMetaMargin = 6;
constexpr float kTooltipMaxWidth = 300;
constexpr float kProcessShrink = 1e6f;

bool is_text_kind(std::string_view kind) {
    return kind == "TextClipItem" || kind == "HtmlClipItem" || kind == "QQRichTextItem";
}

std::uint64_t stored_or_counted_characters(const ClipboardItemDto& item) {
    // A negative stored length is no length: the characters are counted instead.
    if (item.text_length && *item.text_length >= 0)
        return static_cast<std::uint64_t>(*item.text_length);
    for (const std::string* text : {&item.display_text, &item.title, &item.summary}) {
        if (!text->empty())
            return scalar_count(*text);
    }
    return 0;
}

std::uint64_t stored_or_counted_files(const ClipboardItemDto& item) {
    // A negative stored count would read as an enormous number: the paths are counted instead.
    if (item.file_count > 0)
        return static_cast<std::uint64_t>(item.file_count);
    const auto listed =
        std::count_if(item.file_paths.begin(), item.file_paths.end(),
                      [](const std::string& path) { return !trim_unicode(path).empty(); });
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(listed), 1);
}

uikit::Rgba muted(const ThemeTokens& palette) {
    return theme_color_hsla(palette.text_muted);
}

// One metadata text on a single line, cut with an ellipsis when its box is narrower.
uikit::Div meta_text(std::string id, std::string_view text, float size, uikit::Rgba color) {
    uikit::Div label = uikit::div();
    label.id(std::move(id))
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .text_size(size)
        .text_color(color)
        .child(uikit::text(std::string(text)));
    return label;
}

struct ShownTexts {
    bool process = false;
    bool time = false;
};
ShownTexts shown_texts(const RowMetaArgs& args, const RowAppearance& appearance) {
    return {appearance.show_process && !args.texts.label.empty(),
            appearance.show_time && !args.texts.relative.empty()};
}

}  // namespace

RowStats compute_row_stats(const HistoryRow& row, bool skip) {
    RowStats stats;
    if (skip)
        return stats;
    const ClipboardItemDto& item = row.item;
    stats.is_image = item.kind == "ImageClipItem" || row.thumbnail.has_value();
    if (stats.is_image) {
        if (item.image_size_bytes && *item.image_size_bytes >= 0)
            stats.image_size = static_cast<std::uint64_t>(*item.image_size_bytes);
        if (row.thumbnail && row.thumbnail->width > 0 && row.thumbnail->height > 0)
            stats.image_dimensions = std::pair{row.thumbnail->width, row.thumbnail->height};
    }
    if (is_text_kind(item.kind)) {
        stats.count_kind = RowCountKind::Characters;
        stats.count = stored_or_counted_characters(item);
    } else if (item.kind == "FileClipItem" && !stats.is_image) {
        stats.count_kind = RowCountKind::Files;
        stats.count = stored_or_counted_files(item);
    }
    return stats;
}

std::optional<std::string> row_stats_text(const RowStats& stats) {
    if (stats.is_image) {
        std::optional<std::uint32_t> width;
        std::optional<std::uint32_t> height;
        if (stats.image_dimensions) {
            width = stats.image_dimensions->first;
            height = stats.image_dimensions->second;
        }
        if (auto text = format_byte_size(width, height, stats.image_size))
            return text;
    }
    switch (stats.count_kind) {
        case RowCountKind::Characters:
            return process_ui_count_text(stats.count, "字符", "character", "characters");
        case RowCountKind::Files:
            return process_ui_count_text(stats.count, "个文件", "file", "files");
        case RowCountKind::None:
            break;
    }
    return std::nullopt;
}

std::optional<uikit::AnyElement> render_row_stats_label(const RowStats& stats,
                                                        const ThemeTokens& palette, bool,
                                                        float width) {
    std::optional<std::string> text = row_stats_text(stats);
    if (!text)
        return std::nullopt;
    uikit::Div label = meta_text("history-row-stats", *text, kStatsFontSize, muted(palette));
    label.max_w(px(std::max(width - kStatsInset, 1.0f))).self_start();
    return uikit::AnyElement(std::move(label));
}

std::optional<uikit::AnyElement> render_process_icon(const ProcessIconEntry& entry,
                                                     const ThemeTokens& palette, bool dark) {
    if (entry.missing || !entry.image)
        return std::nullopt;
    uikit::Img icon = uikit::img(*entry.image);
    icon.w(px(kProcessIconSize)).h(px(kProcessIconSize)).flex_shrink_0();
    // Painted in the row's surface colour a dark icon would vanish into the row; on the dark
    // palette, where it is hard to see, it takes the text colour, which stands out.
    if (entry.recolor && dark)
        icon.tint(theme_color_hsla(palette.text));
    return uikit::AnyElement(std::move(icon));
}

uikit::AnyElement render_source_process_label(std::string_view process,
                                              std::optional<uikit::AnyElement> icon,
                                              const ThemeTokens& palette) {
    if (icon) {
        return uikit::div()
            .id("appearance-source-process")
            .flex()
            .flex_none()
            .items_center()
            .w(px(kProcessIconSize))
            .h(px(kProcessIconSize))
            .child(std::move(*icon));
    }
    return meta_text("appearance-source-process", clip_source_display_name(process),
                     kProcessFontSize, muted(palette))
        .line_height(px(kProcessLineHeight));
}

uikit::AnyElement render_create_time_label(std::string_view time, const ThemeTokens& palette) {
    return meta_text("appearance-create-time", time, kMetaFontSize, muted(palette));
}

uikit::AnyElement render_row_index(std::size_t index, uikit::Rgba color, float min_width) {
    return uikit::div()
        .id("history-row-index")
        .flex_none()
        .min_w(px(std::max(min_width, 14.0f)))
        .whitespace_nowrap()
        .text_size(kMetaFontSize)
        .text_color(color)
        .child(uikit::text(fmt::format("{}", index + 1)));
}

uikit::AnyElement render_standard_row_meta(RowMetaArgs args, const RowAppearance& appearance,
                                           bool relaxed, const DesignTokens& tokens, bool dark) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const ShownTexts shown = shown_texts(args, appearance);

    uikit::Div group = uikit::div();
    group.flex()
        .flex_row()
        .items_center()
        .flex_grow()
        .flex_shrink()
        .min_w(px(kMetadataMinWidth))
        .overflow_hidden()
        .gap(px(relaxed ? 8.0f : 6.0f))
        .child(render_row_index(args.index, muted(palette), tokens.layout.row_index_width));
    if (shown.process)
        group.child(
            render_source_process_label(args.texts.label, std::move(args.process_icon), palette));
    if (shown.time)
        group.child(render_create_time_label(args.texts.relative, palette));

    return uikit::div()
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .w_full()
        .min_h(px(kHeaderMinHeight))
        .gap(px(relaxed ? 10.0f : 8.0f))
        .mb(px(relaxed ? 7.0f : 3.0f))
        .child(std::move(group))
        .child(uikit::div().flex().flex_none().child(std::move(args.hover_bar)));
}

uikit::AnyElement render_minimal_row_meta(RowMetaArgs args, const RowAppearance& appearance,
                                          float width, const DesignTokens& tokens, bool dark) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const ShownTexts shown = shown_texts(args, appearance);

    uikit::Div strip = uikit::div();
    strip.relative().flex().flex_row().items_center().justify_end().flex_none().w(px(width));
    // The texts give way (with an ellipsis) before the marker and the index do.
    uikit::Div texts = uikit::div();
    texts.flex()
        .flex_row()
        .items_center()
        .justify_end()
        .min_w(px(0))
        .flex_shrink()
        .overflow_hidden();
    if (shown.process) {
        uikit::AnyElement label =
            render_source_process_label(args.texts.label, std::move(args.process_icon), palette);
        // In the narrow strip the time is worth more than the process name: the name gives
        // way first.
        texts.child(uikit::div()
                        .flex()
                        .min_w(px(0))
                        .flex_shrink(kProcessShrink)
                        .mr(px(kMinimalMetaMargin))
                        .child(std::move(label)));
    }
    if (shown.time) {
        texts.child(uikit::div()
                        .flex()
                        .min_w(px(0))
                        .mr(px(kMinimalMetaMargin))
                        .child(render_create_time_label(args.texts.relative, palette)));
    }
    if (shown.process || shown.time)
        strip.child(std::move(texts));
    if (args.pinned) {
        if (auto pin = token_icon(tokens, "pin-top", theme_color_hsla(palette.pin),
                                  tokens.layout.pin_mark_size))
            strip.child(std::move(*pin));
    }
    if (static_cast<float>(args.index) < tokens.layout.digit_shortcut_rows)
        strip.child(render_row_index(args.index, muted(palette), tokens.layout.row_index_width));
    strip.child(std::move(args.hover_bar));
    return uikit::AnyElement(std::move(strip));
}

uikit::AnyElement render_metadata_tooltip(const MetadataTooltip& tooltip,
                                          const ThemeTokens& palette) {
    return uikit::div()
        .id("metadata-tooltip")
        .max_w(px(kTooltipMaxWidth))
        .py(px(5))
        .px_(px(8))
        .rounded(4.0f)
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border))
        .bg(theme_color_hsla(palette.surface))
        .text_color(theme_color_hsla(palette.text))
        .text_size(12.0f)
        .line_height(1.3f)
        .child(uikit::text(tooltip.text));
}

}  // namespace qm
