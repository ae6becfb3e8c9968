#pragma once
// The favorites page's view in an offscreen window over a host with a real store, as the page
// tests and the one-language check open it: the store's folders and notes made through the
// core's favorites operations, the page opened by its routes, and helpers to draw, inspect,
// click, type and choose menu entries.

#include "core/host/host_core.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorites_display_popover.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_native_events.h"
#include "ui/favorites/favorites_view.h"
#include "ui/favorites/favorites_view_state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/favorites/service/collect_drafts.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/favorites/service/host_favorites.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_favorites_context.h"
#include "core/input/service/route_ownership.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/favorites/favorites_looks.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"

namespace qm::favorites_view_test {

using uikit::App;
using uikit::Context;
using uikit::InspectedElement;
using uikit::Window;
using View = NativeFavoritesView;
using K = SurfaceRequestKind;

// The folder for this suite's pictures under the test root (made when missing).
inline std::filesystem::path picture_dir() {
    const char* root = std::getenv("STOWLARK_TEST_ROOT");
    std::filesystem::path dir =
        std::filesystem::path(root != nullptr && *root != 0 ? root : ".tmp") / "favorites-view";
    std::filesystem::create_directories(dir);
    return dir;
}

// The history window's part, as far as the page needs it: the search field (which the window's
// title bar draws) above the page, and a log of the rows generations whose loads were applied.
struct PageRoot {
    PageRoot(uikit::Entity<View> shown, Context<PageRoot>& cx) : page(std::move(shown)) {
        subscriptions.push_back(cx.observe(
            page, [](PageRoot& self, const uikit::Entity<View>& observed, Context<PageRoot>& c) {
                const View& v = observed.read(c.app());
                // A load is applied when the page is active and no load is in flight any more.
                if (v.page_active && !v.in_flight &&
                    (self.applied.empty() || self.applied.back() != v.rows_generation))
                    self.applied.push_back(v.rows_generation);
            }));
    }

    uikit::AnyElement render(Window&, Context<PageRoot>& cx) {
        const View& v = page.read(cx.app());
        const ThemeTokens& palette = v.dark ? v.tokens.themes.dark : v.tokens.themes.light;
        return uikit::div()
            .id("page-host")
            .size_full()
            .bg(theme_color_hsla(palette.background))
            .flex()
            .flex_col()
            .child(uikit::div()
                       .id("page-search")
                       .flex_none()
                       .h(uikit::px(32))
                       .child(uikit::AnyView(*v.search_input)))
            .child(uikit::div()
                       .id("page-body")
                       .flex_1()
                       .min_h(uikit::px(0))
                       .child(uikit::AnyView(page)));
    }

