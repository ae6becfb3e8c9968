/*
 * Turns a row's content model into its body element. The entry point picks a renderer by the kind
 * of content: text, rich segments, files and paths go to their own renderers, while steps are laid
 * out here. A step row is an icon and a single line of text, each wrapped as a hover target with
 * the same index, and the rows stack in a column beside room for a statistics label. Pictures come
 * from resources built beforehand, with the list icon standing in for a missing one.
 */
#include "ui/content/step_list.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_icons.h"
#include "ui/content/path_footers.h"
#include "ui/content/rich_body.h"
#include "ui/content/text_body.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kStepIconSide = 14;
// Right padding of the step container, which keeps the rows clear of the statistics label drawn
// over that edge.
constexpr float kStatsRoom = 54;

// The embedded file of the "list" icon; the validated tokens always name one.
std::string list_icon_file(const DesignTokens& tokens) {
    const auto found = tokens.icons.find("list");
    return found == tokens.icons.end() ? std::string() : found->second;
}

// Draws the line's own picture if the resources hold one under its icon key, otherwise the list
// icon. Both boxes have the same fixed side and do not shrink, so the texts of all rows start at
// the same place.
uikit::AnyElement step_icon(const PreviewLine& line, std::size_t index,
                            const ContentResources& resources, const std::string& list_file,
                            uikit::Rgba list_color, const HoverTargetSinkPtr& sink) {
    using namespace uikit;
    const auto found = resources.icons.find(line.icon);
    if (found != resources.icons.end() && found->second.image) {
        const ImageHolder& image = found->second.image;
        // Captures copies of the file name and colour, because the fallback may be called after
        // this function's reference arguments are gone.
        ImageFallback fallback = [list_file, list_color] {
            return embedded_icon_element(list_file, list_color, kStepIconSide);
        };
        AnyElement icon =
            div()
                .flex_none()
                .size(px(kStepIconSide))
                .child(holder_image_element(image, std::nullopt, std::move(fallback)));
        // Only this branch passes the holder and true to the hover target; the list icon below
        // passes false and no holder.
        return wrap_hover_target(std::move(icon), sink, "step-icon", index, true, image);
    }
    AnyElement icon = div()
                          .flex_none()
                          .size(px(kStepIconSide))
                          .child(embedded_icon_element(list_file, list_color, kStepIconSide));
    return wrap_hover_target(std::move(icon), sink, "step-icon", index, false);
}

// Title and detail form one text with two highlights, so the ellipsis cuts them as a single line.
// Nothing is put between them. Title "Open" and detail " file" give "Open file", with bytes 0 to 4
// semibold and 4 to 9 muted.
uikit::AnyElement step_text(const PreviewLine& line, std::size_t index, const ThemeTokens& palette,
                            const HoverTargetSinkPtr& sink) {
    using namespace uikit;
    std::string joined = line.title + line.detail;
    std::vector<TextHighlight> highlights;
    highlights.push_back(
        {0, line.title.size(), HighlightStyle{.font_weight = FontWeight::Semibold}});
    if (!line.detail.empty()) {
        highlights.push_back({line.title.size(), joined.size(),
                              HighlightStyle{.color = theme_color_rgba(palette.text_muted)}});
    }
    // The zero minimum width lets this flexible item become narrower than its text; without it a
    // long line would push the row wider instead of ending in an ellipsis. The highlight ranges
    // were computed before the joined text is moved away here.
    AnyElement body =
        div().flex_1().min_w(px(0)).overflow_hidden().whitespace_nowrap().text_ellipsis().child(
            text(std::move(joined)).with_highlights(std::move(highlights)));
    return wrap_hover_target(std::move(body), sink, "step-text", index, true);
}

}  // namespace

