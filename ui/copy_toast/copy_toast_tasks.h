#pragma once
// The four tasks that complete a copy-toast card after it shows: the preview load (the picture
// of an image item), the item task (the quick actions once the screenshot tools are known, and
// the content's first pictures), the icon job (the content's pictures again in a new text
// colour) and the action task (the host's reply to a card action). Each runs its slow part on the
// background executor and applies its outcome on the UI thread only while the card is still
// current (same presentation, same window, same card id and alive flag, not leaving); an outcome
// that comes too late is dropped and the pictures it holds are handed back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/surface/service/copy_toast/copy_toast_actions.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/copy_toast/copy_toast_actions.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "uikit/entity.h"

namespace qm {

// Where a card's preview picture comes from: a local image file the item names (a file item
// with one image file), or the stored picture of an image item, by its id.
struct ToastImageReference {
    std::string path;
    std::string item_id;

    bool operator==(const ToastImageReference&) const = default;
};

// The preview source of a "clipItem" object; none for items without a picture.
std::optional<ToastImageReference> toast_image_reference(const Json& clip_item);

// A loaded preview: the picture, its pixel size and the lease that keeps it decoded.
struct CardPreview {
    ImageHolder image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageLeaseHandle lease;
};

// The preview job (background): the stored picture's path of an image item asked of the host
// (only inside the image folders, UTF-8), or the item's own image file, loaded as the content
// layer's card preview and leased; none once either flag is down or when it cannot be had.
std::optional<CardPreview> load_toast_card_preview(const CopyToastWindowHost& host,
                                                   const ToastFlag& presentation,
                                                   const ToastFlag& alive,
                                                   const ToastImageReference& reference,
                                                   std::string_view color,
                                                   std::shared_ptr<HolderRegistry> holders);

// ----- Starting the tasks (UI thread, from the overlay's update); a card that is not current
// starts nothing

// Decodes the preview of the card's item (its image reference in `clip_item`).
void start_card_preview_load(CopyToastOverlay& overlay, std::uint64_t card_id,
                             const Json& clip_item, uikit::Context<CopyToastOverlay>& cx);
// The card's quick actions and first content pictures for `text_color`.
void start_card_item_task(CopyToastOverlay& overlay, std::uint64_t card_id, Json clip_item,
                          std::string text_color, uikit::Context<CopyToastOverlay>& cx);
// The card's content pictures for `text_color`, applied only while the card's content job
// generation is still `generation`.
void start_card_icon_job(CopyToastOverlay& overlay, std::uint64_t card_id, std::uint64_t generation,
                         std::string text_color, uikit::Context<CopyToastOverlay>& cx);
// Runs `request` on the host (run_toast_action_task) and applies the reply to the card.
void start_card_action_task(CopyToastOverlay& overlay, std::uint64_t card_id, Json request,
                            std::shared_ptr<const CopyToastActionContext> context,
                            uikit::Context<CopyToastOverlay>& cx);

// ----- Applying the outcomes (UI thread); each does nothing unless the card is current

void apply_card_preview(CopyToastOverlay& overlay, const ToastCardRef& card,
                        std::optional<CardPreview> preview, uikit::Context<CopyToastOverlay>& cx);
void apply_card_quick_actions(CopyToastOverlay& overlay, const ToastCardRef& card,
                              const std::string& color, CardQuickActions outcome,
                              uikit::Context<CopyToastOverlay>& cx);
void apply_card_icons(CopyToastOverlay& overlay, const ToastCardRef& card, const std::string& color,
                      std::uint64_t generation, ContentResources resources,
                      uikit::Context<CopyToastOverlay>& cx);
// The host's reply: an error text or a reply whose "ok" is not true becomes the card's error
// text; "warning" shows a warning toast; "consumed" true makes the card leave; else the card is
// no longer busy and counts down again.
void apply_card_action_reply(CopyToastOverlay& overlay, const ToastCardRef& card,
                             const Expected<Json, std::string>& reply,
                             uikit::Context<CopyToastOverlay>& cx);

}  // namespace qm
