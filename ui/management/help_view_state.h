#pragma once
// The help page's state inside ManagementPage: the parsed documents and their table of contents,
// the active directory entry, the command the catalogue shows, the copy feedback and the
// document column's scroll. Rebuilt whole on every switch to the help page.

#include <cstdint>
#include <optional>
#include <string>

#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"

namespace qm {

struct HelpViewState {
    std::string active_anchor = "doc-clip-usage";
    // The command the command catalogue shows.
    std::string active_command = "paste";
    // The key of the copy button used last (code blocks and command rows share it).
    std::optional<std::string> copied_key;
    // +1 at every copy: a feedback reset of an older copy does nothing.
    std::uint64_t copy_generation = 0;
    // The focus of the catalogue's button row.
    uikit::FocusHandle focus_handle;
    // The document column's scroll position.
    uikit::ScrollHandle scroll_handle;
};

// A fresh state: the documents parsed, the first document's title active, "paste" the catalogue's
// command, nothing copied, the column at the top.
HelpViewState build_help_state(uikit::App& app);

}  // namespace qm
