#pragma once
// The clipboard hub over a real view: the super menu's host (store, simulated desktop with the
// menu window, an editor as the paste target, menu session "s1" shown), history items put into
// its store, and the view, calling the process's host operations, in an offscreen window whose
// root draws the hub as the overlay does in the clipboard category.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/model/clip_record.h"
#include "tests/core/surface/super_menu/super_menu_test_host.h"
#include "ui/app/window_hosts/core_super_menu_host.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/super_menu_frame.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::test {

inline DesignTokens hub_design_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

// The window's root: the clipboard hub of the view with the frame the overlay would give it.
struct HubHarness {
    uikit::Entity<SuperMenuView> view;
    SuperMenuFrame frame;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<HubHarness>& cx) {
        frame.width = window.viewport_size().width;
        frame.height = window.viewport_size().height;
        auto root = uikit::div().id("harness").size_full().relative().text_size(13.0f);
        view.update(cx.app(), [&](SuperMenuView& v, uikit::Context<SuperMenuView>& vcx) {
            // As the overlay's root: the tokens' font and the theme's text colour.
            const ThemeTokens& theme = v.dark_mode ? v.tokens.themes.dark : v.tokens.themes.light;
            root.font_family(v.tokens.typography.font_family)
                .text_color(theme_color_rgba(theme.text));
            if (v.core.session && v.category == MenuCategory::Clipboard) {
                root.child(render_clipboard_hub(v, window, vcx, frame));
            }
        });
        return root;
    }
};

// A history item of the kind, created `order` seconds after a fixed time (later is newer).
inline ClipRecord hub_clip(std::string id, ClipKind kind, int order) {
    ClipRecord record;
    record.id = std::move(id);
    record.kind = kind;
    record.create_time = Instant{1714550000 + order, 0};
    record.update_time = record.create_time;
    record.source_process_name = "editor";
    record.content_hash = "hash-" + record.id;
    return record;
}

inline ClipRecord hub_text_clip(std::string id, std::string text, int order) {
    ClipRecord record = hub_clip(std::move(id), ClipKind::TextClipItem, order);
    record.title = text;
    record.body_text = std::move(text);
    return record;
}

// What a test puts between the view and the shipped window host (a fake that passes most calls
// on to it); none: the view calls the shipped host itself.
using HubWindowHostWrap = std::function<std::shared_ptr<const SuperMenuWindowHost>(
    std::shared_ptr<const SuperMenuWindowHost>)>;

class ClipboardHubHost {
public:
    explicit ClipboardHubHost(bool dark = false, float width = 800, float height = 720,
                              const HubWindowHostWrap& wrap = {}) {
        // The history's query asks which program is in front (the menu's paste target).
        t.fakes.paste->on_foreground_process_name = [](const HostCore&) {
            return std::string("editor");
        };
        auto made = app.make<SuperMenuView>([&](uikit::Context<SuperMenuView>&) {
            std::shared_ptr<const SuperMenuWindowHost> window_host =
                core_super_menu_window_host(t.host);
            if (wrap) {
                window_host = wrap(std::move(window_host));
            }
            return SuperMenuView(std::move(window_host), hub_design_tokens(), dark);
        });
        made.update(app, [&](SuperMenuView& v, uikit::Context<SuperMenuView>&) {
            v.app = &app;
            v.self = made.downgrade();
            v.host_operations = core_super_menu_host_operations(t.host);
            v.core.window_handle = kMenuWindow;
        });
        view.emplace(made);
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{0, 0}, {width, height}};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        SuperMenuFrame frame;
        frame.width = width;
        frame.height = height;
        frame.bar_bottom = 120;
        auto opened = app.open_window<HubHarness>(options, [&](uikit::Window&, uikit::App& owner) {
            return owner.make<HubHarness>([&](uikit::Context<HubHarness>&) {
                return HubHarness{made, frame};
            });
        });
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        if (opened) {
            window.emplace(*opened);
        }
    }

    // Runs fn(view, cx) in an update of the view.
    template <class F>
    auto on_view(F&& fn) {
        return view->update(
            app, [&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) { return fn(v, cx); });
    }
    const SuperMenuView& read() { return view->read(app); }

    // The host's visible session as the host would publish it, in the clipboard category.
    Json menu_document(std::uint32_t generation = kMenuGeneration) const {
        return Json{
            {"visible", true},   {"generation", generation},
            {"sessionId", "s1"}, {"action", "clipboard"},
            {"style", nullptr},  {"root", Json{{"items", Json::array()}, {"status", "Empty"}}},
            {"message", nullptr}};
    }

    // Applies the document and waits for the hub's first load.
    void open_clipboard_hub() {
        on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
            apply_super_menu_state(v, menu_document(), cx);
        });
        EXPECT_TRUE(wait_until([&] { return !read().clipboard.clipboard_load_task; }));
        EXPECT_TRUE(wait_for_preview());
    }

    // Waits until no preview load runs.
    bool wait_for_preview() {
        return wait_until([&] { return !read().clipboard.clipboard_preview_task; });
    }
    // Waits until no action runs.
    bool wait_for_action() {
        return wait_until([&] { return !read().core.action_task && !read().core.busy; });
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(10));
    }

    uikit::Window& native() { return *app.window_registry().find(window->window_id()); }
    void draw() { native().draw(app); }

    std::vector<uikit::InspectedElement> inspect() {
        draw();
        return native().inspect();
    }

    // The drawn element whose id ends with `suffix`, if any.
    std::optional<uikit::InspectedElement> element(const std::vector<uikit::InspectedElement>& all,
                                                   std::string_view suffix) {
        for (const auto& e : all) {
            if (e.id.ends_with(suffix)) {
                return e;
            }
        }
        return std::nullopt;
    }

    // Feeds an input event to the window.
    bool dispatch(const uikit::InputEvent& event) { return native().dispatch_input(event, app); }

    SuperMenuTestHost t;
    uikit::App app;
    std::optional<uikit::Entity<SuperMenuView>> view;
    std::optional<uikit::WindowHandle<HubHarness>> window;
};

}  // namespace qm::test
