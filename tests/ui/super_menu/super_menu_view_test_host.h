#pragma once
// The super-menu view in a real uikit App over a host on the simulated desktop: an overlay
// window (never shown) whose root view is the view, an editor the menu was opened from, a store,
// and a menu service whose sessions, nodes, pages and category switches the test scripts.
// Background work of the view runs on the App's executor; the tests wait for its outcome with
// wait_until, never with sleeps. A test can hold the page loads and the node actions (they wait
// in the background until released) to act while they run.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/commands/menu_sessions.h"
#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::test {

inline constexpr WindowHandle kViewMenuWindow = 0x500;
inline constexpr WindowHandle kViewMenuEditor = 0x200;
inline constexpr platform::ProcessId kViewMenuEditorProcess = 4242;

// A gate the fake's background calls wait at while it is closed.
class MenuCallGate {
public:
    void close();
    void open();
    // Waits while closed (background threads only); counts the callers that arrived and the
    // ones that went on.
    void pass();
    std::size_t arrived() const;
    std::size_t passed() const;
    // Called (without the gate's lock) when a caller arrives and when it goes on: wakes the UI
    // thread of a test that waits for either.
    std::function<void()> on_change;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::size_t arrived_ = 0;
    std::size_t passed_ = 0;
};

// The menu service of the tests: sessions opened by the test or by a category switch (which
// makes "<kind>-<n>" rooted at the kind's scripted root page), pages by (node, list, cursor),
// node invocations answered with scripted replies. Thread-safe.
class ScriptedMenuSessions final : public MenuSessions {
public:
    void open_session(const std::string& id);
    // The page (or error text) of the node's children (`context_menu`: its context menu) after
    // `cursor` (empty: the first page).
    void set_page(const std::string& node_id, Json page, const std::string& cursor = "",
                  bool context_menu = false);
    void set_page_error(const std::string& node_id, std::string error,
                        const std::string& cursor = "");
    // The root page a switch to `kind` makes its new session with.
    void set_root(const std::string& kind, Json root);
    // The reply (or error) of invoking the node.
    void set_reply(const std::string& node_id, Expected<Json, std::string> reply);

    // The page requests answered so far: "node|children|cursor".
    std::vector<std::string> loads() const;
    std::vector<std::string> invoked() const;
    std::vector<std::string> switches() const;
    bool session_open(const std::string& id) const;

    mutable MenuCallGate load_gate;
    mutable MenuCallGate invoke_gate;
    mutable MenuCallGate switch_gate;

    // MenuSessions
    Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const override;
    bool close_menu_session(std::string_view session_id) const override;
    std::uint64_t lookup_menu_node_handle(std::string_view session_id) const override;
    void prune_window_thumbnails(const HostCore&) const override {}
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view session_id) const override;
    Expected<MenuNodeFields, std::string> find_menu_session_node(
        std::string_view session_id, std::string_view node_id) const override;
    Expected<Json, std::string> expand_menu_node(std::string_view session_id,
                                                 std::string_view node_id) const override;
    MenuOpenFolders menu_session_open_folders(std::string_view) const override { return {}; }
    Expected<Json, std::string> set_menu_node_value(std::string_view session_id,
                                                    std::string_view node_id,
                                                    double value) const override;
    Expected<Json, std::string> load_node_children(
        const HostCore& host, std::string_view session_id, std::string_view node_id,
        MenuNodeRequest request, std::optional<std::string_view> cursor) const override;
    void set_menu_session_windows(std::string_view, std::uint64_t, std::uint64_t) const override {}
    Expected<Json, std::string> set_menu_node_checked(std::string_view session_id,
                                                      std::string_view node_id,
                                                      bool checked) const override;
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t, std::int32_t) const override {
        return std::nullopt;
    }

    // Invocations go through the favorites service of the host (the fallback of every node
    // without a role of its own); the host's fake calls this.
    Expected<Json, std::string> answer_invocation(const std::string& node_id) const;

private:
    mutable std::mutex mutex_;
    mutable std::set<std::string, std::less<>> sessions_;
    std::map<std::string, Expected<Json, std::string>> pages_;
    std::map<std::string, Json> roots_;
    std::map<std::string, Expected<Json, std::string>> replies_;
    mutable std::vector<std::string> loads_;
    mutable std::vector<std::string> invoked_;
    mutable std::vector<std::string> switches_;
    mutable int made_ = 0;
};

// A root page of nodes "<prefix>0".. titled "Node i".
Json menu_page(const std::vector<Json>& items, bool has_more = false, Json cursor = Json(nullptr));
Json menu_node(const std::string& id, Json extra = Json::object());

class SuperMenuViewTestHost {
public:
    SuperMenuViewTestHost();
    ~SuperMenuViewTestHost();

    // Runs fn(view, window, cx) in an update of the view.
    template <class F>
    auto on_view(F&& fn) {
        auto result =
            window.update(app, [&](SuperMenuView& view, uikit::Window& w,
                                   uikit::Context<SuperMenuView>& cx) { return fn(view, w, cx); });
        EXPECT_TRUE(result.has_value());
        return *result;
    }
    const SuperMenuView& view() { return window.root_view(app)->read(app); }

    // The host shows `session_id` at `generation` with that root page and action (the service
    // knows the session); the document is what the host publishes then.
    void host_shows(const std::string& session_id, std::int32_t generation, Json root,
                    Json action = Json("favor"), std::string message = "");
    // The host closes the menu (generation + 1, no session).
    void host_closes();
    Json host_document();
    // The host's document applied to the view.
    void apply_host_document();
    // Both: the host shows it and the view applies it.
    void show(const std::string& session_id, std::int32_t generation, Json root,
              Json action = Json("favor"), std::string message = "");

    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(10));
    }

    TempFolder folder;
    platform::SimDesktop desktop;
    FakeServices fakes;
    HostCore host;
    std::shared_ptr<ScriptedMenuSessions> sessions = std::make_shared<ScriptedMenuSessions>();
    uikit::App app;
    uikit::WindowHandle<SuperMenuView> window;
};

}  // namespace qm::test
