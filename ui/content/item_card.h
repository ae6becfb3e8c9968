#pragma once
// The body of the card the copy notification shows after a copy: the copied picture, the step
// list, up to three file rows, a colour swatch, or one or two lines of text. The card window,
// its header, actions and timers are the notification's own.

#include <optional>
#include <string>

#include "core/util/json.h"
#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/preview/design_tokens.h"
#include "uikit/element.h"

namespace qm {

// What the body is built from: the notification's payload (its "clipItem" member is the
// copied item's row), its decoded preview picture with the picture's pixel size, and its step
// presentation with the resources the step list shows.
struct ItemCard {
    Json payload;
    std::optional<ContentImage> preview_image;
    std::optional<StepPresentation> step_presentation;
    ContentResources step_resources;
};

// The body element of `card` in the palette `dark` selects.
uikit::AnyElement render_item_card_body(const ItemCard& card, const DesignTokens& tokens,
                                        bool dark);

// The card's one-line text: the first non-empty of "displayText", "summary" and "title" with
// every run of white space (byte-order marks and line breaks included) as one blank, trimmed;
// "Empty text" / "空文本" for an empty text, HTML or messenger item.
std::string item_card_text(const Json& clip_item);

}  // namespace qm
