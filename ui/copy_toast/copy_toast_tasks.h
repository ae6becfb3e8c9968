#pragma once
// The four tasks that complete a card after it is shown: the preview load (image items), the
// item task (quick actions once the screenshot tool's availability is known, and the content's
// first pictures), the icon job (the content's pictures in a new text colour) and the action
// task (the host runs one card action). Each runs its slow part on the background executor and
// applies its outcome on the UI thread only while the card is still current.

#include <cstdint>
#include <string>

#include "core/surface/service/copy_toast/copy_toast_actions.h"
#include "core/util/json.h"
#include "ui/copy_toast/copy_toast_overlay.h"

namespace qm {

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

}  // namespace qm
