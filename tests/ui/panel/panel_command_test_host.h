#pragma once
// The favorite panel shown in front of an editor the user came from, for the tests of its
// commands, item runs and dialogs: a host with a real store of favorites over the in-memory
// desktop (the panel window and the history window are this process's, the editor another's),
// the panel presenting the host's current show, and an offscreen window whose root draws the
// panel's dialog. The page's navigation and reload are recorded instead of loading pages.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/config/window_state_files.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/fake_window_facts.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/panel_dialogs.h"
#include "ui/panel/panel_window.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::test {

inline constexpr WindowHandle kPanelEditor = 0x200;
inline constexpr WindowHandle kPanelWindowHandle = 0x400;
inline constexpr platform::ProcessId kPanelEditorProcess = 4242;

// The host: the editor remembered as the window the panel pastes into, the panel shown with
// fake focus and ready, the history window active.
struct PanelCommandHost : ClipItemTestHost {
    PanelCommandHost();

    void favorite(FavorRecord record) {
        auto stored = insert_favor_item_row(*store->lock(), record, -1);
        ASSERT_TRUE(stored) << display_core_error(stored.error());
    }
    bool stored(const std::string& id) {
        return select_favor_item_by_id(*store->lock(), id).has_value();
    }
    FavorRecord stored_record(const std::string& id) {
        auto record = select_favor_item_by_id(*store->lock(), id);
        EXPECT_TRUE(record.has_value()) << id;
        return record.value_or(FavorRecord{});
    }
    // The folder "home" holding text favorites with the given ids.
    void root_with(const std::vector<std::string>& ids) {
        favorite(test::favorite("home", std::nullopt, true, 1000, ids));
        std::int64_t millis = 2000;
        for (const std::string& id : ids)
            favorite(test::favorite(id, "home", false, millis += 1000));
    }
    // The host hides the panel (a click outside it).
    void hide_panel();
    bool overlay_open();
    std::string clipboard_text() { return read_clipboard_unicode_text(desktop.clipboard(), false); }

    std::shared_ptr<ManualInputClock> panel_clock = std::make_shared<ManualInputClock>();
};

// The window's root: a page that draws the panel's dialog over it.
struct PanelTestRoot {
    uikit::Entity<PanelWindow> panel;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<PanelTestRoot>& cx) {
        uikit::Div page = uikit::div().id("page").relative().size_full();
        cx.app().update(panel, [&](PanelWindow& p, uikit::Context<PanelWindow>& pcx) {
            if (std::optional<uikit::AnyElement> dialog = render_panel_dialog(p, window, pcx))
                page.child(std::move(*dialog));
        });
        return page;
    }
};

// What the page's handlers were asked.
struct PanelPageCalls {
    std::vector<std::pair<std::string, std::optional<std::string>>> navigations;
    int reloads = 0;
};

class PanelCommandTest : public ::testing::Test, protected PanelCommandHost {
protected:
    void SetUp() override {
        set_process_resolved_ui_language(UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        panel_ = app_.make<PanelWindow>([&](uikit::Context<PanelWindow>& cx) {
            PanelWindow view(core_favorite_panel_host(core));
            view.tokens = *tokens;
            view.window_tokens = *tokens;
            view.window_states = std::make_shared<WindowStateStore>();
            view.window_handle = static_cast<std::int64_t>(kPanelWindowHandle);
            view.presentation.presenting = true;
            view.presentation.presentation_generation = 7;
            view.page.favorite_id = "home";
            view.page.page = Json{{"currentFavorId", "home"}};
            view.name_input =
                cx.app().make<widgets::SearchInput>([](uikit::Context<widgets::SearchInput>& in) {
                    return widgets::new_search_input(in.app());
                });
            view.text_input = cx.app().make<widgets::MultilineInput>(
                [](uikit::Context<widgets::MultilineInput>& in) {
                    return widgets::new_multiline_input(in.app());
                });
            view.command.handlers.navigate_folder =
                [calls = calls_](PanelWindow&, std::string favorite_id,
                                 std::optional<std::string> folder_id, uikit::Window&,
                                 uikit::Context<PanelWindow>&) {
                    calls->navigations.emplace_back(std::move(favorite_id), std::move(folder_id));
                };
            view.command.handlers.reload_page = [calls = calls_](PanelWindow&, uikit::Window&,
                                                                 uikit::Context<PanelWindow>&) {
                ++calls->reloads;
            };
            return view;
        });
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{420, 520};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<PanelTestRoot>(options, [&](uikit::Window&, uikit::App& a) {
            return a.make<PanelTestRoot>(
                [&](uikit::Context<PanelTestRoot>&) { return PanelTestRoot{*panel_}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }
    void TearDown() override { set_process_resolved_ui_language(UiLanguageCode::English); }

    // Runs fn(PanelWindow&, Window&, Context<PanelWindow>&) inside an update of the panel.
    template <class F>
    void with_panel(F&& fn) {
        auto done = window_.any().update(app_, [&](uikit::Window& w, uikit::App& a) {
            a.update(*panel_,
                     [&](PanelWindow& p, uikit::Context<PanelWindow>& cx) { fn(p, w, cx); });
        });
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    const PanelWindow& view() { return app_.read(*panel_); }
    // Waits until no command runs any more and the queued UI work has run.
    void settle() {
        ASSERT_TRUE(app_.foreground().run_until([&] { return !view().command.in_flight; }));
        ASSERT_TRUE(app_.foreground().run_until_idle());
    }
    std::string name_text() { return app_.read(*view().name_input).text(); }
    void type_name(const std::string& text) {
        app_.update(*view().name_input,
                    [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& cx) {
                        widgets::set_input_text(input, text, cx);
                    });
    }
    void type_text(const std::string& text) {
        app_.update(*view().text_input, [&](widgets::MultilineInput& input,
                                            uikit::Context<widgets::MultilineInput>& cx) {
            widgets::set_multiline_text(input, text, cx);
        });
    }

    uikit::App app_;
    std::shared_ptr<PanelPageCalls> calls_ = std::make_shared<PanelPageCalls>();
    std::optional<uikit::Entity<PanelWindow>> panel_;
    uikit::WindowHandle<PanelTestRoot> window_;
};

}  // namespace qm::test
