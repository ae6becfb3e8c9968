#pragma once
// What the quick-paste window asks of the host: the quick-paste state it follows, the UI
// language, the active item's detail and stored picture, the overlay's placement report and row
// actions, an error toast, the user's overlay theme, and the steps that open, show, follow and
// hide its window on the desktop. Declared here, with the window; ui/app implements it over the
// host's own operations (ui/app/window_hosts/core_quick_paste_host.h) and the composition hands
// it to the window. Every call may take the host lock itself: call it without locks held.
//
// The item reads, the placement report and the row action block on the store, the disk or the
// target window: the overlay calls them from its background tasks only. The others run on the
// UI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "ui/native/overlay_theme.h"
#include "ui/native/overlay_window.h"
#include "uikit/window.h"

namespace qm {

// A stored picture's whole content and the MIME type of its file.
struct QuickPasteImageBytes {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
};

class QuickPasteHost {
public:
    virtual ~QuickPasteHost() = default;

    // The host's quick-paste state object as it is now ("quickPasteState").
    virtual Json state() const = 0;
    // Whether the UI language is Chinese.
    virtual bool ui_language_is_chinese() const = 0;
    // The detail object of the history item the request names ({"id"}), or the history
    // service's failure (background).
    virtual OperationResult<Json> item_detail(const Json& request) const = 0;
    // History item `item_id`'s stored picture, or the refusal's text (background).
    virtual Expected<QuickPasteImageBytes, std::string> item_image(
        std::string_view item_id) const = 0;
    // The host's reply to one of the overlay's own requests ("placementReady") (background).
    virtual Json overlay_request(const Json& request) const = 0;
    // Runs a row action request of the presentation `token`: the host's answer (background).
    virtual Json row_action(const Json& request,
                            const std::shared_ptr<const std::atomic<bool>>& token) const = 0;
    // Shows a toast of `kind` titled `title` for `duration_ms`.
    virtual void show_toast(std::string_view message, std::string_view kind, std::string_view title,
                            std::int32_t duration_ms) const = 0;
    // The user's overlay theme (read_overlay_user_theme).
    virtual std::optional<OverlayThemeUpdate> read_user_theme(OverlayThemeState& state,
                                                              bool system_dark,
                                                              bool force) const = 0;

    // The options the overlay window opens with, titled for the UI language.
    virtual uikit::WindowOptions window_options() const = 0;
    // Themes the view, registers its window with the host, applies `state` and, when the host
    // has placed the overlay, posts the placement task; the text of a failed handle or post.
    virtual Expected<void, std::string> present(QuickPasteOverlayPresenter& view,
                                                uikit::Window& window, const Json& state,
                                                bool dark) const = 0;
    // Follows `state` in the open window: re-themes a visible overlay and, when the state
    // changed, applies it and posts the placement task or the hide task.
    virtual void follow(QuickPasteOverlayPresenter& view, uikit::Window& window,
                        const Json& state) const = 0;
    // Posts the hide task, dropped when it runs while the host shows a session again.
    virtual void post_hide(uikit::Window& window) const = 0;
};

}  // namespace qm
