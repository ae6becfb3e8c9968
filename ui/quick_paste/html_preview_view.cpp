#include "ui/quick_paste/html_preview_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/image_holders.h"
#include "ui/html_document/html_table_cells.h"
#include "ui/quick_paste/step_summary.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kHtmlBlockGap = 7;
constexpr float kHtmlParagraphGap = 6;
constexpr float kHtmlContentGap = 3;
constexpr float kHtmlIndentStep = 14;
constexpr float kHtmlQuoteStep = 8;
constexpr std::uint32_t kHtmlMaxNesting = 8;
constexpr float kHtmlCellPaddingRem = 0.25f;
// What a cell's padding and border take off the width its content is laid out against.
constexpr float kHtmlCellInset = 8;
constexpr float kHtmlMinParagraphFont = 8;
constexpr float kHtmlMaxParagraphFont = 48;

uikit::Rgba html_border_color(const DesignTokens& tokens, bool use_dark_palette) {
    return theme_color_hsla(use_dark_palette ? tokens.themes.dark.border
                                             : tokens.themes.light.border);
}

uikit::Rgba html_run_color(const Rgba8& color) {
    return rgb_to_hsla(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f)
        .to_rgba();
}

const HtmlPreviewRun* html_first_text_run(const HtmlParagraph& paragraph) {
    for (const HtmlInline& item : paragraph.inlines) {
        if (const auto* run = std::get_if<HtmlPreviewRun>(&item))
            return run;
    }
    return nullptr;
}

// A stretch of runs drawn as one text. The highlights are made when the text is laid out,
// because a decoration without a colour of its own is drawn in the colour the text inherits
// there.
class ParagraphTextElement final : public uikit::Element {
public:
    ParagraphTextElement(std::vector<HtmlInline> inlines, bool use_dark_palette)
        : inlines_(std::move(inlines)),
          use_dark_palette_(use_dark_palette),
          text_(html_paragraph_text(inlines_, use_dark_palette, uikit::kBlack).text) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        text_.with_highlights(
            html_paragraph_text(inlines_, use_dark_palette_, window.text_style().color).highlights);
        return text_.request_layout(window, app);
    }
    void prepaint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        text_.prepaint(bounds, window, app);
    }
    void paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        text_.paint(bounds, window, app);
    }

private:
    std::vector<HtmlInline> inlines_;
    bool use_dark_palette_;
    uikit::StyledText text_;
};

uikit::AnyElement html_unavailable_image_text(const HtmlImageInline& image) {
    std::string shown = image.alt.empty()
                            ? std::string(process_ui_text("[图片不可用]", "[Image unavailable]"))
                            : "[" + image.alt + "]";
    return uikit::div().id("qp-html-image-text").child(uikit::text(std::move(shown)));
}

uikit::AnyElement html_image_inline(const OverlayHtmlPreview& preview, const HtmlImageInline& image,
                                    float width, float height) {
    const std::optional<std::string> key = html_image_key(image.source);
    const auto found = key ? preview.images.find(*key) : preview.images.end();
    if (found == preview.images.end())
        return html_unavailable_image_text(image);
    // max(1, x) also turns a NaN side into 1 px.
    const uikit::Size size = fitted_preview_image_size(
        found->second.width, found->second.height, std::max(1.0f, width), std::max(1.0f, height));
    if (size.width <= 0 || size.height <= 0) {
        // A picture of no known size cannot be placed.
        return image_failed_placeholder();
    }
    return uikit::div()
        .id("qp-html-image")
        .flex_none()
        .w(px(size.width))
        .h(px(size.height))
        .child(holder_image_element(found->second.image, std::nullopt, image_failed_placeholder));
}

uikit::AnyElement render_html_table(const OverlayHtmlPreview& preview, const HtmlTable& table,
                                    const DesignTokens& tokens, bool use_dark_palette, float width,
                                    float height, std::size_t index) {
    std::size_t columns = 1;
    for (const auto& row : table.rows)
        columns = std::max(columns, row.size());
    const HtmlTableColumns split = html_table_columns(width, columns);
    const float share = split.share;
    const float column_width = split.width;
    const uikit::Rgba border = html_border_color(tokens, use_dark_palette);

    uikit::Div box = uikit::div();
    box.id("qp-html-table", index).flex().flex_col().border(1.0f).border_color(border);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        uikit::Div row = uikit::div();
        row.id("qp-html-row", r).flex().flex_row().w_full();
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const HtmlTableCell& cell = table.rows[r][c];
            uikit::Div cell_box = uikit::div();
            cell_box.id("qp-html-cell", c)
                .flex_none()
                .w(px(column_width))
                .p(uikit::rems(kHtmlCellPaddingRem))
                .border_r(1.0f)
                .border_b(1.0f)
                .border_color(border);
            if (cell.header)
                cell_box.font_weight(uikit::FontWeight::Bold);
            cell_box.child(render_html_preview_blocks(
                preview, cell.blocks, tokens, use_dark_palette, share - kHtmlCellInset, height));
            row.child(std::move(cell_box));
        }
        box.child(std::move(row));
    }
    return box;
}

}  // namespace

float html_paragraph_padding(const HtmlParagraph& paragraph) {
    return static_cast<float>(std::min(paragraph.indent, kHtmlMaxNesting)) * kHtmlIndentStep +
           static_cast<float>(std::min(paragraph.quote_depth, kHtmlMaxNesting)) * kHtmlQuoteStep;
}

std::string html_list_marker_text(const ListMarker& marker) {
    switch (marker.kind) {
        case PreviewListMarkerKind::Bullet:
            return "\u2022";
        case PreviewListMarkerKind::Ordered:
            return std::to_string(marker.number) + ".";
        case PreviewListMarkerKind::None:
            break;
    }
    return {};
}

