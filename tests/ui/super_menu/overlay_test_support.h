#pragma once
// Shared by the overlay's render and gesture tests: a host over the service fakes on a simulated
// desktop whose super menu shows a session (the host state's session object carries the root
// page, the action and the style, as the opener installs it), a menu service that answers node
// pages from a table and logs every page asked for, the super-menu view in an offscreen window
// that adopts the host's state the way the window does (read_super_menu_state, then apply), and
// element lookups and pointer input on the drawn frame.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/commands/menu_sessions.h"
#include "core/host/host_core.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/blank_host.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::super_menu_test {

inline constexpr std::string_view kSessionId = "s1";
inline constexpr std::uint32_t kGeneration = 7;
// The overlay's native handle as the host registered it.
inline constexpr WindowHandle kOverlayWindow = 0x500;

inline DesignTokens design_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

// One page asked of the menu service.
struct PageRequest {
    std::string node_id;
    MenuNodeRequest request = MenuNodeRequest::Children;
    std::optional<std::string> cursor;
};

// The menu service: sessions as FakeMenuSessions keeps them, node pages from a table keyed by
// (node id, request, cursor), "Node not found" for anything else. Thread-safe.
class PagedMenuSessions final : public MenuSessions {
public:
    explicit PagedMenuSessions(std::shared_ptr<test::FakeMenuSessions> sessions)
        : sessions_(std::move(sessions)) {}

    void set_page(std::string node_id, MenuNodeRequest request, std::optional<std::string> cursor,
                  Json page) {
        const std::lock_guard lock(mutex_);
        pages_.insert_or_assign(Key{std::move(node_id), request, std::move(cursor)},
                                std::move(page));
    }
    std::vector<PageRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    Expected<Json, std::string> load_node_children(
        const HostCore&, std::string_view session_id, std::string_view node_id,
        MenuNodeRequest request, std::optional<std::string_view> cursor) const override {
        if (!sessions_->session(session_id)) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        const std::lock_guard lock(mutex_);
        std::optional<std::string> cursor_text;
        if (cursor) {
            cursor_text.emplace(*cursor);
        }
        requests_.push_back({std::string(node_id), request, cursor_text});
        const auto found = pages_.find(Key{std::string(node_id), request, cursor_text});
        if (found == pages_.end()) {
            return std::unexpected(std::string(kMenuNodeNotFoundText));
        }
        return found->second;
    }

    Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const override {
        return sessions_->create_menu_session(host, request);
    }
    bool close_menu_session(std::string_view id) const override {
        return sessions_->close_menu_session(id);
    }
    std::uint64_t lookup_menu_node_handle(std::string_view id) const override {
        return sessions_->lookup_menu_node_handle(id);
    }
    void prune_window_thumbnails(const HostCore& host) const override {
        sessions_->prune_window_thumbnails(host);
    }
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view id) const override {
        return sessions_->menu_session_source_window(id);
    }
    Expected<MenuNodeFields, std::string> find_menu_session_node(
        std::string_view id, std::string_view node) const override {
        return sessions_->find_menu_session_node(id, node);
    }
    Expected<Json, std::string> expand_menu_node(std::string_view id,
                                                 std::string_view node) const override {
        return sessions_->expand_menu_node(id, node);
    }
    MenuOpenFolders menu_session_open_folders(std::string_view id) const override {
        return sessions_->menu_session_open_folders(id);
    }
    Expected<Json, std::string> set_menu_node_value(std::string_view id, std::string_view node,
                                                    double value) const override {
        return sessions_->set_menu_node_value(id, node, value);
    }
    void set_menu_session_windows(std::string_view id, std::uint64_t source,
                                  std::uint64_t target) const override {
        sessions_->set_menu_session_windows(id, source, target);
    }
    Expected<Json, std::string> set_menu_node_checked(std::string_view id, std::string_view node,
                                                      bool checked) const override {
        return sessions_->set_menu_node_checked(id, node, checked);
    }
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t window,
                                                     std::int32_t size) const override {
        return sessions_->window_thumbnail_jpeg(window, size);
    }

private:
    using Key = std::tuple<std::string, MenuNodeRequest, std::optional<std::string>>;
    std::shared_ptr<test::FakeMenuSessions> sessions_;
    mutable std::mutex mutex_;
    std::map<Key, Json> pages_;
    mutable std::vector<PageRequest> requests_;
};

