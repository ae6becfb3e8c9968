// The history window speaks one language at a time: every text it lays out in each of its
// states (the list, a search without results, an empty history, a failed load, the filter panel,
// the popover of further categories, the list settings card, the add-text and clear dialogs, the
// clear's undo banner, the row and list-area menus, the window's notices) is in the UI language,
// in English and in Chinese, and after a live switch the open window redraws in the new one.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/history/pending_history_clear.h"
#include "core/host/host_core.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_queue.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/filter_panel.h"
#include "ui/history/history_actions.h"
#include "ui/history/history_menus.h"
#include "ui/history/list_settings_dialog.h"
#include "ui/history/menu_dispatch.h"

namespace qm::history_test {
namespace {

using uikit::Context;
using uikit::Window;

// What the generated rows and this test put in: the user's texts, shown as they are.
const std::vector<std::string> kContent = {"Meeting notes",
                                           "call Alex about the draft",
                                           "https://example.org",
                                           "/nonexistent/pictures",
                                           "shot-",
                                           "Chat message",
                                           "Look at this",
                                           "Open the report",
                                           "report.pdf",
                                           "Open",
                                           "Mail",
                                           "team",
                                           "2 steps",
                                           "notes.exe",
                                           "files.exe",
                                           "chat.exe",
                                           "New clip",
                                           "zzqx",
                                           "zz",
                                           "320×180",
                                           "clip-",
                                           "notes",
                                           "files",
                                           "chat",
                                           "Look",
                                           "disk unplugged"};

// A picture's file name for a state: its words joined by dashes.
std::string picture_name(std::string_view where) {
    std::string name = "one-language-";
    for (const char c : where)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '-';
    return name + ".png";
}

class OneLanguageHistory : public HistoryWindowTest,
                           public ::testing::WithParamInterface<UiLanguageCode> {
protected:
    // Draws the window (and the menu popup when one is shown) and checks what was laid out.
    void expect_drawn(test::DrawnTexts& drawn, std::string_view where) {
        draw();
        draw_menu_popup();
        drawn.expect_one_language(std::string("history window: ") + std::string(where), kContent);
        // The English pictures, to look at for cut or overlapping texts (144 dpi under
        // QT_SCALE_FACTOR=1.5).
        if (!process_ui_is_chinese())
            save_picture(picture_name(where));
    }
    void draw_menu_popup() {
        const std::shared_ptr<ListMenuPopup> popup = view().menu_popup;
        if (!popup)
            return;
        if (const auto window = popup->window())
            (void)window->update(app_, [](Window& w, uikit::App& app) { w.draw(app); });
    }
    void in_list(
        const std::function<void(HistoryListView&, Window&, Context<HistoryListView>&)>& change) {
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            v.list->update(cx.app(), [&](HistoryListView& l, Context<HistoryListView>& lcx) {
                change(l, w, lcx);
                lcx.notify();
            });
        });
        draw();
    }
    // Types `text` into the search field (after Ctrl+F), or empties it with Escape.
    void search_for(std::string_view text) {
        press("ctrl-f");
        if (text.empty())
            press("ctrl-a"), press("backspace");
        else
            type_text(text);
        settle([&] { return list().search_text == text && !list().list.loading; });
        draw();
    }
    void right_click(uikit::Point at) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Right, at, {}, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Right, at, {}, 1});
        settle([&] { return view().context_menu_popup_open; });
    }
    void close_menus() {
        press("escape");
        settle([&] { return !view().context_menu_popup_open; });
    }
    void dialog(HistoryDialogMode mode) {
        with_window([&](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            request_history_dialog(v, mode, w, cx);
        });
        settle([&] { return view().history_dialog_open; });
    }

    // Forgets what the start-up laid out before settle_start_up_loads cleared its error line:
    // the test host has no store, so the window's first preset load fails with a message no
    // window of the program meets (its host always has one).
    void start_over(test::DrawnTexts& drawn) {
        (void)drawn.take();
        draw();
    }

    // The window shown, active and holding the keyboard, as the host shows it for the user.
    void make_window_current() {
        live_->desktop.display().set_monitors({platform::sim_monitor({0, 0, 1280, 800}, 1.0, 40)});
        live_->desktop.set_cursor_position(ScreenPoint{300, 200});
        live_->with_state([this](HostState& state) {
            state.history_window_active = true;
            state.history_window_focused = true;
            state.input_routing.fake_focus = true;
            state.input_routing.history_window_visible = true;
            push_surface_request(
                live_->host, state,
                SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::RefreshHostState),
                               .name = "The history window's showing"},
                false);
        });
        ASSERT_TRUE(
            settle([&] { return view().tick.shown_seen && !view().tick.focus_first_row_pending; }));
    }

    // Every state of the window in the process's language.
    void tour(test::DrawnTexts& drawn) {
        make_window_current();
        expect_drawn(drawn, "list of every kind of row");

        // A row's own menu and the list area's menu.
        const auto row = element("history-row-clip-40");
        ASSERT_TRUE(row);
        right_click(row->bounds.center());
        expect_drawn(drawn, "row menu");
        close_menus();
        in_list([](HistoryListView& l, Window&, Context<HistoryListView>&) {
            l.list.selection.selected_ids = {"clip-40", "clip-39", "clip-38"};
            l.list.selection.focus_id = "clip-40";
        });
        right_click(row->bounds.center());
        expect_drawn(drawn, "row menu of three rows");
        close_menus();
        with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
            open_list_context_menu(v, {}, build_list_area_menu_lines(process_ui_is_chinese()), w,
                                   cx);
        });
        settle([&] { return view().context_menu_popup_open; });
        expect_drawn(drawn, "list area menu");
        close_menus();

        // The filter panel, the popover of further categories, the list settings card.
        press_at(centre("search-filter"));
        expect_drawn(drawn, "filter panel");
        press_at(centre("search-filter"));
        press_at(centre("category-more"));
        expect_drawn(drawn, "popover of further categories");
        press_at(centre("category-more"));
        in_list([](HistoryListView& l, Window& w, Context<HistoryListView>& lcx) {
            toggle_list_settings(l, w, lcx);
        });
        expect_drawn(drawn, "list settings card");
        in_list([](HistoryListView& l, Window& w, Context<HistoryListView>& lcx) {
            toggle_list_settings(l, w, lcx);
        });

        // The dialogs.
        dialog(HistoryDialogMode::AddText);
        expect_drawn(drawn, "add-text dialog");
        press("escape");
        dialog(HistoryDialogMode::ClearHistory);
        expect_drawn(drawn, "clear dialog");
        press("escape");

        // A clear waiting for its undo.
        live_->with_state([](HostState& s) {
            PendingHistoryClear clear;
            clear.clear_id = "c-1";
            clear.non_top = true;
            clear.ids = {"clip-40", "clip-39"};
            clear.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
            clear.expires_at = Instant{now_utc().seconds + 3600, 0};
            s.pending_history_clear = std::move(clear);
        });
        with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
            v.history_actions->update(cx.app(),
                                      [](HistoryActions& a, Context<HistoryActions>& acx) {
                                          sync_deferred_clear_state(a, acx);
                                      });
        });
        draw();
        expect_drawn(drawn, "clear waiting for its undo");
        live_->with_state([](HostState& s) { s.pending_history_clear.reset(); });
        with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
            v.history_actions->update(cx.app(),
                                      [](HistoryActions& a, Context<HistoryActions>& acx) {
                                          sync_deferred_clear_state(a, acx);
                                      });
        });

        // The capture paused, a window notice and error.
        press_at(centre("pause"));
        expect_drawn(drawn, "capture paused");
        press_at(centre("pause"));
        press_at(centre("history-edit"));
        expect_drawn(drawn, "editor not available");
        with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>&) {
            v.error_message.reset();
        });

        // A search without a result, then a failed load, then an empty history.
        search_for("zzqx");
        expect_drawn(drawn, "search without results");
        search_for("");
        focus_list();
        live_->source->fail_next_load("disk unplugged");
        in_list([](HistoryListView& l, Window& w, Context<HistoryListView>& lcx) {
            l.reload_history_list(w, lcx);
        });
        wait_until_loaded();
        expect_drawn(drawn, "failed load");
    }
};

