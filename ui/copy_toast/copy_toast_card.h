#pragma once
// One card of the copy toast as drawn: a status badge or the item's thumbnail, the text column
// (title, item line, preview, message, error line, action buttons) and the close button, with
// the card's pointer handlers and its enter and exit motion. Reads the card and the overlay
// only; every handler captures the card (ToastCardRef) when the card is drawn and does nothing
// unless that card is still current when its event comes. Beside it, the rules it draws with,
// read from the payload: the status colour, the item label, the badge icon, the preview line.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/color.h"
#include "uikit/element.h"

namespace qm {

// The element id names of a card and its controls (paired with the card id).
inline constexpr std::string_view kToastCardId = "toast-card";
inline constexpr std::string_view kToastCloseId = "toast-close";
inline constexpr std::string_view kToastExitId = "toast-exit";
// The hover group of a card: this prefix and the card id in decimal.
inline constexpr std::string_view kToastCardGroupPrefix = "toast-card-";

// The fade of a card going out (milliseconds). A card comes in whole at its first frame: a fade
// in would redraw the whole card every frame while the user reads it.
inline constexpr int kToastExitMs = 380;

// The colour of the notice's "kind" (exact comparison): "success" green, "warning" amber,
// "error" the theme's error colour, anything else (or no string) the accent.
uikit::Rgba toast_status_color(const Json& payload, const ThemeTokens& palette, bool dark);

// The item's label by its "kind" ("Files", "Rich text", "Steps", "Link", "Chat rich text",
// "Image", else "Text") in the UI language of the moment.
std::string_view toast_item_label(const Json& clip_item);

// The badge's icon name: "file", "image" or "text" by the item's "kind" string, "clipboard"
// without a "clipItem" object or without a "kind" string.
std::string_view toast_badge_icon(const Json& payload);

// The one line under the item line while a picture is shown: "W × H" for an image item; else
// the first non-empty of "displayText", "summary" and "title" with its white space runs as one
// blank and trimmed, else the name of the first path, else "W × H".
std::string toast_preview_line(const Json& clip_item, std::uint32_t width, std::uint32_t height);

// The card's element, for the overlay's stack.
uikit::AnyElement render_toast_card(uikit::Window& window, const CopyToastOverlay& overlay,
                                    const ToastCard& card, uikit::Context<CopyToastOverlay>& cx);

// The "clipItem" object of a payload, or null when it has none.
const Json* toast_clip_item(const Json& payload);

// The item's "id" when it is a non-empty string, else "".
std::string toast_item_id(const Json& payload);

}  // namespace qm
