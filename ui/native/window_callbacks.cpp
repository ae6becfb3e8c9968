/*
 * Supplies the timing of two element animations, whose per-frame change is applied by header
 * templates, and packs a confirmed draft into JSON for the favorites service.
 */
#include "ui/native/window_callbacks.h"

#include "core/host/host_handle.h"
#include "core/host/host_services.h"

namespace qm {

uikit::Animation toast_exit_animation() {
    return {std::chrono::milliseconds(380), uikit::ease_out_quint};
}

uikit::Animation lan_attach_menu_animation() {
    return {std::chrono::milliseconds(120), uikit::bezier(0, 0, 0.58f, 1)};
}

Expected<Json, std::string> commit_collected_draft_job(const CollectedDraft& draft,
                                                       const HostCore& host) {
    Json params = Json::object();
    params["draftId"] = draft.draft_id;
    params["parentId"] = draft.parent_id;
    params["title"] = draft.title;
    params["content"] = draft.content;
    params["insertIndex"] = 0;
    // Both host.services and its favorites are dereferenced directly, so they must be set before
    // this runs.
    return host.services->favorites->commit_collect_draft(params);
}

}  // namespace qm