TEST_P(OneLanguageHistory, EveryStateOfTheWindowIsInTheUiLanguage) {
    test::ScopedProcessLanguage lang;
    (void)store_process_ui_language(GetParam(), nullptr);
    test::DrawnTexts drawn;
    open_live();
    settle_start_up_loads();
    start_over(drawn);
    tour(drawn);
}

TEST_P(OneLanguageHistory, AnEmptyHistorySaysSoInTheUiLanguage) {
    test::ScopedProcessLanguage lang;
    (void)store_process_ui_language(GetParam(), nullptr);
    test::DrawnTexts drawn;
    live_ = std::make_unique<LiveTestHost>(0);
    open_live();
    settle_start_up_loads();
    start_over(drawn);
    expect_drawn(drawn, "empty history");
}

TEST_P(OneLanguageHistory, AnOpenWindowFollowsALiveSwitch) {
    test::ScopedProcessLanguage lang;
    (void)store_process_ui_language(GetParam(), nullptr);
    test::DrawnTexts drawn;
    open_live();
    settle_start_up_loads();
    start_over(drawn);
    press_at(centre("search-filter"));
    expect_drawn(drawn, "filter panel before the switch");
    // As the settings change stores it: the setting and its resolution.
    (void)store_process_ui_language(
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English,
        nullptr);
    with_window([](ClipboardPreview&, Window& w, Context<ClipboardPreview>&) { w.refresh(); });
    expect_drawn(drawn, "filter panel after the switch");
    press("escape");
    expect_drawn(drawn, "list after the switch");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguageHistory,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& p) {
                             return p.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace qm::history_test
