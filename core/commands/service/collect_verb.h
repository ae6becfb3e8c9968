#pragma once
// The collect verb: turns the selection of the application in front, a given text or the
// browser's current page into a collect draft (a new favorite the user still confirms) and
// shows the history window on that draft's new-favorite page. Also the reader of the browser-tab
// record the launcher returns.

#include <optional>
#include <string>

#include "core/host/host_core.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// One browser tab.
struct BrowserTab {
    std::string title;  // trimmed; the URL when the tab has no title
    std::string url;    // trimmed; never empty
    std::string icon;   // trimmed; may be empty

    bool operator==(const BrowserTab&) const = default;
};

// The tab of a launcher reply: "url"/"Url", "title"/"Title", "icon"/"Icon" (camelCase first; a
// value that is not a string counts as empty, and so does everything when the value is not an
// object). None when the trimmed URL is empty.
std::optional<BrowserTab> parse_browser_tab(const Json& value);

// The collect verb by kind: "clip"/"clipboard" (the selection), "text", "link" (the browser's
// current tab), "file" and "icon" (an information toast only). A kind that made an item replies
// {"ok": true, "draftId", "kind"} after the draft is kept, the history window's route set to
// its new-favorite page, the window shown and "collectDraft" pushed.
Expected<Json, std::string> run_collect_verb(const HostCore& host, const verbs::Collect& request,
                                             const std::optional<RunContext>& context);

}  // namespace qm