// A node of a page.
inline Json menu_node(std::string id, std::string title, Json extra = Json::object()) {
    Json node = Json::object();
    node["id"] = std::move(id);
    node["title"] = std::move(title);
    for (auto& [key, value] : extra.items()) {
        node[key] = value;
    }
    return node;
}

// A page of `items`, with a cursor when `next_cursor` is given.
inline Json menu_page(std::vector<Json> items, std::optional<std::string> next_cursor = {}) {
    Json page = Json::object();
    page["items"] = Json(std::move(items));
    page["status"] = page["items"].empty() ? "Empty" : "Ready";
    page["message"] = "";
    page["hasMore"] = next_cursor.has_value();
    page["nextCursor"] = next_cursor ? Json(*next_cursor) : Json();
    return page;
}

// Where and how the menu was opened: the pointer and the work area in physical pixels, and the
// monitor's scale.
struct MenuPlace {
    double anchor_x = 400;
    double anchor_y = 300;
    double left = 0;
    double top = 0;
    double width = 800;
    double height = 600;
    double scale = 1.0;
};

// A host over the service fakes on a simulated desktop with the paged menu service.
struct MenuHost {
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;
    std::shared_ptr<test::FakeMenuSessions> fake_sessions =
        std::make_shared<test::FakeMenuSessions>();
    std::shared_ptr<PagedMenuSessions> sessions =
        std::make_shared<PagedMenuSessions>(fake_sessions);

    MenuHost() {
        host = test::blank_host_core();
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        fakes.install(host);
        host.platform = desktop.platform();
        desktop.display().set_monitors({platform::sim_monitor({0, 0, 1280, 800}, 1.0, 40)});
        test::replace_service(host, &HostServices::menu_sessions,
                              std::shared_ptr<const MenuSessions>(sessions));
    }

    // The host shows session `id` at `generation` with this session object (its "action",
    // "style" and "root").
    void show(std::string id, std::uint32_t generation, Json session, const MenuPlace& place) {
        fake_sessions->open_session(id, {});
        auto state = host.state->lock();
        state->overlay_window = kOverlayWindow;
        state->history_window_active = true;
        const SuperMenuAccess menu_state = host.services->super_menu->lock();
        menu_state->super_menu_open = true;
        menu_state->super_menu_session_id = std::move(id);
        menu_state->super_menu.generation = static_cast<std::int32_t>(generation);
        menu_state->super_menu.session = std::move(session);
        menu_state->super_menu.anchor = ScreenPoint{static_cast<std::int32_t>(place.anchor_x),
                                                    static_cast<std::int32_t>(place.anchor_y)};
        menu_state->super_menu.work_area =
            MenuWorkArea{place.left, place.top, place.width, place.height};
        menu_state->super_menu.dpi_scale_x = place.scale;
        menu_state->super_menu.dpi_scale_y = place.scale;
    }

    // The host closes the menu (a new generation, no session).
    void close() {
        const SuperMenuAccess menu_state = host.services->super_menu->lock();
        menu_state->super_menu_open = false;
        menu_state->super_menu_session_id.reset();
        menu_state->super_menu.generation += 1;
        menu_state->super_menu.session.reset();
    }

    bool open() const { return host.services->super_menu->lock()->super_menu_open; }
};

// The session object of a menu of `category` whose root page lists `items`.
inline Json menu_session_object(std::string_view category, std::vector<Json> items,
                                Json style = Json::object(),
                                std::optional<std::string> next_cursor = {}) {
    return Json{{"action", std::string(category)},
                {"style", std::move(style)},
                {"root", menu_page(std::move(items), std::move(next_cursor))},
                {"message", ""}};
}

inline std::optional<uikit::InspectedElement> find_suffix(
    const std::vector<uikit::InspectedElement>& elements, std::string_view suffix) {
    for (const uikit::InspectedElement& element : elements) {
        if (element.id == suffix || element.id.ends_with("/" + std::string(suffix))) {
            return element;
        }
    }
    return std::nullopt;
}

inline std::filesystem::path picture_folder() {
    const auto folder = std::filesystem::path(test::test_root()) / "super-menu-overlay";
    std::filesystem::create_directories(folder);
    return folder;
}

inline uikit::Point center(const uikit::Bounds& bounds) {
    return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
}

