#pragma once
// What the collect and menu verbs ask of services that live elsewhere: the super menu, and the
// sources of a collected item (the selection of the application in front, the browser's current
// page, showing the history window for the application in front). Each has a "not available"
// form that fails with a clear text, never with a silent success. (The favorites service the
// verbs call is core/favorites/favorites_service.h.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The super menu as the menu verb opens it.
class SuperMenus {
public:
    virtual ~SuperMenus();

    // Opens the super menu of `kind` (with the ";"-separated `roots`, empty: the kind's own)
    // over `target` (0: none), from `source` (0: none); its reply ("action", "sessionId", ...).
    virtual Expected<Json, std::string> open_super_menu(const HostCore& host, std::string_view kind,
                                                        std::string_view roots,
                                                        std::uint64_t source,
                                                        std::uint64_t target) const = 0;
};

// No super menu: "Opening the super menu is not available in this process.".
class UnavailableSuperMenus final : public SuperMenus {
public:
    Expected<Json, std::string> open_super_menu(const HostCore& host, std::string_view kind,
                                                std::string_view roots, std::uint64_t source,
                                                std::uint64_t target) const override;
};

// Where collected items come from.
class CollectSources {
public:
    virtual ~CollectSources();

    // Activates the window whose selection is collected, copies the selection and builds a clip
    // item from the clipboard as a capture does: none when nothing can be built (the clipboard
    // did not change, or its content gives no item); the text for the user when the copy failed.
    virtual Expected<std::optional<ClipRecord>, std::string> capture_selection_item(
        const HostCore& host) const = 0;
    // The browser's current tab as the launcher describes it (read by parse_browser_tab).
    virtual Expected<Json, std::string> current_browser_tab(const HostCore& host) const = 0;
};

// No sources: copying the selection fails with "... is not
// available in this process."; the browser tab fails with open_tabs_unavailable_text().
class UnavailableCollectSources final : public CollectSources {
public:
    Expected<std::optional<ClipRecord>, std::string> capture_selection_item(
        const HostCore& host) const override;
    Expected<Json, std::string> current_browser_tab(const HostCore& host) const override;
};

}  // namespace qm
