// The favorite panel speaks one language at a time: every text its window lays out in each of
// its states (a folder of favorites and folders, the top level, an empty folder, a search without
// results, the item and folder menus, the new-folder, add-text, rename, move and remove dialogs
// with their refusals) is in the UI language, in English and in Chinese, and after a live switch
// the open panel redraws in the new one. The window's title, which the X server shows, is checked
// as its function makes it.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/favorites/drag/drag_commit.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/util/operation_error_text.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/panel/panel_dialog_editing.h"
#include "ui/panel/panel_menus.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_show.h"
#include "ui/panel/panel_window.h"
#include "ui/panel/panel_wiring.h"
#include "ui/preview/design_tokens.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

constexpr std::int64_t kPanelHandle = 0x4a02;

// What the store holds and the test types: the user's texts, shown as they are.
const std::vector<std::string> kContent = {"Inbox",     "Projects", "Alpha", "Beta",
                                           "Hollow",    "welcome",  "plan",  "alpha one",
                                           "alpha two", "zzqx",     "zz"};

// A picture's file name for a state: its words joined by dashes.
std::string picture_name(std::string_view where) {
    std::string name = "one-language-";
    for (const char c : where)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '-';
    return name + ".png";
}

// A store with the folders "Inbox" (welcome), "Projects" (the folders "Alpha", with two notes,
// and "Beta", and the note "plan") and "Hollow" (empty); the panel window opened as the program
// opens it, shown by the host and ready.
class OneLanguagePanel : public ::testing::TestWithParam<UiLanguageCode> {
protected:
    void SetUp() override {
        (void)store_process_ui_language(GetParam(), nullptr);
        fixture_.status.desktop.display().set_monitors(
            {platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
        fixture_.status.desktop.set_cursor_position(ScreenPoint{300, 200});
        inbox_ = make_folder("Inbox");
        add_texts(inbox_, {"welcome"});
        projects_ = make_folder("Projects");
        alpha_ = make_folder("Alpha", projects_);
        alpha_items_ = add_texts(alpha_, {"alpha one", "alpha two"});
        beta_ = make_folder("Beta", projects_);
        plan_ = add_texts(projects_, {"plan"}).at(0);
        hollow_ = make_folder("Hollow");

        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        uikit::WindowOptions options = panel_window_options();
        options.centered_size = uikit::Size{kPanelShowWidth, kPanelShowHeight};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<PanelWindow>(options, [&](Window& window, App& app) {
            auto view = app.make<PanelWindow>([&](Context<PanelWindow>&) {
                PanelWindow panel(core_favorite_panel_host(host_));
                panel.tokens = *tokens;
                panel.window_tokens = *tokens;
                return panel;
            });
            view.update(app, [&](PanelWindow& panel, Context<PanelWindow>& cx) {
                init_panel_window(panel, window, cx);
            });
            return view;
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        show_panel();
    }

    std::string make_folder(const std::string& title,
                            std::optional<std::string> parent = std::nullopt) {
        Json params{{"title", title}};
        if (parent)
            params["parentId"] = *parent;
        auto made = create_favor_folder(favorites_context(host_), params);
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
        return made ? made->at("id").get<std::string>() : std::string();
    }
    std::vector<std::string> add_texts(const std::string& parent,
                                       const std::vector<std::string>& texts) {
        std::string joined;
        for (const std::string& text : texts)
            joined += text + "\n";
        auto added = add_favor_text_items(
            favorites_context(host_),
            Json{{"text", joined}, {"lineByLine", true}, {"parentId", parent}});
        EXPECT_TRUE(added.has_value()) << (added ? "" : added.error().message);
        std::vector<std::string> ids;
        if (added)
            for (const Json& id : added->at("createdIds"))
                ids.push_back(id.get<std::string>());
        return ids;
    }

    template <class F>
    auto with_panel(F&& fn) {
        using R = std::invoke_result_t<F&, PanelWindow&, Window&, Context<PanelWindow>&>;
        auto result = window_.update(
            app_,
            [&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) -> R { return fn(p, w, cx); });
        EXPECT_TRUE(result.has_value());
        if constexpr (!std::is_void_v<R>)
            return *result;
    }
    const PanelWindow& panel() { return window_.root_view(app_)->read(app_); }

    // The host shows the panel (a new presentation) and the view presents it, ready.
    void show_panel() {
        std::uint64_t generation = 0;
        {
            auto state = host_.state->lock();
            host_.panel->lock()->window_visible = true;
            generation = ++host_.panel->lock()->presentation_generation;
            state->panel_window = kPanelHandle;
            state->history_window_active = true;
            state->input_routing.history_window_visible = true;
            state->surface_bookkeeping.panel_window_open = true;
        }
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
            p.window_handle = kPanelHandle;
            p.presentation.presenting = true;
            p.presentation.ready = true;
            p.presentation.presentation_generation = generation;
            ++p.presentation.reset_generation;
        });
    }
    // Asks for the page of `favorite_id` and waits until it is applied or has failed.
    void load(const std::string& favorite_id) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            p.page.favorite_id = favorite_id;
            p.page.folder_id = std::nullopt;
            reload_panel_page(p, w, cx);
        });
        settle();
    }
    void settle() {
        ASSERT_TRUE(app_.foreground().run_until([&] { return !panel().page.page_loading; }));
        ASSERT_TRUE(app_.foreground().run_until_idle());
    }
    void draw() {
        (void)window_.any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    // Draws the panel (and its menu popup when one is shown) and checks what was laid out.
    void expect_drawn(test::DrawnTexts& drawn, std::string_view where) {
        draw();
        if (panel().menu.popup.window)
            (void)panel().menu.popup.window->update(
                app_, [](ContextMenuPopup&, Window& w, Context<ContextMenuPopup>& cx) {
                    w.draw(cx.app());
                });
        drawn.expect_one_language(std::string("favorite panel: ") + std::string(where), kContent);
        // The English pictures, to look at for cut or overlapping texts (144 dpi under
        // QT_SCALE_FACTOR=1.5).
        if (!process_ui_is_chinese()) {
            const auto image =
                window_.any()
                    .update(app_, [](Window& w, App&) { return w.render_to_image(); })
                    .value_or(uikit::RgbaImage{});
            const std::filesystem::path dir = std::filesystem::path(test::test_root()) / "panel";
            std::filesystem::create_directories(dir);
            EXPECT_TRUE(image.save_png((dir / picture_name(where)).string()));
        }
    }
    void item_menu(const std::string& id) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            show_panel_item_menu(p, id, panel_menu_actions(), w, cx);
        });
        ASSERT_TRUE(app_.foreground().run_until([&] { return panel().menu.target.has_value(); }));
        (void)app_.foreground().run_until_idle();
    }
    void end_menu() {
        with_panel([](PanelWindow& p, Window&, Context<PanelWindow>& cx) {
            dismiss_panel_menu(p, cx.app());
            cx.notify();
        });
    }
    void dialog(PanelDialog opened, std::string name) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            open_panel_dialog(p, std::move(opened), std::move(name), w, cx);
        });
        (void)app_.foreground().run_until_idle();
    }
    void submit_dialog() {
        with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            submit_panel_dialog(p, w, cx);
        });
        (void)app_.foreground().run_until([&] { return !panel().command.in_flight; });
    }
    void close_dialog() {
        with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            close_panel_dialog(p, w, cx);
        });
    }

    test::ScopedProcessLanguage language_;
    test::FavoritesHost fixture_{test::StoreEdition::Native};
    HostCore& host_ = fixture_.host;
    App app_;
    uikit::WindowHandle<PanelWindow> window_;
    std::string inbox_, projects_, alpha_, beta_, plan_, hollow_;
    std::vector<std::string> alpha_items_;
};

