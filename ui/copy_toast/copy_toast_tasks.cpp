#include "ui/copy_toast/copy_toast_tasks.h"

namespace qm {

void start_card_preview_load(CopyToastOverlay&, std::uint64_t, const Json&,
                             uikit::Context<CopyToastOverlay>&) {}

void start_card_item_task(CopyToastOverlay&, std::uint64_t, Json, std::string,
                          uikit::Context<CopyToastOverlay>&) {}

void start_card_icon_job(CopyToastOverlay&, std::uint64_t, std::uint64_t, std::string,
                         uikit::Context<CopyToastOverlay>&) {}

void start_card_action_task(CopyToastOverlay&, std::uint64_t, Json,
                            std::shared_ptr<const CopyToastActionContext>,
                            uikit::Context<CopyToastOverlay>&) {}

}  // namespace qm
