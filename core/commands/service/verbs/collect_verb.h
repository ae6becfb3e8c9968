#pragma once
// The collect verb: turns the selection of the application in front, a given text or the
// browser's current page into a collect draft (a new favorite the user still confirms) and
// shows the history window on that draft's new-favorite page. The browser-tab record the
// launcher returns is read by core/shell/bookmarks/browser_tabs.h.

#include <memory>
#include <optional>
#include <string>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/commands/verb_services.h"
#include "core/host/host_handle.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/model/clip_record.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/window_descriptions.h"
#include "platform/api/window_system.h"

namespace qm {

// The item a capture makes of the snapshot, with the capture settings as they are now (no
// launcher expressions: the capture's outside services are the unavailable ones).
std::optional<ClipRecord> capture_snapshot_item(const HostCore& host,
                                                const ClipboardSnapshot& snapshot);

// The collect verb by kind: "clip"/"clipboard" (the selection), "text", "link" (the browser's
// current tab), "file" and "icon" (an information toast only). A kind that made an item replies
// {"ok": true, "draftId", "kind"} after the draft is kept, the history window's route set to
// its new-favorite page, the window shown and "collectDraft" pushed.
Expected<Json, std::string> run_collect_verb(const HostCore& host, const verbs::Collect& request,
                                             const std::optional<RunContext>& context);

// The collect sources of a desktop without the launcher's browser extension: the browser's page
// is what the window in front tells of itself, its title ("title") and class ("className"); no
// URL can be read that way, so collecting a link ends with the browser-tab failure text. The
// selection is copied from the window the user works in (copy_selection_payload) and built into
// an item as a capture builds one, with the capture settings as they are now.
class ForegroundPageCollectSources final : public CollectSources {
public:
    ForegroundPageCollectSources(std::shared_ptr<const platform::WindowSystem> windows,
                                 std::shared_ptr<const platform::WindowDescriptions> descriptions);

    Expected<std::optional<ClipRecord>, std::string> capture_selection_item(
        const HostCore& host) const override;
    Expected<Json, std::string> current_browser_tab(const HostCore& host) const override;

private:
    std::shared_ptr<const platform::WindowSystem> windows_;
    std::shared_ptr<const platform::WindowDescriptions> descriptions_;
    UnavailableCollectSources unavailable_;
};

}  // namespace qm
