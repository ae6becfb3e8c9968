#pragma once
// The LAN page's image preview overlay: a dimmed backdrop over the page with a card showing the
// attachment in `preview` large (from the page's picture cache), its name and size, and Open
// with system, Reveal and Close. Drawn by the page's render as its last overlay while `preview`
// is set; it holds no state of its own.

#include <string>

#include "core/util/json.h"
#include "ui/management/lan/lan_message_row.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan_composer/lan_image_cache.h"
#include "uikit/element.h"

namespace qm {

// What the overlay reads of an attachment: a missing or mistyped member is empty, or 0.
struct LanPreviewAttachment {
    std::string id;
    std::string name;
    std::string local_path;
    std::string sha256;
    std::uint64_t size_bytes = 0;
};
LanPreviewAttachment read_lan_preview_attachment(const Json& attachment);

// The overlay for `page.preview` (an empty element when none is set).
uikit::AnyElement render_lan_image_preview(LanManagementPage& page,
                                           uikit::Context<LanManagementPage>& cx);

// The message rows' picture of an image attachment: asks the cache with kind "attachment"
// (starting its load when due) and tells loading, ready and failed apart.
LanAttachmentPicture lan_attachment_picture(LanManagementPage& page, const std::string& path,
                                            const std::string& signature,
                                            uikit::Context<LanManagementPage>& cx);

}  // namespace qm