uikit::AnyElement render_step_rows(const StepPresentation& steps, const ContentResources& resources,
                                   float available_width, const DesignTokens& tokens, bool dark,
                                   const HoverTargetSinkPtr& sink) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    const std::string list_file = list_icon_file(tokens);
    const Rgba list_color = theme_color_rgba(palette.text);
    Div column = div();
    column.flex().flex_col().gap(px(1)).min_w(px(0));
    for (std::size_t i = 0; i < steps.preview_lines.size(); ++i) {
        const PreviewLine& line = steps.preview_lines[i];
        Div row = div();
        row.flex().flex_row().items_center().gap(px(6)).min_w(px(0));
        // Set on the row, so it fades the icon and the text together.
        if (line.disabled)
            row.opacity(0.55f);
        row.child(step_icon(line, i, resources, list_file, list_color, sink));
        row.child(step_text(line, i, palette, sink));
        column.child(std::move(row));
    }
    // An empty list still shows one line: the preview text if there is any, else a fixed label in
    // the interface language. The preview text is not shown when there are step lines.
    if (steps.preview_lines.empty()) {
        std::string shown = !steps.preview_text.empty()
                                ? steps.preview_text
                                : std::string(process_ui_text("Ulvoran 步骤", "Ulvoran steps"));
        column.child(text(std::move(shown)));
    }
    // Yields a finite width of at least 1: 300 stays 300, while -20, NaN and infinity all become
    // 1.
    const float width = std::isfinite(available_width) ? std::max(available_width, 1.0f) : 1.0f;
    Div container = div();
    // The relative position makes this box the anchor for the absolutely placed label below.
    container.relative()
        .flex()
        .flex_col()
        .w(px(width))
        .min_w(px(0))
        .pr(px(kStatsRoom))
        .text_size(12.0f)
        .line_height(1.35f)
        .text_color(theme_color_rgba(palette.text))
        .child(std::move(column));
    // Placed absolutely in the bottom right corner, so it takes no space in the column and does
    // not change the height of the rows.
    if (!steps.stats_label.empty()) {
        container.child(div()
                            .absolute()
                            .right(px(2))
                            .bottom(px(0))
                            .text_size(11.0f)
                            .line_height(1.2f)
                            .text_color(theme_color_rgba(palette.text_muted))
                            .whitespace_nowrap()
                            .child(text(steps.stats_label)));
    }
    return container;
}

uikit::AnyElement render_step_list(std::string_view id, const ItemContentModel& model,
                                   const ContentResources& resources, const InlineFlowStyle& layout,
                                   const DesignTokens& tokens, bool dark,
                                   const BodyHoverArgs& hover) {
    // Passed to the file and path renderers, which get the text settings this way; the plain text
    // branch hands over the same values directly.
    const BodyTextArgs text_args{std::string(id), false, layout, hover.open, hover.sink};
    // The type is decayed because the visitor receives a const reference, which would match none
    // of the kinds compared below.
    return std::visit(
        [&](const auto& body) -> uikit::AnyElement {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, LinkedText>) {
                return render_text_body(id, false, body, layout, tokens.themes, dark, hover.open,
                                        hover.sink);
            } else if constexpr (std::is_same_v<Body, RichSegmentsModel>) {
                // Explicit picture ids are passed on only together with an image builder. The
                // empty list is static, so a span over it stays valid after this call returns.
                static const std::vector<std::uint64_t> kNoIds;
                return render_im_rich_body(body.segments, resources.images, layout, tokens, dark,
                                           hover.sink, hover.image_builder,
                                           hover.image_builder ? hover.image_ids : kNoIds);
            } else if constexpr (std::is_same_v<Body, StepPresentation>) {
                // Steps take only the width from the layout; their font sizes are fixed in
                // render_step_rows.
                return render_step_rows(body, resources, layout.width, tokens, dark, hover.sink);
            } else if constexpr (std::is_same_v<Body, FileListModel>) {
                return render_image_file_footer(id, body, resources, layout.width, tokens, dark,
                                                kBodyImageMaxHeight, kBodyImageScale,
                                                hover.open_file, hover.image_callback,
                                                hover.image_hook, text_args);
            } else if constexpr (std::is_same_v<Body, SinglePathModel>) {
                return render_single_path_body(id, body, resources, layout.width, tokens, dark,
                                               kBodyImageMaxHeight, kBodyImageScale,
                                               hover.image_callback, hover.image_hook, text_args);
            } else {
                // Empty content is drawn as a path body with a default model. A new kind of
                // content without a branch of its own would also end up here, with no compile
                // error.
                return render_single_path_body(id, SinglePathModel{}, resources, layout.width,
                                               tokens, dark, kBodyImageMaxHeight, kBodyImageScale,
                                               hover.image_callback, hover.image_hook, text_args);
            }
        },
        model);
}

}  // namespace qm
