#pragma once
// The element that shows inline fragments inside an item body: it takes part in layout through
// a measure callback, wraps to the width it gets, clips to its height with an ellipsis, draws
// text runs with link and search-hit styling and the atomic boxes as children, offers an "Open"
// button over a hovered content link, and reports the regions of its fragments to an optional
// hover-target sink (through which the owning view attaches hover previews).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/link_finder/link_finder.h"
#include "ui/content/content_image.h"
#include "ui/content/inline_layout.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/img_element.h"
#include "uikit/layout_engine.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

namespace qm {

// Receives the visible bounds of painted fragments: names "step-text" (text ranges),
// "step-colour" (swatches) and "step-icon" (pictures), the fragment index, and a flag (for a
// picture: whether its decoded frame is available).
class HoverTargetSink {
public:
    virtual ~HoverTargetSink() = default;
    virtual void report_hover_target(std::string_view name, std::size_t index, bool flag,
                                     uikit::Bounds visible) = 0;
};
using HoverTargetSinkPtr = std::shared_ptr<HoverTargetSink>;

// A click on a link's "Open" button: the link's kind, its target, and a copy of the body text.
struct LinkOpenRequest {
    ContentLinkKind kind = ContentLinkKind::Web;
    std::string target;
    std::string body_text;

    bool operator==(const LinkOpenRequest&) const = default;
};
using LinkOpenCallback = std::function<void(const LinkOpenRequest&, uikit::Window&, uikit::App&)>;

// The link of a fragment's link index.
struct InlineLinkTarget {
    ContentLinkKind kind = ContentLinkKind::Web;
    std::string target;

    bool operator==(const InlineLinkTarget&) const = default;
};

// What the "Open" button of a hovered link acts with.
struct InlineLinkActions {
    std::string text;  // the body text
    std::vector<InlineLinkTarget> targets;
    LinkOpenCallback open;
};

// Turns (image id, picture, the default element) into the element shown for an Image fragment
// whose id is explicit.
using ImageElementBuilder =
    std::function<uikit::AnyElement(std::size_t, const ImageHolder&, uikit::AnyElement)>;

// The element's colours.
struct InlineFlowColors {
    uikit::Rgba text;
    uikit::Rgba link;
    uikit::Rgba highlight;
    uikit::Rgba button_text;
    uikit::Rgba swatch_border;

    bool operator==(const InlineFlowColors&) const = default;
};

// Everything one inline-flow element is built from (one per body per frame).
struct InlineFlowArgs {
    std::optional<uikit::ElementId> id;  // keeps the hover state across frames
    std::vector<InlineFragment> fragments;
    InlineFlowStyle style;
    InlineFlowColors colors;
    float max_height = 0;
    bool preserve_whitespace = false;
    bool ellipsis = false;
    std::optional<InlineLinkActions> link_actions;
    HoverTargetSinkPtr sink;
    ImageElementBuilder image_builder;
    ThemeVariants themes;  // the light and the dark palette ...
    bool dark = false;     // ... and which one the children draw with
    // The font; the window's current text style when absent.
    std::optional<uikit::Font> font;
};

// The element of a list of inline fragments.
uikit::AnyElement inline_flow_element(InlineFlowArgs args);

// Everything besides the width that a layout was made from: a kept layout is reused only for
// the same inputs (the digest covers every field of every fragment).
struct InlineLayoutInputs {
    std::string fragments_digest;
    InlineFlowStyle style;
    uikit::Font font;
    bool preserve_whitespace = false;
    float max_height = 0;

    bool operator==(const InlineLayoutInputs&) const = default;
};

// A digest of every field of the fragments (images by id and size).
std::string inline_fragments_digest(std::span<const InlineFragment> fragments);

// What the measure step of an inline-flow element owns: the fragments, the style, the maximum
// height, the white-space flag, the measuring font and the slot the last layout is kept in.
// With `inputs` (this measure's inputs) and `layout_inputs` (the cell saying what the slot's
// layout was made from), a layout kept from an earlier frame is reused.
struct InlineFlowMeasure {
    std::shared_ptr<const std::vector<InlineFragment>> fragments;
    InlineFlowStyle style;
    float max_height = 0;
    bool preserve_whitespace = false;
    uikit::TextSystem* text_system = nullptr;
    uikit::Font font;
    std::shared_ptr<std::optional<InlineLayout>> layout;
    std::shared_ptr<const InlineLayoutInputs> inputs;
    std::shared_ptr<std::shared_ptr<const InlineLayoutInputs>> layout_inputs;
};

// The measure step: lays the fragments out at the known width, else the definite available
// width, else (content sizing) the style's width, at least 1 px; stores the layout in the slot
// and returns that width and the layout's height clipped to the maximum height. The slot's
// layout is reused instead when it was made for the same inputs at that width.
uikit::Size measure_inline_flow(const InlineFlowMeasure& state, const uikit::MeasureInput& input);

// A link's clickable rectangle (window coordinates) and its index among the targets.
struct LinkHitRegion {
    uikit::Bounds bounds;
    std::size_t link = 0;

    bool operator==(const LinkHitRegion&) const = default;
};

// The hovered link of a body, shared between its frames' listeners.
using HoveredLinkCell = std::shared_ptr<std::optional<std::size_t>>;

// Listens to pointer moves for one frame: over the button the hovered link stays, over a link
// region (edges inclusive, first match) inside `element` it becomes that link, elsewhere none;
// a change redraws the window.
void listen_link_hover(uikit::Window& window, std::vector<LinkHitRegion> regions,
                       HoveredLinkCell hovered, uikit::Bounds element,
                       std::optional<uikit::Bounds> button);

// The "Open" ("打开") button of a hovered link: `size`, the label centred at 10 px in
// `text_color` on `background`, corner radius 3, a pointing hand; its press goes no further,
// and a click (not a repeated one) calls `open`.
uikit::AnyElement link_open_button(uikit::ElementId id, uikit::Size size, uikit::Rgba background,
                                   uikit::Rgba text_color,
                                   std::function<void(uikit::Window&, uikit::App&)> open);

// What stands in for a picture that cannot be shown: "[图片不可用]" / "[Image unavailable]" by
// the UI language, in the surrounding text style.
uikit::AnyElement image_unavailable_placeholder();

// `child`, reporting its visible bounds to `sink` under (name, index, flag) each time it is
// painted; with an image, the flag is whether its decoded frame is available. Without a sink
// the child itself.
uikit::AnyElement wrap_hover_target(uikit::AnyElement child, HoverTargetSinkPtr sink,
                                    std::string name, std::size_t index, bool flag,
                                    ImageHolder image = {});

}  // namespace qm