    uikit::Entity<View> page;
    std::vector<std::uint64_t> applied;
    std::vector<uikit::Subscription> subscriptions;
};

// A store with, at the top level, the folders "Inbox" (one note; made first, it is the default
// folder, which the core never deletes), "Archive" (two notes), "Empty" and "Notes" ("apple
// pie", "banana bread", "cherry jam") and the item "loose end"; all made through the core's
// favorites operations, with the process's favorites service installed. English texts unless a
// test says otherwise.
class FavoritesView : public ::testing::Test {
protected:
    void SetUp() override {
        language_.emplace(UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        fixture_.status.fakes.surfaces->on_hide_history_window = [this](HostState&) { ++hides_; };
        // The process's own favorites service (the collect drafts are committed through it).
        auto services = std::make_shared<HostServices>(*host_.services);
        services->favorites = std::make_shared<const HostFavorites>(host_, services);
        host_.services = services;

        inbox_ = make_folder("Inbox");
        (void)add_texts(inbox_, {"welcome note"});
        archive_ = make_folder("Archive");
        archived_ = add_texts(archive_, {"old letter", "tax form"});
        empty_ = make_folder("Empty");
        notes_ = make_folder("Notes");
        notes_items_ = add_texts(notes_, {"apple pie", "banana bread", "cherry jam"});
        loose_ = add_texts(std::nullopt, {"loose end"}).at(0);
    }
    void TearDown() override { language_.reset(); }

    // --- The store, through the core

    std::string make_folder(const std::string& title,
                            std::optional<std::string> parent = std::nullopt) {
        Json params{{"title", title}};
        if (parent)
            params["parentId"] = *parent;
        auto made = create_favor_folder(favorites_context(host_), params);
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
        return made ? made->at("id").get<std::string>() : std::string();
    }
    std::vector<std::string> add_texts(std::optional<std::string> parent,
                                       const std::vector<std::string>& texts) {
        std::string joined;
        for (const std::string& text : texts)
            joined += text + "\n";
        Json params{{"text", joined}, {"lineByLine", true}};
        params["parentId"] = parent ? Json(*parent) : Json(nullptr);
        auto added = add_favor_text_items(favorites_context(host_), params);
        EXPECT_TRUE(added.has_value()) << (added ? "" : added.error().message);
        std::vector<std::string> ids;
        if (added)
            for (const Json& id : added->at("createdIds"))
                ids.push_back(id.get<std::string>());
        EXPECT_EQ(ids.size(), texts.size());
        return ids;
    }
    void delete_elsewhere(const std::string& id) {
        auto deleted = delete_favor_item(favorites_context(host_), Json{{"id", id}});
        ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    }
    bool stored(const std::string& id) { return fixture_.exists(id); }

    // --- The window

    // Runs fn(view, window, cx) inside an update of the page and returns what it returns.
    template <class F>
    auto with_view(F&& fn) {
        using R = std::invoke_result_t<F&, View&, Window&, Context<View>&>;
        auto result = window_.any().update(app_, [&](Window& window, App& app) -> R {
            return page_->update(
                app, [&](View& v, Context<View>& cx) -> R { return fn(v, window, cx); });
        });
        EXPECT_TRUE(result.has_value());
        if constexpr (!std::is_void_v<R>)
            return *result;
    }
    // The host the page is built over: the shipped one over the test host, unless a test puts
    // its own in front of it.
    virtual std::shared_ptr<const qm::FavoritesHost> page_host(
        std::shared_ptr<const qm::FavoritesHost> shipped) {
        return shipped;
    }
    // Opens a new window with a new page and hands it `route`; waits for its load and draws.
    void open_page(std::string_view route = "/favorites", bool dark = false) {
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{420, 640};
        options.show = false;
        options.focus = false;
        FavoritesViewOptions view_options;
        view_options.host = page_host(core_favorites_host(host_));
        view_options.tokens = tokens_;
        view_options.dark = dark;
        view_options.window_states = window_states_;
        view_options.on_event = [this](const FavoritesViewEvent& event, Window&, App&) {
            events_.push_back(event);
        };
        auto opened = app_.open_window<PageRoot>(options, [&](Window& window, App& app) {
            uikit::Entity<View> page = make_favorites_view(std::move(view_options), window, app);
            return app.make<PageRoot>(
                [&](Context<PageRoot>& cx) { return PageRoot(std::move(page), cx); });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        page_ = window_.root_view(app_)->read(app_).page;
        open(route);
    }
    // Another open request on the page; waits for its load.
    void open(std::string_view route) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            open_favorites_request(v, route, w, cx);
        });
        ASSERT_TRUE(settle());
    }

