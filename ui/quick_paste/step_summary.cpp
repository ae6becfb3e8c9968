#include "ui/quick_paste/step_summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/content/content_icons.h"
#include "ui/content/image_holders.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kStepListGap = 5;
constexpr float kStepRowGap = 6;
constexpr float kStepSmallText = 11;
constexpr float kStepIconSide = 16;
constexpr float kStepDisabledOpacity = 0.55f;
constexpr float kPreviewImageRadius = 4;

// The tokens' "list" icon in `color` (an empty box when the tokens lack it). Built again when
// a step's own icon does not decode, after the frame's inputs are gone: it holds copies.
struct StepListIcon {
    std::optional<std::string> file;
    uikit::Rgba color;

    uikit::AnyElement operator()() const {
        if (file)
            return embedded_icon_element(*file, color, kStepIconSide);
        return uikit::div().size(px(kStepIconSide));
    }
};

StepListIcon step_list_icon(const DesignTokens& tokens, uikit::Rgba color) {
    const auto found = tokens.icons.find("list");
    if (found == tokens.icons.end())
        return {std::nullopt, color};
    return {found->second, color};
}

uikit::AnyElement step_summary_icon(const PreviewLine& line, const StepIconImages& icons,
                            const StepListIcon& fallback) {
    uikit::Div box = uikit::div();
    box.id("qp-step-icon").flex_none().size(px(kStepIconSide));
    const auto found = icons.find(line.icon);
    if (found != icons.end() && found->second.image) {
        box.child(holder_image_element(found->second.image, std::nullopt, fallback));
    } else {
        box.child(fallback());
    }
    return box;
}

uikit::AnyElement step_summary_text(const PreviewLine& line, uikit::Rgba muted) {
    std::string joined = line.title + line.detail;
    std::vector<uikit::TextHighlight> highlights;
    highlights.push_back({0, line.title.size(),
                          uikit::HighlightStyle{.font_weight = uikit::FontWeight::Semibold}});
    if (!line.detail.empty())
        highlights.push_back(
            {line.title.size(), joined.size(), uikit::HighlightStyle{.color = muted}});
    return uikit::div()
        .id("qp-step-text")
        .flex_1()
        .min_w(px(0))
        .child(uikit::text(std::move(joined)).with_highlights(std::move(highlights)));
}

}  // namespace

void render_step_summary_list(uikit::Div& parent, const StepPresentation& steps,
                              const StepIconImages& icons, const DesignTokens& tokens,
                              const ThemeTokens& palette, bool chinese) {
    const uikit::Rgba text_color = theme_color_hsla(palette.text);
    const uikit::Rgba muted = theme_color_hsla(palette.text_muted);
    const StepListIcon fallback = step_list_icon(tokens, text_color);
    uikit::Div column = uikit::div();
    column.id("qp-step-summary").flex().flex_col().gap(px(kStepListGap));
    column.child(uikit::div()
                     .id("qp-step-header")
                     .text_size(kStepSmallText)
                     .text_color(muted)
                     .child(uikit::text(chinese ? "步骤摘要" : "Step summary")));
    for (std::size_t i = 0; i < steps.preview_lines.size(); ++i) {
        const PreviewLine& line = steps.preview_lines[i];
        uikit::Div row = uikit::div();
        row.id("qp-step-row", i).flex().flex_row().items_start().gap(px(kStepRowGap));
        if (line.disabled)
            row.opacity(kStepDisabledOpacity);
        row.child(step_summary_icon(line, icons, fallback));
        row.child(step_summary_text(line, muted));
        column.child(std::move(row));
    }
    if (steps.preview_lines.empty())
        column.child(uikit::div().id("qp-step-preview-text").child(uikit::text(steps.preview_text)));
    if (!steps.stats_label.empty()) {
        column.child(uikit::div()
                         .id("qp-step-stats")
                         .text_size(kStepSmallText)
                         .text_color(muted)
                         .child(uikit::text(steps.stats_label)));
    }
    parent.child(std::move(column));
}

uikit::Size fitted_preview_image_size(float width, float height, float max_width,
                                      float max_height) {
    // NaN fails every comparison below, so it never passes.
    const bool usable = std::isfinite(width) && width > 0 && std::isnormal(height) &&
                        height > 0 && max_width > 0 && max_height > 0;
    if (!usable)
        return {0, 0};
    const float scale = std::min({max_width / width, max_height / height, 1.0f});
    return {width * scale, height * scale};
}

void preview_image_element(uikit::Div& parent, const ContentImage& image, float max_width,
                           float max_height) {
    const uikit::Size size =
        fitted_preview_image_size(image.width, image.height, max_width, max_height);
    parent.child(uikit::div()
                     .id("qp-preview-image")
                     .flex_none()
                     .w(px(size.width))
                     .h(px(size.height))
                     .child(holder_image_element(image.image, std::nullopt, {},
                                                 kPreviewImageRadius)));
}

}  // namespace qm
