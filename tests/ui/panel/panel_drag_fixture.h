#pragma once
// A favorite panel in the middle of a drag, for the drag and drop-target tests: a panel view over
// a host with a real favorites store, shown by the host (visible, the view's presentation
// generation and window handle), in an offscreen window that is also a window of the simulated
// desktop, so that the drag route table takes its routes. The handlers the drag code asks of the
// rest of the panel record what they were asked.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/favorites/panel/panel_pages.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/favorites/service/host_favorites.h"
#include "core/host/host_favorites_context.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/favorites/content_drag_windows.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_drop_targets.h"
#include "ui/panel/panel_window.h"

namespace qm::panel_drag_fixture {

inline constexpr WindowHandle kPanelNative = 0x5a1;
inline constexpr std::uint64_t kShownGeneration = 7;

// Public, so that the cases of a table can arrange the panel.
class PanelDragFixture : public content_drag_test::DragWindowsTest {
public:
    PanelDragFixture() {
        auto services = std::make_shared<HostServices>(*store_host_.services);
        services->favorites = std::make_shared<const HostFavorites>(store_host_, services);
        store_host_.services = services;
        panel_.emplace(core_favorite_panel_host(store_host_));
    }
    ~PanelDragFixture() override { set_drop_writes_exit_pending(false); }

    void SetUp() override {
        window_ = open(kPanelNative, 100, 50);
        present();
        handlers_.reload_page = [this](PanelWindow&, uikit::Window&, uikit::App&) { ++reloads_; };
        handlers_.keep_view_context = [this](PanelWindow&, PanelDragOrigin origin) {
            kept_context_ = std::move(origin);
        };
        handlers_.find_folder_path =
            [this](const Json&, const std::string& root,
                   const std::string& folder) -> std::optional<std::vector<std::string>> {
            found_paths_.emplace_back(root, folder);
            return std::vector<std::string>{root, "searched", folder};
        };
        handlers_.back_target = [this](const PanelWindow&) { return back_target_; };
        handlers_.owning_root = [this](const Json&, const std::string&) { return owner_; };
        handlers_.dialog_open = [this](const PanelWindow&) { return dialog_open_; };
        handlers_.settings_shown = [](const PanelWindow&) { return false; };
        handlers_.report_overlay_open = [this](PanelWindow&, bool open) {
            overlay_reports_.push_back(open);
        };
        handlers_.reach = [this](uikit::App& app, PanelStep step) {
            (void)window_.handle.update(
                app, [&](uikit::Window& w, uikit::App& a) { step(panel(), w, a); });
        };
    }

    // The host shows the panel with the view's generation and window; the view presents it.
    void present(std::uint64_t generation = kShownGeneration);
    // The host hides the panel and shows it again: a new presentation generation.
    void represent() {
        ++panel().presentation.reset_generation;
        ++panel().presentation.command_generation;
        panel().command.in_flight = false;
        present(kShownGeneration + 1);
    }

    PanelWindow& panel() { return *panel_; }

    template <class F>
    void with_window(F&& fn) {
        on(window_, [&](uikit::Window& w) { fn(w); });
    }

    // ----- The favorites store

    std::string make_folder(const std::string& title) {
        auto made = create_favor_folder(favorites_context(store_host_), Json{{"title", title}});
        EXPECT_TRUE(made.has_value());
        return made ? made->at("id").get<std::string>() : std::string();
    }
    std::string add_text(const std::string& parent, const std::string& text) {
        auto added =
            add_favor_text_items(favorites_context(store_host_),
                                 Json{{"parentId", parent}, {"text", text}, {"lineByLine", true}});
        EXPECT_TRUE(added.has_value());
        return added ? added->at("createdIds").at(0).get<std::string>() : std::string();
    }
    // Reads the tree as the page holds it.
    void load_tree() {
        auto tree = get_favor_tree(favorites_context(store_host_));
        ASSERT_TRUE(tree.has_value());
        panel().page.tree = *tree;
    }
    // The folders holding the favorite in the store's tree.
    std::vector<std::string> holders_of(const std::string& id) {
        auto tree = get_favor_tree(favorites_context(store_host_));
        EXPECT_TRUE(tree.has_value());
        std::vector<std::string> holders;
        if (!tree)
            return holders;
        for (const auto& [folder, children] : tree->at("childrenById").items()) {
            for (const Json& child : children)
                if (child == id)
                    holders.push_back(folder);
        }
        return holders;
    }

    // A drag of favorites from `parent`, built from the page shown now.
    ContentDrag favorites_drag(std::vector<std::string> ids, std::optional<std::string> parent) {
        const auto [token, generation] = panel_drag_source_keys(panel());
        std::string revision;
        if (const auto found = panel().page.tree.find("dragRevision");
            found != panel().page.tree.end() && found->is_string())
            revision = found->get<std::string>();
        return start_drag_gesture(DragSource{DragSource::Kind::Favorite, revision, parent},
                                  std::move(ids), {}, token, generation, "drag");
    }
    ContentDrag history_drag(std::vector<std::string> ids) {
        return start_drag_gesture(DragSource{DragSource::Kind::History, "", std::nullopt},
                                  std::move(ids), {}, 0, 0, "history");
    }

    // The route the panel window published, if any.
    std::optional<WindowDropRoute> route() { return drag_exchange(app_).route(kPanelNative); }

    std::optional<test::ScopedProcessLanguage> language_{std::in_place, UiLanguageCode::English};
    test::FavoritesHost store_{test::StoreEdition::Native};
    HostCore& store_host_ = store_.host;
    std::optional<PanelWindow> panel_;
    content_drag_test::DragWindow window_;
    PanelDragHandlers handlers_;

    // What the handlers were asked.
    int reloads_ = 0;
    std::optional<PanelDragOrigin> kept_context_;
    std::vector<std::pair<std::string, std::string>> found_paths_;
    std::optional<std::string> back_target_;
    std::optional<std::string> owner_;
    bool dialog_open_ = false;
    std::vector<bool> overlay_reports_;
};

}  // namespace qm::panel_drag_fixture