    const View& view() { return page_->read(app_); }
    // Switches the page to `layout` and waits for its load.
    void use_layout(FavoritesLayout layout) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            set_favorites_layout(v, static_cast<std::uint8_t>(layout), w, cx);
        });
        ASSERT_TRUE(settle());
    }
    // The element id of list row `index`: "favorite-" and the key of its id path.
    std::string row_element(std::size_t index) {
        return "favorite-" + favorite_row_path_key(row_context_path(view(), index));
    }
    const PageRoot& root() { return window_.root_view(app_)->read(app_); }

    // Waits, drawing between turns, until no load is in flight, no command runs and no load is
    // due to follow, and `also` holds.
    bool settle(const std::function<bool()>& also = [] { return true; }) {
        return app_.foreground().run_until([&] {
            draw();
            const View& v = view();
            return !v.in_flight && !v.busy && !v.reload_after_flight && also();
        });
    }
    bool wait_for(const std::function<bool()>& condition) {
        return app_.foreground().run_until([&] {
            draw();
            return condition();
        });
    }

    void draw() {
        (void)window_.any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    std::vector<InspectedElement> elements() {
        return window_.any().update(app_, [](Window& w, App&) { return w.inspect(); }).value();
    }
    // The element whose own id (its global id, or the last parts of it) is `id`.
    std::optional<InspectedElement> element(std::string_view id) {
        for (InspectedElement& e : elements()) {
            if (e.id == id || (e.id.size() > id.size() && e.id.ends_with(id) &&
                               e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        }
        return std::nullopt;
    }
    // The texts drawn in the element `id` and in the elements inside it, in paint order.
    std::string texts_within(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        if (!found)
            return {};
        std::string texts;
        for (const InspectedElement& e : elements())
            if ((e.id == found->id || e.id.starts_with(found->id + "/")) && e.text)
                texts += *e.text;
        return texts;
    }
    std::string text_of(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        return found ? found->text.value_or("") : std::string();
    }
    // Feeds an input event and draws the next frame; whether the window handled it.
    bool send(const uikit::InputEvent& event) {
        const bool handled =
            window_.any()
                .update(app_, [&](Window& w, App& app) { return w.dispatch_input(event, app); })
                .value_or(false);
        draw();
        return handled;
    }
    bool press(std::string_view keys) {
        auto keystroke = uikit::parse_keystroke(keys);
        EXPECT_TRUE(keystroke.has_value()) << keys;
        return send(uikit::KeyDownEvent{*keystroke, false});
    }
    // Types `text` into whatever has the focus, one key per character.
    void type_text(std::string_view text) {
        for (const char c : text) {
            uikit::Keystroke keystroke;
            keystroke.key = std::string(1, c);
            keystroke.key_char = std::string(1, c);
            send(uikit::KeyDownEvent{keystroke, false});
        }
    }
    void click(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        send(uikit::MouseMoveEvent{p, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    void focus_search() {
        with_view([](View& v, Window& w, Context<View>& cx) {
            w.focus(v.search_input->read(cx.app()).focus_handle);
        });
    }
    bool name_input_focused() {
        return window_.any()
            .update(app_,
                    [&](Window& w, App& app) {
                        return view().name_input->read(app).focus_handle.is_focused(w);
                    })
            .value_or(false);
    }
    std::string search_field_text() { return view().search_input->read(app_).text(); }

    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const FavorItemDto& row : view().list.rows)
            ids.push_back(row.id);
        return ids;
    }
    std::vector<std::string> row_titles() {
        std::vector<std::string> titles;
        for (const FavorItemDto& row : view().list.rows)
            titles.push_back(row.title);
        return titles;
    }
    std::size_t row_index(const std::string& id) {
        const std::vector<std::string> ids = row_ids();
        return static_cast<std::size_t>(std::ranges::find(ids, id) - ids.begin());
    }
    bool modal_open() { return host_.state->lock()->input_routing.clipboard_spa_modal_open; }

    // A menu entry chosen on `target` ("" for the Add menu), as the popup's choice reaches the
    // view; a dialog it defers opens on a later turn.
    void choose(std::string_view id, std::string_view target = {}) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            run_favorites_menu_command(v, id, target, w, cx);
        });
    }
    // A routed request of the history window, as it hands it to the page; whether it was taken.
    bool request(const SurfaceRequestEnvelope& envelope) {
        return with_view([&](View& v, Window& w, Context<View>& cx) {
            return handle_favorites_surface_request(v, envelope, w, cx);
        });
    }
    bool request(K kind, Json payload = Json()) {
        SurfaceRequestEnvelope envelope;
        envelope.request.kind = kind_byte(kind);
        envelope.request.payload = std::move(payload);
        return request(envelope);
    }

    std::optional<test::ScopedProcessLanguage> language_;
    test::FavoritesHost fixture_{test::StoreEdition::Native};
    HostCore& host_ = fixture_.host;
    std::shared_ptr<WindowStateStore> window_states_ = std::make_shared<WindowStateStore>();
    DesignTokens tokens_;
    App app_;
    uikit::WindowHandle<PageRoot> window_;
    std::optional<uikit::Entity<View>> page_;
    std::vector<FavoritesViewEvent> events_;
    int hides_ = 0;

    std::string inbox_, archive_, empty_, notes_, loose_;
    std::vector<std::string> archived_, notes_items_;
};

}  // namespace qm::favorites_view_test
