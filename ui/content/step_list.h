#pragma once
// The entry point that draws an item body from its content model in history rows, favorites
// rows and the item card: text, messenger rich text, files and single paths go to their own
// renderers; the step list of launcher step and action items is drawn here (one row per preview
// line with its icon and a one-line text, and a small statistics label in the bottom-right
// corner).

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/content/content_model.h"
#include "ui/content/file_chips.h"
#include "ui/content/image_holders.h"
#include "ui/content/inline_flow_element.h"
#include "ui/content/inline_layout.h"
#include "ui/preview/design_tokens.h"
#include "uikit/element.h"

namespace qm {

// The image preview height limit and the scale the item body gives file and path bodies.
inline constexpr float kBodyImageMaxHeight = 160;
inline constexpr float kBodyImageScale = 1;

// What the body hands through to the renderers: link clicks, the hover-target sink, the ids
// and element builder of messenger pictures, and the file bodies' open and picture callbacks.
struct BodyHoverArgs {
    LinkOpenCallback open;
    HoverTargetSinkPtr sink;
    std::vector<std::uint64_t> image_ids;
    ImageElementBuilder image_builder;
    FileOpenCallback open_file;
    ImageBoundsCallback image_callback;
    ImageHook image_hook;
};

// The body of `model`: `id` names its elements (the row key); `layout` is the available width
// (`width`), the body font size, its lines and line height.
uikit::AnyElement render_step_list(std::string_view id, const ItemContentModel& model,
                                   const ContentResources& resources, const InlineFlowStyle& layout,
                                   const DesignTokens& tokens, bool dark,
                                   const BodyHoverArgs& hover);

// The step list of a step presentation alone.
uikit::AnyElement render_step_rows(const StepPresentation& steps, const ContentResources& resources,
                                   float available_width, const DesignTokens& tokens, bool dark,
                                   const HoverTargetSinkPtr& sink);

}  // namespace qm
