#pragma once
// The panel view of the menu tests in an offscreen window over the status test host (the
// simulated desktop with one 1920 x 1080 monitor and the pointer on it): the panel presents the
// host's current showing, its search input exists, and every operation the menus reach records
// "name:arguments" in `calls`. Helpers read the host's input-route owner and what the menu popup
// shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/input/routing/input_routing_state.h"
#include "tests/core/host/service/status_test_host.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/native/native_host.h"
#include "ui/panel/panel_menu_dispatch.h"
#include "ui/panel/panel_window.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::panel_menu_test {

// The window's root view: only holds the panel view (the menus draw nothing in the panel).
struct PanelRoot {
    uikit::Entity<PanelWindow> panel;

    uikit::AnyElement render(uikit::Window&, uikit::Context<PanelRoot>&) {
        return uikit::div().size_full();
    }
};

inline std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids)
        out += (out.empty() ? "" : ",") + id;
    return out;
}

class PanelMenuFixture : public ::testing::Test {
public:
    static constexpr std::uint64_t kShowing = 7;

    void SetUp() override {
        host_.desktop.display().set_monitors({platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
        host_.desktop.set_cursor_position(ScreenPoint{300, 200});
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value());
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{420, 480};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<PanelRoot>(options, [&](uikit::Window&, uikit::App& app) {
            auto panel = app.make<PanelWindow>([&](uikit::Context<PanelWindow>& cx) {
                PanelWindow view(core_favorite_panel_host(host_.host));
                view.tokens = *tokens;
                view.search_input = cx.app().make<widgets::SearchInput>(
                    [](uikit::Context<widgets::SearchInput>& scx) {
                        return widgets::new_search_input(scx.app());
                    });
                return view;
            });
            return app.make<PanelRoot>(
                [&](uikit::Context<PanelRoot>&) { return PanelRoot{std::move(panel)}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        panel_ = window_.root_view(app_)->read(app_).panel;
        panel_window_ = static_cast<std::int64_t>(
            host_window_handle(*app_.window_registry().find(window_.window_id())));
        present();
    }

    // Runs fn(panel, window, cx) inside an update of the panel view; effects (the deferred popup
    // among them) apply when it returns.
    template <class F>
    auto with_panel(F&& fn) {
        using R =
            std::invoke_result_t<F&, PanelWindow&, uikit::Window&, uikit::Context<PanelWindow>&>;
        auto result = window_.any().update(app_, [&](uikit::Window& window, uikit::App& app) -> R {
            return panel_->update(app, [&](PanelWindow& p, uikit::Context<PanelWindow>& cx) -> R {
                return fn(p, window, cx);
            });
        });
        EXPECT_TRUE(result.has_value());
        if constexpr (!std::is_void_v<R>)
            return *result;
    }
    // The host shows the panel (showing kShowing in the test's window) and the view presents it.
    void present();
    // The host hides the panel and shows it again: a new showing the view does not present.
    void show_again();

    const PanelWindow& panel() { return panel_->read(app_); }
    void run_tasks() { EXPECT_TRUE(app_.foreground().run_until_idle()); }
    bool wait_for(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition);
    }

    // The host's input-route owner: its surface and token.
    std::pair<std::optional<std::string>, std::uint64_t> route_owner();
    // The open menu's token (0 without a menu).
    std::uint64_t token() { return panel().menu.target ? panel().menu.target->token : 0; }
    bool popup_shown() { return context_menu_popup_shown(panel().menu.popup, app_); }
    // What the popup shows: entry ids in order, "-" for a separator, "#" and the text for a
    // heading, and "[" ... "]" around the entries of one grouped row.
    std::vector<std::string> popup_lines() {
        std::vector<std::string> lines;
        const auto view = panel().menu.popup.view.upgrade();
        if (!view)
            return lines;
        for (const ContextMenuEntry& entry : view->read(app_).entries) {
            switch (entry.kind) {
                case ContextMenuEntry::Kind::Group:
                    lines.emplace_back("[");
                    for (const ContextMenuItem& item : entry.items)
                        lines.push_back(item.id);
                    lines.emplace_back("]");
                    break;
                case ContextMenuEntry::Kind::Item:
                    lines.push_back(entry.item.id);
                    break;
                case ContextMenuEntry::Kind::Separator:
                    lines.emplace_back("-");
                    break;
                case ContextMenuEntry::Kind::Header:
                    lines.push_back("#" + entry.header);
                    break;
            }
        }
        return lines;
    }

    // Every operation records its name and arguments; the queries answer from the fields below.
    PanelMenuActions recording_actions() {
        PanelMenuActions a;
        using W = uikit::Window;
        using C = uikit::Context<PanelWindow>;
        a.dialog_open = [this](const PanelWindow&, const uikit::App&) { return dialog_open_; };
        a.settings_shown = [this](const PanelWindow&, const uikit::App&) {
            return settings_shown_;
        };
        a.has_undo_record = [this](const PanelWindow&, const uikit::App&) { return undo_record_; };
        a.select_item_alone = [this](PanelWindow& p, std::size_t index, W&, C&) {
            calls.push_back("select:" + std::to_string(index));
            p.selection.selected = {p.page.visible_items.at(index).at("id").get<std::string>()};
        };
        a.paste_items = [this](PanelWindow&, std::vector<std::string> ids, W&, C&) {
            calls.push_back("paste:" + joined(ids));
        };
        a.copy_items = [this](PanelWindow&, std::vector<std::string> ids, W&, C&) {
            calls.push_back("copy:" + joined(ids));
        };
        a.open_path = [this](PanelWindow&, std::string path, W&, C&) {
            calls.push_back("open:" + path);
        };
        a.reveal_path = [this](PanelWindow&, std::string path, W&, C&) {
            calls.push_back("reveal:" + path);
        };
        a.open_dialog = [this](PanelWindow& p, std::string id, std::vector<std::string> ids,
                               PanelPresentationKey key, W&, C&) {
            // A key other than the panel's at the dialog's turn is marked.
            calls.push_back("dialog:" + id + ":" + joined(ids) +
                            (key == p.presentation_key() ? "" : ":stale-key"));
        };
        a.reload_page = [this](PanelWindow&, W&, C&) { calls.emplace_back("reload"); };
        a.undo_drag = [this](PanelWindow&, W&, C&) { calls.emplace_back("undo"); };
        a.add_browser_link = [this](PanelWindow&, std::string folder, W&, C&) {
            calls.push_back("link:" + folder);
        };
        a.add_from_clipboard = [this](PanelWindow&, std::string folder,
                                      std::optional<std::string> key, W&, C&) {
            calls.push_back("clipboard:" + folder + ":" + key.value_or("(any)"));
        };
        a.report_overlay_open = [this](PanelWindow& p, W&, C&) {
            calls.push_back(std::string("overlay") + (p.command.overlay_mark ? ":marked" : ""));
        };
        a.add_paths = [this](PanelWindow& p, std::string folder, std::string id, W&, C&) {
            calls.push_back("paths:" + folder + ":" + id +
                            (p.command.overlay_mark ? ":marked" : ""));
        };
        return a;
    }

    test::StatusHost host_;
    uikit::App app_;
    uikit::WindowHandle<PanelRoot> window_;
    std::optional<uikit::Entity<PanelWindow>> panel_;
    std::int64_t panel_window_ = 0;
    std::vector<std::string> calls;
    bool dialog_open_ = false;
    bool settings_shown_ = false;
    bool undo_record_ = false;
};

}  // namespace qm::panel_menu_test