uikit::TextStyleRefinement html_paragraph_text_style(const HtmlParagraph& paragraph) {
    uikit::TextStyleRefinement style;
    const HtmlPreviewRun* first = html_first_text_run(paragraph);
    if (first && first->style.font_family) {
        style.font_family = *first->style.font_family;
    } else if (paragraph.pre) {
        style.font_family = std::string(kPreviewMonospaceFamily);
    }
    if (first && first->style.font_size && std::isfinite(*first->style.font_size)) {
        style.font_size =
            std::clamp(*first->style.font_size, kHtmlMinParagraphFont, kHtmlMaxParagraphFont);
    }
    switch (paragraph.align) {
        case TextAlign::Center:
            style.align = uikit::TextAlign::Center;
            break;
        case TextAlign::Right:
            style.align = uikit::TextAlign::Right;
            break;
        case TextAlign::Left:
        case TextAlign::Justify:
            style.align = uikit::TextAlign::Left;
            break;
    }
    return style;
}

HtmlParagraphText html_paragraph_text(std::span<const HtmlInline> inlines, bool use_dark_palette,
                                      uikit::Rgba text_color) {
    HtmlParagraphText out;
    for (const HtmlInline& item : inlines) {
        if (std::holds_alternative<HtmlLineBreak>(item)) {
            out.text += '\n';
            continue;
        }
        const auto* run = std::get_if<HtmlPreviewRun>(&item);
        if (!run)
            continue;
        const std::size_t begin = out.text.size();
        out.text += run->text;
        const HtmlRunStyle& style = run->style;
        uikit::HighlightStyle look;
        look.font_weight = static_cast<uikit::FontWeight>(style.weight);
        if (style.italic)
            look.font_style = uikit::FontStyle::Italic;
        if (!use_dark_palette) {
            if (style.color)
                look.color = html_run_color(*style.color);
            if (style.background)
                look.background_color = html_run_color(*style.background);
        }
        const uikit::Rgba decoration = look.color.value_or(text_color);
        if (style.underline)
            look.underline = uikit::UnderlineStyle{decoration, 1, false};
        if (style.strikethrough)
            look.strikethrough = uikit::StrikethroughStyle{decoration, 1};
        out.highlights.push_back({begin, out.text.size(), look});
    }
    return out;
}

uikit::AnyElement build_paragraph_text(std::span<const HtmlInline> inlines, bool use_dark_palette) {
    return ParagraphTextElement(std::vector<HtmlInline>(inlines.begin(), inlines.end()),
                                use_dark_palette);
}

uikit::AnyElement image_failed_placeholder() {
    return uikit::div()
        .id("qp-html-image-failed")
        .child(
            uikit::text(std::string(process_ui_text("[图片加载失败]", "[Image failed to load]"))));
}

namespace {

// The paragraph, named by its place in the block list.
uikit::Div html_paragraph_element(const OverlayHtmlPreview& preview, const HtmlParagraph& paragraph,
                                  bool use_dark_palette, float width, float height,
                                  std::size_t index) {
    uikit::Div row = uikit::div();
    row.id("qp-html-paragraph", index)
        .flex()
        .flex_row()
        .gap(px(kHtmlParagraphGap))
        .pl(px(html_paragraph_padding(paragraph)));
    if (paragraph.marker.kind != PreviewListMarkerKind::None) {
        row.child(uikit::div()
                      .id("qp-html-marker")
                      .flex_none()
                      .child(uikit::text(html_list_marker_text(paragraph.marker))));
    }
    uikit::Div content = uikit::div();
    content.id("qp-html-content").flex().flex_col().gap(px(kHtmlContentGap)).flex_1().min_w(px(0));
    content.style().text = html_paragraph_text_style(paragraph);

    const std::span<const HtmlInline> inlines(paragraph.inlines);
    std::size_t start = 0;
    auto flush_text = [&](std::size_t end) {
        if (end > start)
            content.child(
                build_paragraph_text(inlines.subspan(start, end - start), use_dark_palette));
    };
    for (std::size_t i = 0; i < inlines.size(); ++i) {
        const auto* image = std::get_if<HtmlImageInline>(&inlines[i]);
        if (!image)
            continue;
        flush_text(i);
        content.child(html_image_inline(preview, *image, width, height));
        start = i + 1;
    }
    flush_text(inlines.size());
    row.child(std::move(content));
    return row;
}

}  // namespace

uikit::AnyElement render_html_paragraph(const OverlayHtmlPreview& preview,
                                        const HtmlParagraph& paragraph, bool use_dark_palette,
                                        float width, float height) {
    return html_paragraph_element(preview, paragraph, use_dark_palette, width, height, 0);
}

uikit::AnyElement render_html_preview_blocks(const OverlayHtmlPreview& preview,
                                             std::span<const HtmlPreviewBlock> blocks,
                                             const DesignTokens& tokens, bool use_dark_palette,
                                             float width, float height) {
    uikit::Div stack = uikit::div();
    stack.id("qp-html-blocks").flex().flex_col().w_full().gap(px(kHtmlBlockGap));
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        std::visit(
            [&](const auto& value) {
                using Block = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Block, HtmlParagraph>) {
                    stack.child(html_paragraph_element(preview, value, use_dark_palette, width,
                                                       height, index));
                } else if constexpr (std::is_same_v<Block, HtmlTable>) {
                    stack.child(render_html_table(preview, value, tokens, use_dark_palette, width,
                                                  height, index));
                } else {
                    stack.child(uikit::div()
                                    .id("qp-html-rule", index)
                                    .flex_none()
                                    .w_full()
                                    .h(px(1))
                                    .bg(html_border_color(tokens, use_dark_palette)));
                }
            },
            blocks[index].value);
    }
    return stack;
}

}  // namespace qm