TEST_P(OneLanguagePanel, EveryStateOfTheWindowIsInTheUiLanguage) {
    test::DrawnTexts drawn;
    load(projects_);
    expect_drawn(drawn, "folder of folders and a note");
    load("");
    expect_drawn(drawn, "top level");
    load(hollow_);
    expect_drawn(drawn, "empty folder");
    load(alpha_);
    with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        set_panel_search_text(p, "zzqx", w, cx);
    });
    settle();
    expect_drawn(drawn, "search without results");
    with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        set_panel_search_text(p, "", w, cx);
    });
    settle();

    // The menus of a note and of a folder.
    load(projects_);
    item_menu(plan_);
    expect_drawn(drawn, "note menu");
    end_menu();
    item_menu(alpha_);
    expect_drawn(drawn, "folder menu");
    end_menu();

    // The dialogs, with their refusals.
    dialog(PanelDialog{PanelDialog::AddFolder{projects_}}, "");
    expect_drawn(drawn, "new-folder dialog");
    submit_dialog();
    expect_drawn(drawn, "new-folder dialog refusing an empty name");
    close_dialog();
    dialog(PanelDialog{PanelDialog::AddText{projects_, true}}, "");
    expect_drawn(drawn, "add-text dialog");
    submit_dialog();
    expect_drawn(drawn, "add-text dialog refusing an empty text");
    close_dialog();
    dialog(PanelDialog{PanelDialog::EditTitle{plan_, "sha256:stale"}}, "plan");
    expect_drawn(drawn, "rename dialog");
    submit_dialog();
    expect_drawn(drawn, "rename dialog after another window's change");
    // The user reads the conflict's message, not the code its text begins with (a name with an
    // underscore, which the check above passes as a name).
    EXPECT_EQ(panel().notice, std::optional<std::string>(write_conflict_message()));
    close_dialog();
    dialog(PanelDialog{PanelDialog::MoveToFolder{{plan_}}}, "");
    expect_drawn(drawn, "move dialog");
    close_dialog();
    dialog(PanelDialog{PanelDialog::RemoveFolders{{alpha_}, 2}}, "");
    expect_drawn(drawn, "remove folders dialog");
    close_dialog();

    // A drop refused because another window changed the favorites: the notice the drop's
    // reply leaves (tests/ui/panel/panel_drag_test.cpp drives the drop itself).
    with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>&) {
        p.notice = std::string(operation_error_message(drag_write_conflict_text()));
        w.refresh();
    });
    expect_drawn(drawn, "drop refused after another window's change");
}

TEST_P(OneLanguagePanel, AnOpenPanelFollowsALiveSwitch) {
    test::DrawnTexts drawn;
    load(hollow_);
    expect_drawn(drawn, "empty folder before the switch");
    // As the settings change stores it: the setting and its resolution.
    (void)store_process_ui_language(
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English,
        nullptr);
    with_panel([](PanelWindow&, Window& w, Context<PanelWindow>&) { w.refresh(); });
    expect_drawn(drawn, "empty folder after the switch");
    load(projects_);
    expect_drawn(drawn, "folder after the switch");
}

TEST_P(OneLanguagePanel, TheWindowTitleIsInTheUiLanguage) {
    EXPECT_EQ(panel_window_title(), GetParam() == UiLanguageCode::English
                                        ? "Quillmarsh · Favorite panel"
                                        : "Quillmarsh · 超级面板");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguagePanel,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& p) {
                             return p.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace qm
