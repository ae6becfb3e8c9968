/*
 * Turns the segments of a rich message into inline fragments and lays them out as one clipped flow
 * of text, pictures and chips. build_im_rich_fragments does the conversion without touching any
 * element, and render_im_rich_body adds colours, font, limits and callbacks. Both work from the
 * same layout width, so pictures are scaled for the flow that will hold them.
 */
#include "ui/content/rich_body.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

constexpr float kRichLineHeight = 1.35f;

InlineFragment atomic(InlineAtomicKind kind) {
    return InlineAtomicFragment{std::nullopt, false, std::move(kind)};
}

// The last flag is true here and false for the file and placeholder chips, so the flow can tell
// this chip from an ordinary one.
InlineFragment unavailable_chip() {
    return atomic(InlineChipAtom{
        std::string(process_ui_text("[图片不可用]", "[Image unavailable]")), std::nullopt, true});
}

}  // namespace

// Each kind handled below adds exactly one fragment, so the fragments keep the order and positions
// of the segments. `image_ids` is indexed by segment, not by picture: text segments take up a slot
// too.
std::vector<InlineFragment> build_im_rich_fragments(
    std::span<const ImRichDisplaySegment> segments,
    const std::map<std::string, ContentImage, std::less<>>& images, float available_width,
    std::span<const std::uint64_t> image_ids) {
    // Leaves 8 pixels of the width free and never goes below 1: 300 gives 292, while a width of 5
    // or NaN gives 1.
    const float max_image_width =
        std::max((std::isfinite(available_width) ? available_width : 0) - 8, 1.0f);
    std::vector<InlineFragment> fragments;
    fragments.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ImRichDisplaySegment& segment = segments[i];
        switch (segment.kind) {
            case ImRichDisplayKind::Text:
                fragments.push_back(InlineTextFragment{std::nullopt, false,
                                                       collapse_ascii_whitespace(segment.text)});
                break;
            case ImRichDisplayKind::Image: {
                const ContentImage* image = nullptr;
                if (segment.path) {
                    const auto found = images.find(*segment.path);
                    // An entry whose picture holder is empty counts as not found. A missing path,
                    // an unknown path and an empty holder thus all end in the same "unavailable"
                    // chip.
                    if (found != images.end() && found->second.image)
                        image = &found->second;
                }
                if (image == nullptr) {
                    fragments.push_back(unavailable_chip());
                    break;
                }
                const float w = sizing_side(image->width);
                const float h = sizing_side(image->height);
                // The tighter of the width and height limits applies to both sides, and the 1
                // prevents enlargement. With 292 pixels available, a picture 584 wide is scaled by
                // at most 0.5.
                const float scale = std::min({max_image_width / w, kRichImageMaxHeight / h, 1.0f});
                InlineImageAtom atom;
                // Beyond the end of `image_ids` the segment's own index serves as the id. With two
                // ids given, a picture in segment 2 gets id 2 with `explicit_id` false, which
                // marks it as a position and not a caller's id.
                atom.explicit_id = i < image_ids.size();
                atom.image_id = atom.explicit_id ? static_cast<std::size_t>(image_ids[i]) : i;
                atom.image = image->image;
                // The natural size is passed on as stored; only the drawn size below uses the
                // sanitised sides and the scale.
                atom.natural_width = image->width;
                atom.natural_height = image->height;
                atom.width = w * scale;
                atom.height = h * scale;
                fragments.push_back(atomic(std::move(atom)));
                break;
            }
            case ImRichDisplayKind::File:
            case ImRichDisplayKind::Placeholder:
                fragments.push_back(atomic(
                    InlineChipAtom{collapse_ascii_whitespace(segment.text), std::nullopt, false}));
                break;
        }
    }
    return fragments;
}

uikit::AnyElement render_im_rich_body(
    std::span<const ImRichDisplaySegment> segments,
    const std::map<std::string, ContentImage, std::less<>>& images, const InlineFlowStyle& layout,
    const DesignTokens& tokens, bool dark, HoverTargetSinkPtr sink,
    ImageElementBuilder image_builder, std::span<const std::uint64_t> image_ids) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    const float font_size = layout.font_size;
    // Room for one picture of the greatest height plus a text line and 4 spare pixels: a 13 pixel
    // font adds 13 x 1.45 + 4 = 22.85 to kRichImageMaxHeight. The flow and the surrounding block
    // both receive this limit and should keep sharing it.
    const float max_height = font_size * 1.45f + kRichImageMaxHeight + 4;

    InlineFlowArgs args;
    // The id keeps the flow's layout (and hover state) across frames, under the row's own id.
    args.id = element_id("im-rich-flow");
    args.fragments = build_im_rich_fragments(segments, images, layout.width, image_ids);
    // The block's maximum height clips the flow; the style's line count plays no part here.
    args.style.width = layout.width;
    args.style.font_size = font_size;
    // The line height of `layout` is not used. This constant is also set on the surrounding block,
    // so that the flow and its container measure lines alike.
    args.style.line_height = kRichLineHeight;
    args.colors =
        InlineFlowColors{theme_color_hsla(palette.text), theme_color_hsla(palette.accent),
                         theme_color_hsla(palette.selected), theme_color_hsla(palette.surface),
                         Rgba(theme_color_hsla(palette.border_secondary)).opacity(0.55f)};
    args.max_height = max_height;
    args.sink = std::move(sink);
    args.image_builder = std::move(image_builder);
    args.themes = tokens.themes;
    args.dark = dark;
    args.font = Font{tokens.typography.font_family};

    return div()
        .w_full()
        .min_w(px(0))
        .text_size(font_size)
        .line_height(kRichLineHeight)
        .max_h(px(max_height))
        .overflow_hidden()
        .mb(px(2))
        .child(inline_flow_element(std::move(args)));
}

}  // namespace qm
