#pragma once
// The body of a messenger rich-text item: its display segments (text, pictures, files and
// placeholders such as emoticons) as one inline flow, the pictures sized to the body (at most
// 56 px tall, never enlarged), a picture that is not loaded shown as "[Image unavailable]", the
// whole clipped to a block of a few lines.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ui/content/content_image.h"
#include "ui/content/inline_flow_element.h"
#include "ui/content/inline_layout.h"
#include "ui/preview/design_tokens.h"
#include "ui/rich_segments/rich_segments.h"
#include "uikit/element.h"

namespace qm {

// The tallest a messenger picture is drawn, in layout pixels.
inline constexpr float kRichImageMaxHeight = 56;

// The fragments of the segments, one per segment in order; `image_ids[i]` (when given) is the
// explicit id of the picture of segment i.
std::vector<InlineFragment> build_im_rich_fragments(
    std::span<const ImRichDisplaySegment> segments,
    const std::map<std::string, ContentImage, std::less<>>& images, float available_width,
    std::span<const std::uint64_t> image_ids);

// The body block; `layout` is the available width (`width`) and the body font size.
uikit::AnyElement render_im_rich_body(
    std::span<const ImRichDisplaySegment> segments,
    const std::map<std::string, ContentImage, std::less<>>& images, const InlineFlowStyle& layout,
    const DesignTokens& tokens, bool dark, HoverTargetSinkPtr sink,
    ImageElementBuilder image_builder, std::span<const std::uint64_t> image_ids);

}  // namespace qm
