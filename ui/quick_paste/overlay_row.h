#pragma once
// One row of the quick-paste list: a number badge, a leading visual (the image thumbnail, the
// file's icon or a colour swatch), the title cut to the width that is left and, for items of
// several files, a file-count suffix. The active row stands on the highlight card, its look
// eased in and out by the row's tween; its box reports its bounds to the placement as the active
// row. Thumbnails and icons come from the overlay's content cache, built by the row resource
// tasks; until they are there the row shows the placeholder icon. UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/util/json.h"
#include "ui/quick_paste/overlay_reporters.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// How long a row's highlight takes to follow the active row.
inline constexpr std::uint32_t kQuickPasteRowTweenNs = 140'000'000;

// The leading visual of a row and the width the title budget reserves for it.
enum class QuickPasteRowLead : std::uint8_t { None, Image, File, Color };
float quick_paste_row_lead_width(QuickPasteRowLead lead);

// The width the title and suffix share: list width less the paddings, the badge and the lead,
// at least 1.
float quick_paste_title_budget(float list_width, float lead_width);

// " (n files)" / " (n 个文件)" for a "FileClipItem" of 2 or more files ("fileCount"); none
// otherwise.
std::optional<std::string> quick_paste_file_suffix(const Json& row, bool chinese);

// The title a row shows: its one-line text, or "…" when that is empty.
std::string quick_paste_row_title(const Json& row);

// Whether a tween of the overlay is still on its way at `now` (its ends differ and its duration
// has not passed): the window then draws another frame.
bool overlay_animations_running(const OverlayAnimations& animations, uikit::Instant now);

// The element of row `index` of the overlay's applied state in a list `list_width` wide. The
// active row's box reports to `reporter` as the active row. Call inside an update of the overlay
// (it advances the row's tween, asks for resource builds and may ask for animation frames).
uikit::AnyElement render_quick_paste_row(QuickPasteOverlay& overlay, std::size_t index,
                                         float list_width, const OverlayPlacementReporter& reporter,
                                         uikit::Window& window,
                                         uikit::Context<QuickPasteOverlay>& cx);

}  // namespace qm