// The super-menu view in an offscreen window of `size` logical pixels, made as the window
// module makes it (its App, its own weak handle and a focus handle set).
class OverlayFixture : public ::testing::Test {
protected:
    // The offscreen screen is 800 x 600: windows are kept inside it.
    void open_overlay(uikit::Size size = {800, 600}, bool dark = false) {
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        options.background = uikit::WindowBackground::Transparent;
        auto opened = app_.open_window<SuperMenuView>(
            options, [this, dark](uikit::Window&, uikit::App& owner) {
                auto view = owner.make<SuperMenuView>([&](uikit::Context<SuperMenuView>&) {
                    return SuperMenuView(core_super_menu_window_host(host_.host), tokens_, dark);
                });
                view.update(owner, [&owner, weak = view.downgrade()](
                                       SuperMenuView& made, uikit::Context<SuperMenuView>&) {
                    made.app = &owner;
                    made.self = weak;
                    made.focus.emplace(owner);
                    made.core.window_handle = kOverlayWindow;
                });
                return view;
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    uikit::Window& window() { return *app_.window_registry().find(window_.window_id()); }

    template <class F>
    void with_view(F&& fn) {
        auto done = window_.update(app_, [&](SuperMenuView& view, uikit::Window&,
                                             uikit::Context<SuperMenuView>& cx) { fn(view, cx); });
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    const SuperMenuView& view() { return window_.root_view(app_).value().read(app_); }

    // The host shows the session; the view adopts the host's state and the frame is drawn.
    void show(Json session, const MenuPlace& place = {}, std::string id = std::string(kSessionId),
              std::uint32_t generation = kGeneration) {
        host_.show(std::move(id), generation, std::move(session), place);
        with_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
            apply_super_menu_state(view, read_super_menu_state(*host_.host.services->super_menu),
                                   cx);
        });
        draw();
    }

    void draw() { window().draw(app_); }
    // Past every entry animation.
    void settle() {
        clock_.advance(std::chrono::milliseconds(500));
        draw();
    }
    std::vector<uikit::InspectedElement> inspect() { return window().inspect(); }
    std::optional<uikit::InspectedElement> find(std::string_view suffix) {
        return find_suffix(inspect(), suffix);
    }
    uikit::InspectedElement element(std::string_view suffix) {
        auto found = find(suffix);
        EXPECT_TRUE(found.has_value()) << "no element " << suffix;
        return found.value_or(uikit::InspectedElement{});
    }

    // Pointer input at an element's centre (or a point), then a frame.
    void hover(uikit::Point at) {
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app_);
        draw();
    }
    void hover(std::string_view suffix) { hover(center(element(suffix).bounds)); }
    // A button going down only (no click follows).
    void mouse_down(uikit::Point at, uikit::MouseButton button) {
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app_);
        window().dispatch_input(uikit::MouseDownEvent{button, at, {}, 1, false}, app_);
        draw();
    }
    void press(uikit::Point at, uikit::MouseButton button) {
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app_);
        window().dispatch_input(uikit::MouseDownEvent{button, at, {}, 1, false}, app_);
        window().dispatch_input(uikit::MouseUpEvent{button, at, {}, 1}, app_);
        draw();
    }
    void click(std::string_view suffix) {
        press(center(element(suffix).bounds), uikit::MouseButton::Left);
    }
    void right_click(std::string_view suffix) {
        press(center(element(suffix).bounds), uikit::MouseButton::Right);
    }
    // Wheel lines (negative: down) over an element.
    void wheel(std::string_view suffix, float lines) {
        const uikit::Point at = center(element(suffix).bounds);
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app_);
        window().dispatch_input(
            uikit::ScrollWheelEvent{at, {uikit::ScrollDelta::Kind::Lines, {0, lines}}, {}}, app_);
        draw();
    }
    // Runs the App until no load of the view runs any more.
    void finish_loads() {
        ASSERT_TRUE(app_.foreground().run_until([this] {
            const SuperMenuView& v = view();
            return v.column_tasks.empty() && !v.custom_dirs.custom_dirs_load_task;
        }));
        draw();
    }

    uikit::RgbaImage image() { return window().render_to_image(); }
    void save(const std::string& name) {
        auto saved = image().save_png((picture_folder() / name).string());
        EXPECT_TRUE(saved.has_value()) << name;
    }

    uikit::App app_;
    widgets_test::SteppedClock clock_{app_};
    MenuHost host_;
    DesignTokens tokens_ = design_tokens();
    uikit::WindowHandle<SuperMenuView> window_;
};

}  // namespace qm::super_menu_test
