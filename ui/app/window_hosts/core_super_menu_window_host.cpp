/*
 * Answers what the super menu's window asks by forwarding each call to the core over one host.
 * Opening, node and shell questions go to a HostSuperMenuCalls, while keys, item actions and value
 * changes go to a HostSuperMenuRequests, both built from the same stored host; session, placement
 * and history item operations take that host directly. The core errors of search, detail and
 * delete pass through with_error_text, so the window receives them as strings. The factory at the
 * end gives the object a clone of the host handle.
 */
#include "ui/app/window_hosts/core_super_menu_window_host.h"

#include <utility>

#include "core/favorites/service/favorite_menu_adding.h"
#include "core/history/service/history_item_removal.h"
#include "core/history/service/history_search.h"
#include "core/history/service/item_detail.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/service/item_images.h"
#include "core/menu/menu_keyboard.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/window_actions/host_super_menu_requests.h"
#include "core/menu/service/window_actions/super_menu_paste.h"
#include "core/menu/super_menu_state_record.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

// The object holds no mutable members, so all overrides can be const; what register_menu_window
// changes sits behind the host's own locks.
class CoreSuperMenuWindowHost final : public SuperMenuWindowHost {
public:
    explicit CoreSuperMenuWindowHost(HostCore host)
        : host_(std::move(host)), calls_(host_), requests_(host_) {}

    const SuperMenuOpeningHost& menu_opening() const override { return calls_; }
    const SuperMenuNodeLoader& menu_nodes() const override { return calls_; }
    const ShellContext& shell() const override { return calls_.shell(); }
    bool session_current(const SuperMenuSessionRef& session) const override {
        return is_super_menu_session_current(host_, session);
    }

    // Takes the state lock and, when the window changed, the super menu's lock while still holding
    // it. Code that needs both locks has to take them in this order, or two threads could block
    // each other. Registering the same handle again changes nothing, so the keyboard session goes
    // on.
    void register_menu_window(WindowHandle handle) const override {
        auto state = host_.state->lock();
        if (state->overlay_window != handle) {
            // The session is cleared before the new handle is stored, both under the state lock,
            // so whoever holds that lock never sees the new window with the session of the
            // previous one.
            clear_menu_session(host_.services->super_menu->lock()->menu_keyboard);
            state->overlay_window = handle;
        }
    }
    std::optional<SuperMenuRect> menu_rect() const override { return read_super_menu_rect(host_); }
    std::optional<WindowHandle> history_window() const override {
        return history_window_handle(host_);
    }
    void follow_presentation(SuperMenuPresenter& view, uikit::Window& window) const override {
        detail::follow_super_menu(view, window, host_);
    }
    void close_presentation(SuperMenuPresenter& view, uikit::Window& window) const override {
        detail::close_super_menu(view, window, host_);
    }

    void apply_queued_key(SuperMenuWindow& window, const QueuedMenuKey& key) const override {
        apply_queued_menu_key(requests_, window, key);
    }
    bool handle_key(SuperMenuWindow& window, std::string_view name, bool down,
                    bool repeat) const override {
        return handle_super_menu_key(requests_, window, name, down, repeat);
    }
    void invoke_item(SuperMenuWindow& window, const Json& node) const override {
        invoke_super_menu_item(requests_, window, node);
    }
    void activate_selection(SuperMenuWindow& window) const override {
        activate_super_menu_selection(requests_, window);
    }
    void run_hub_action(SuperMenuWindow& window, std::string_view action) const override {
        run_clipboard_hub_action(requests_, window, action);
    }
    bool set_value_locally(SuperMenuWindow& window, const Json& node,
                           double value) const override {
        return set_node_value_locally(requests_, window, node, value);
    }
    void commit_value(SuperMenuWindow& window, const Json& node) const override {
        commit_node_value(requests_, window, node);
    }

    Expected<Json, std::string> search_items(const Json& request) const override {
        return with_error_text(search_clip_items(host_, &request));
    }
    // The core operation takes its arguments as one JSON object, so a bare id such as 42 is
    // wrapped as {"id": "42"}; delete_item does the same.
    Expected<Json, std::string> item_detail(const std::string& id) const override {
        return with_error_text(get_clip_item_detail(host_, Json{{"id", id}}));
    }
    // The error here already converts to a string, so it is moved into the result without
    // with_error_text.
    Expected<SuperMenuItemPicture, std::string> item_image(const std::string& id) const override {
        auto loaded = load_clip_image(host_, id);
        if (!loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
        return SuperMenuItemPicture{std::move(loaded->bytes), std::move(loaded->mime_type)};
    }
    Expected<Json, std::string> delete_item(const std::string& id) const override {
        return with_error_text(delete_clip_item(host_, Json{{"id", id}}));
    }
    // Pasting and typing take the menu session beside the id, and their results already have the
    // error type the window expects, so they are returned unchanged.
    Expected<Json, std::string> paste_item(std::string_view id,
                                           const MenuSession& session) const override {
        return paste_clip_item_for_menu(host_, id, session);
    }
    Expected<Json, std::string> type_item(std::string_view id,
                                          const MenuSession& session) const override {
        return type_clip_item_for_menu(host_, id, session);
    }

    FileMenuPathsDocument custom_dirs_document() const override {
        return load_file_menu_paths_document(host_);
    }

private:
    // Has to stay declared before calls_ and requests_: members are initialised in declaration
    // order, and both are built from host_ once the constructor's argument has been moved into it.
    HostCore host_;
    HostSuperMenuCalls calls_;
    HostSuperMenuRequests requests_;
};

}  // namespace

// The caller keeps its own handle; the clone is moved into the new object and lives as long as the
// last shared pointer to it.
std::shared_ptr<const SuperMenuWindowHost> core_super_menu_window_host(const HostCore& host) {
    return std::make_shared<const CoreSuperMenuWindowHost>(clone_host_handle(host));
}

}  // namespace qm
