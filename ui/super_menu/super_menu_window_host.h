#pragma once
// What the super menu's window asks of the host: the menu's own calls (its context, sessions,
// desktop and shell, which the menu's core steps take), whether the session it shows is still
// the host's visible one, its window's registration and placement, its presentation's follow
// and close, the window's requests up to the core call (keys, invocations, hub actions, value
// edits), the history items the clipboard hub lists, previews, pastes and deletes, and the file
// menu's custom folders. The composition builds the implementation over the host's own
// operations (the same calls the window made on the host, so the replies stay the same) and
// hands it to the overlay (SuperMenuOverlayWindow), which gives it to its view.
//
// The window requests and the presentation steps run on the UI thread; the rest may block (the
// store, the clipboard, the desktop) and run on the view's background executor, which holds the
// host by its shared pointer.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/menu/service/super_menu_host_calls.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/native/super_menu_presentation.h"
#include "uikit/window.h"

namespace qm {

// An image item's picture: the file's whole content and the MIME type of its extension.
struct SuperMenuItemPicture {
    std::string bytes;
    std::string mime_type;
};

struct FileMenuPathsDocument;

class SuperMenuWindowHost {
public:
    virtual ~SuperMenuWindowHost() = default;

    // ----- The menu's own calls and its session
    // The menu's calls on the host that its core steps (opening, switching the kind, closing,
    // checking a session, arming the keyboard) take; they read the host's services when called.
    virtual const SuperMenuOpeningHost& menu_opening() const = 0;
    // The calls that load a page of a node's children (the window hub's pages and thumbnails).
    virtual const SuperMenuNodeLoader& menu_nodes() const = 0;
    // The shell the file menu's custom folders are picked and saved through.
    virtual const ShellContext& shell() const = 0;
    // Whether `session` is still the host's visible super-menu session (any thread).
    virtual bool session_current(const SuperMenuSessionRef& session) const = 0;

    // ----- The window
    // Makes `handle` the window the host treats as the menu; a new handle ends the host's menu
    // keyboard record.
    virtual void register_menu_window(WindowHandle handle) const = 0;
    // The rectangle the host placed the menu at; none while it placed none.
    virtual std::optional<SuperMenuRect> menu_rect() const = 0;
    // The registered history window; none until it registered.
    virtual std::optional<WindowHandle> history_window() const = 0;
    // Keeps the presentation in step with the host (sync_super_menu_window's step).
    virtual void follow_presentation(SuperMenuPresenter& view, uikit::Window& window) const = 0;
    // The host's request closes the menu (hide_super_menu_window's step).
    virtual void close_presentation(SuperMenuPresenter& view, uikit::Window& window) const = 0;

    // ----- The window's requests (core/menu/service/super_menu_window_requests.h)
    virtual void apply_queued_key(SuperMenuWindow& window, const QueuedMenuKey& key) const = 0;
    virtual bool handle_key(SuperMenuWindow& window, std::string_view name, bool down,
                            bool repeat) const = 0;
    virtual void invoke_item(SuperMenuWindow& window, const Json& node) const = 0;
    virtual void activate_selection(SuperMenuWindow& window) const = 0;
    virtual void run_hub_action(SuperMenuWindow& window, std::string_view action) const = 0;
    virtual bool set_value_locally(SuperMenuWindow& window, const Json& node,
                                   double value) const = 0;
    virtual void commit_value(SuperMenuWindow& window, const Json& node) const = 0;

    // ----- The history items of the clipboard hub
    // The list the hub shows for the search `request` (the reply of clip.items.search).
    virtual Expected<Json, std::string> search_items(const Json& request) const = 0;
    // The item's detail object.
    virtual Expected<Json, std::string> item_detail(const std::string& id) const = 0;
    // The picture of an image item.
    virtual Expected<SuperMenuItemPicture, std::string> item_image(const std::string& id) const = 0;
    // Deletes the item.
    virtual Expected<Json, std::string> delete_item(const std::string& id) const = 0;
    // Pastes, or types, the item into the target captured in `session`.
    virtual Expected<Json, std::string> paste_item(std::string_view id,
                                                   const MenuSession& session) const = 0;
    virtual Expected<Json, std::string> type_item(std::string_view id,
                                                  const MenuSession& session) const = 0;

    // ----- The file menu's custom folders
    // The document of the file menu's paths as the editor shows it.
    virtual FileMenuPathsDocument custom_dirs_document() const = 0;
};

}  // namespace qm
