#pragma once
// A host with a visible super menu over the simulated desktop and a store: the menu's overlay
// window, an editor of another process the menu was opened from (the paste target) and another
// application; the menu service is FakeMenuSessions with session "s1" open, the favorites
// service the shared fake recording node invocations and adds, and the paste input the desktop's
// own on a manual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/config/data_layout.h"
#include "core/favorites/favorites_service.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/menu/menu_session.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/surface/menu/menu_test_host.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

// What the favorites service was asked: the node ids of its node invocations (each answered
// with {"closeMenu": true, "fromService": true}) and the requests of its adds from the
// clipboard. Only "folder" is a favorites folder; a request without an insert index appends.
struct MenuFavoritesLog {
    std::vector<std::string> invoked;
    std::vector<Json> added;
    // Set by a test to look at the invocation while it runs.
    std::function<void(const MenuNodeInvocation&)> on_invoke;
    std::mutex mutex;
};

inline void record_menu_favorites(FakeFavorites& favorites,
                                  const std::shared_ptr<MenuFavoritesLog>& log) {
    favorites.on_invoke_menu_node =
        [log](const MenuNodeInvocation& invocation) -> Expected<Json, std::string> {
        {
            const std::lock_guard lock(log->mutex);
            log->invoked.push_back(invocation.node_id);
        }
        if (log->on_invoke) {
            log->on_invoke(invocation);
        }
        return Json{{"closeMenu", true}, {"fromService", true}};
    };
    favorites.on_require_favor_parent_folder =
        [](std::string_view id) -> Expected<void, std::string> {
        if (id == "folder") {
            return {};
        }
        return std::unexpected("Favorite folder not found: " + std::string(id));
    };
    favorites.on_read_insert_index = [](Json request) {
        if (!request.contains("insertIndex")) {
            request["insertIndex"] = -1;
        }
        return request;
    };
    favorites.on_add_favor_from_clipboard =
        [log](const Json& request, const ClipboardSnapshot&) -> Expected<Json, std::string> {
        const std::lock_guard lock(log->mutex);
        log->added.push_back(request);
        return Json{{"ok", true}, {"count", 1}};
    };
}

class SuperMenuTestHost {
public:
    SuperMenuTestHost();

    void show_menu(const std::string& session_id, std::uint32_t generation) {
        show_menu_of(host, session_id, generation);
    }

    void hide_menu();

    void bring_to_front(WindowHandle window) { bring_window_to_front(desktop, host, window); }

    MenuSession menu_session(bool with_target = true) const {
        return visible_menu_session(host, "s1", kMenuGeneration, with_target);
    }

    void add_node(std::string id, std::string role, Json payload = Json::object(),
                  bool has_children = false, std::string title = "Node title") {
        MenuNodeFields node;
        node.title = std::move(title);
        node.role = std::move(role);
        node.has_children = has_children;
        node.payload = std::move(payload);
        sessions->set_node("s1", std::move(id), std::move(node));
    }

    void insert_clip(const ClipRecord& record) {
        auto inserted = insert_clip_item_row(*host.store->lock(), record, true);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // The clipboard's text (CF_UNICODETEXT of ASCII text), none when it holds none.
    std::optional<std::string> clipboard_text() {
        auto read = desktop.clipboard().read_format("CF_UNICODETEXT");
        if (!read || !*read) {
            return std::nullopt;
        }
        std::string text;
        for (std::size_t i = 0; i + 1 < (*read)->size(); i += 2) {
            if ((**read)[i] == '\0' && (**read)[i + 1] == '\0') {
                break;
            }
            text.push_back((**read)[i]);
        }
        return text;
    }

    TempFolder folder;
    platform::SimDesktop desktop;
    FakeServices fakes;
    HostCore host;
    std::shared_ptr<FakeMenuSessions> sessions = std::make_shared<FakeMenuSessions>();
    std::shared_ptr<MenuFavoritesLog> favorites = std::make_shared<MenuFavoritesLog>();
    std::shared_ptr<ManualInputClock> clock = std::make_shared<ManualInputClock>();
};

}  // namespace qm::test
