#pragma once
// The windows that other windows open without drawing them: the editor windows, the settings
// window, the management window, the favorite panel and the sequential-paste preview. Each is
// reached through its own small opener, which its window module puts into the process's
// `WindowOpeners` as it is added (WindowModule::provide_openers). A window that is not built
// keeps its slot's "not available" opener: every open is refused with a clear error in the UI
// language (and logged once as a warning), and the window is reported as not open.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/input_events.h"
#include "uikit/ui_reply.h"

namespace qm {

// A window's answer to a request to close: none once it closed, else the text of its refusal;
// an answer never given counts as interrupted.
using WindowCloseAnswer = uikit::UiReplyReceiver<std::optional<std::string>>;

// An edit request: the item (a favorite, or a history item; the id as the asking window has
// it) and the asking window's look, which the editor window takes whether it is new or reused.
struct ItemEditorRequest {
    bool is_favorite = false;
    std::string item_id;
    DesignTokens tokens;
    bool dark = false;
};

class ItemEditorOpener {
public:
    virtual ~ItemEditorOpener();
    // Opens the editor window on the request's item, or hands the item to the editor window
    // that is open; the error is the text the asking window shows. Never called from inside
    // another window's update.
    virtual Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                         uikit::App& app) = 0;
    // Whether an editor window exists.
    virtual bool editor_open() const = 0;
    // The editor window's probe snapshot for the window state report (its "editor" member);
    // none while no editor window is open or it cannot be reached.
    virtual std::optional<Json> editor_report(uikit::App& app) = 0;
};

class SettingsOpener {
public:
    virtual ~SettingsOpener();
    // Opens the settings window at `route` ("/main/settings", "/main/settings/clip").
    virtual Expected<void, std::string> open_settings(std::string_view route) = 0;
    // Opens the settings window's text-actions page at `route` ("textaction",
    // "textaction?actionId=3", "textaction?create=1").
    virtual Expected<void, std::string> open_text_actions(std::string_view route) = 0;
    // Whether the settings window is open.
    virtual bool settings_open() const = 0;
    // The settings window's probe snapshot for the window state report (its "settings" member);
    // none while no settings window is open or it cannot be reached.
    virtual std::optional<Json> settings_report(uikit::App& app) = 0;
};

class ManagementOpener {
public:
    virtual ~ManagementOpener();
    // Opens the management window at `page` ("/main/home", ...).
    virtual Expected<void, std::string> open_management(std::string_view page) = 0;
    // Whether the management window is open.
    virtual bool management_open() const = 0;
};

class FavoritePanelOpener {
public:
    virtual ~FavoritePanelOpener();
    // Shows the favorite panel on `folder_id` (empty: the panel's default page).
    virtual Expected<void, std::string> open_favorite_panel(std::string_view folder_id) = 0;
    // Whether the favorite panel is open.
    virtual bool favorite_panel_open() const = 0;
};

// How a sequential-paste preview ended, as the window that opened it hears it: Armed after a
// confirmed Start (with the host's arm result), Dismissed after the user cancelled while the
// preview's session was still valid, Closed for every other end (a stale session, an arm the
// host did not confirm, the window closing it).
enum class FifoPreviewEnd : std::uint8_t { Armed = 0, Dismissed = 1, Closed = 2 };

// The opening window's request: the preview's parameters {"ids", "endId", "nativeMenuLease",
// "visibleIds", "x", "y"} (the anchor in the window's logical pixels), the window's look, and
// where the end goes (called once, on the UI thread outside any update). The preview reaches
// the host through what its module was made with.
struct FifoPreviewRequest {
    Json params = Json::object();
    DesignTokens tokens;
    bool dark = false;
    std::function<void(FifoPreviewEnd end, const Json& result, uikit::App& app)> on_end;
};

// An open sequential-paste preview as the window that holds it sees it: drawn over the window's
// list, handed the keys the window receives while it holds it.
class FifoPreviewPanel {
public:
    virtual ~FifoPreviewPanel();
    // The preview's layer (over the whole window; empty once closed).
    virtual uikit::AnyElement render_fifo_preview() = 0;
    // A key press or release the window received; true when the preview took it (the window
    // then does nothing more with it).
    virtual bool fifo_key_down(const uikit::KeyDownEvent& event, uikit::Window& window,
                               uikit::App& app) = 0;
    virtual bool fifo_key_up(const uikit::KeyUpEvent& event, uikit::Window& window,
                             uikit::App& app) = 0;
    // The window handles a host event: the keys the host captured for the preview while
    // another application keeps the keyboard reach it, and its capture follows what it shows
    // (`window_active`: the window is the active window and gets its keys itself).
    virtual void follow_fifo_keyboard(uikit::Window& window, bool window_active,
                                      uikit::App& app) = 0;
    // The preview's state for the window's report: {"focused": the focused control's id or
    // null, "selectedRow": the row Start arms from}.
    virtual Json fifo_preview_report(const uikit::Window& window, const uikit::App& app) const = 0;
    // Whether the preview is still open.
    virtual bool fifo_preview_open(const uikit::App& app) const = 0;
    // Closes the preview (giving its input route back) without an end of the user's; the end
    // callback hears Closed.
    virtual void close_fifo_preview(uikit::App& app) = 0;
};

class FifoPreviewOpener {
public:
    virtual ~FifoPreviewOpener();
    // Opens the sequential-paste preview in `window` over its list; the preview owns the
    // input-route lease "nativeMenuLease" of the parameters from then on and gives it back when
    // it closes. The error is the text the window shows (the window then gives the route back).
    virtual Expected<std::shared_ptr<FifoPreviewPanel>, std::string> open_fifo_preview(
        FifoPreviewRequest request, uikit::Window& window, uikit::App& app) = 0;
};

// The openers of a process; every slot is set (the design preview, which builds none of these
// windows, keeps the "not available" openers).
struct WindowOpeners {
    WindowOpeners();

    // "编辑窗口在设计预览中不可用。" / "The editor window is not available in the design preview."
    std::shared_ptr<ItemEditorOpener> editor;
    // "设置窗口在设计预览中不可用。" / "The settings window is not available in the design
    // preview." (also for the text-actions page, which lives in it); its close answers at once that
    // it closed.
    std::shared_ptr<SettingsOpener> settings;
    // "主窗口在设计预览中不可用。" / "The main window is not available in the design preview."
    std::shared_ptr<ManagementOpener> management;
    // "收藏面板在设计预览中不可用。" / "The favorite panel is not available in the design preview."
    std::shared_ptr<FavoritePanelOpener> favorite_panel;
    // "连续粘贴预览在设计预览中不可用。" / "The sequential-paste preview is not available in the
    // design preview."
    std::shared_ptr<FifoPreviewOpener> fifo_preview;
};

// A close answer given at once.
WindowCloseAnswer answered_window_close(uikit::App& app, std::optional<std::string> refusal);

}  // namespace qm
