#pragma once
// The windows that other windows open without drawing them: the editor windows, the settings
// window, the management window, the favorite panel and the sequential-paste preview. Each is
// reached through its own small opener interface, which its window module puts into the
// process's `WindowOpeners` as it is added (WindowModule::provide_openers); the asking window
// gets it by the interface (`openers.get<SettingsOpener>()`). An interface no module provided
// answers with its own "not available" form (`SettingsOpener::unavailable()`): every open is
// refused with a clear error in the UI language (and logged as a warning), and the window is
// reported as not open.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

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
    // "编辑窗口在设计预览中不可用。" / "The editor window is not available in the design preview."
    static std::shared_ptr<ItemEditorOpener> unavailable();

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
    // "设置窗口在设计预览中不可用。" / "The settings window is not available in the design
    // preview." (also for the text-actions page, which lives in it).
    static std::shared_ptr<SettingsOpener> unavailable();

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
    // "主窗口在设计预览中不可用。" / "The main window is not available in the design preview."
    static std::shared_ptr<ManagementOpener> unavailable();

    virtual ~ManagementOpener();
    // Opens the management window at `page` ("/main/home", ...).
    virtual Expected<void, std::string> open_management(std::string_view page) = 0;
    // Whether the management window is open.
    virtual bool management_open() const = 0;
};

class FavoritePanelOpener {
public:
    // "收藏面板在设计预览中不可用。" / "The favorite panel is not available in the design preview."
    static std::shared_ptr<FavoritePanelOpener> unavailable();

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
enum class SequentialPastePreviewEnd : std::uint8_t { Armed = 0, Dismissed = 1, Closed = 2 };

// The opening window's request: the preview's parameters {"ids", "endId", "nativeMenuLease",
// "visibleIds", "x", "y"} (the anchor in the window's logical pixels), the window's look, and
// where the end goes (called once, on the UI thread outside any update). The preview reaches
// the host through what its module was made with.
struct SequentialPastePreviewRequest {
    Json params = Json::object();
    DesignTokens tokens;
    bool dark = false;
    std::function<void(SequentialPastePreviewEnd end, const Json& result, uikit::App& app)> on_end;
};

// An open sequential-paste preview as the window that holds it sees it: drawn over the window's
// list, handed the keys the window receives while it holds it.
class SequentialPastePreviewPanel {
public:
    virtual ~SequentialPastePreviewPanel();
    // The preview's layer (over the whole window; empty once closed).
    virtual uikit::AnyElement render_sequential_paste_preview() = 0;
    // A key press or release the window received; true when the preview took it (the window
    // then does nothing more with it).
    virtual bool sequential_paste_key_down(const uikit::KeyDownEvent& event, uikit::Window& window,
                               uikit::App& app) = 0;
    virtual bool sequential_paste_key_up(const uikit::KeyUpEvent& event, uikit::Window& window,
                             uikit::App& app) = 0;
    // The window handles a host event: the keys the host captured for the preview while
    // another application keeps the keyboard reach it, and its capture follows what it shows
    // (`window_active`: the window is the active window and gets its keys itself).
    virtual void follow_sequential_paste_keyboard(uikit::Window& window, bool window_active,
                                      uikit::App& app) = 0;
    // The preview's state for the window's report: {"focused": the focused control's id or
    // null, "selectedRow": the row Start arms from}.
    virtual Json sequential_paste_preview_report(const uikit::Window& window, const uikit::App& app) const = 0;
    // Whether the preview is still open.
    virtual bool sequential_paste_preview_open(const uikit::App& app) const = 0;
    // Closes the preview (giving its input route back) without an end of the user's; the end
    // callback hears Closed.
    virtual void close_sequential_paste_preview(uikit::App& app) = 0;
};

class SequentialPastePreviewOpener {
public:
    // "连续粘贴预览在设计预览中不可用。" / "The sequential-paste preview is not available in the
    // design preview."
    static std::shared_ptr<SequentialPastePreviewOpener> unavailable();

    virtual ~SequentialPastePreviewOpener();
    // Opens the sequential-paste preview in `window` over its list; the preview owns the
    // input-route lease "nativeMenuLease" of the parameters from then on and gives it back when
    // it closes. The error is the text the window shows (the window then gives the route back).
    virtual Expected<std::shared_ptr<SequentialPastePreviewPanel>, std::string> open_sequential_paste_preview(
        SequentialPastePreviewRequest request, uikit::Window& window, uikit::App& app) = 0;
};

// An opener interface: a class whose `unavailable()` gives the opener that answers for a window
// the process did not build (the design preview builds none of them).
template <class Opener>
concept WindowOpenerInterface = requires {
    { Opener::unavailable() } -> std::same_as<std::shared_ptr<Opener>>;
};

// The openers of a process, one per opener interface, each put in by the module of the window
// it opens. A window that others open declares its interface and provides it in its module;
// nothing here names it.
class WindowOpeners {
public:
    // Puts `opener` in for its interface (a later one takes an earlier one's place; none puts
    // the interface back to its "not available" form). The interface is named, not deduced:
    //     openers.provide<SettingsOpener>(opener);
    template <WindowOpenerInterface Opener>
    void provide(std::type_identity_t<std::shared_ptr<Opener>> opener) {
        if (opener)
            openers_[std::type_index(typeid(Opener))] = std::move(opener);
        else
            openers_.erase(std::type_index(typeid(Opener)));
    }

    // The opener provided for the interface, else the interface's "not available" form; never
    // null.
    template <WindowOpenerInterface Opener>
    std::shared_ptr<Opener> get() const {
        const auto found = openers_.find(std::type_index(typeid(Opener)));
        if (found == openers_.end())
            return Opener::unavailable();
        return std::static_pointer_cast<Opener>(found->second);
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> openers_;
};

// A close answer given at once.
WindowCloseAnswer answered_window_close(uikit::App& app, std::optional<std::string> refusal);

}  // namespace qm
