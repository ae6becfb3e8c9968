// The history window's keyboard driven through uikit's synthetic input: the keymap table, list
// movement from the list and from the search field, Left / Right / Space, Tab to the favorites
// page, Enter and Escape in their meanings, and the search field's typing reaching the list.

#include <gtest/gtest.h>

#include "core/config/ui_language/unavailable.h"
#include "core/host/host_core.h"
#include "core/surface/surface_queue.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/main_frame.h"
#include "ui/history/routed_keystrokes.h"
#include "ui/history/surface_navigation.h"
#include "uikit/keymap.h"

namespace qm::history_test {
namespace {

using uikit::Context;
using uikit::Window;

class HistoryKeyboardTest : public HistoryWindowTest {
protected:
    std::string focus_id() { return list().list.selection.focus_id; }
    std::size_t focus_index() {
        const auto rows = list().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item.id == focus_id())
                return i;
        return rows.size();
    }
    bool search_focused() {
        return with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>&) {
            return search_has_focus(v, w);
        });
    }
    bool list_focused() {
        return with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>&) {
            return view_has_focus(v, w);
        });
    }
    // The name of the action `keys` triggers in the context path, or "" when none.
    std::string bound_action(std::string_view keys, std::vector<std::string_view> contexts) {
        std::vector<uikit::KeyContext> path;
        for (std::string_view c : contexts)
            path.push_back(uikit::KeyContext::parse(c).value());
        const auto stroke = uikit::parse_keystroke(keys).value();
        const auto match = app_.keymap().bindings_for_input(std::span(&stroke, 1), path);
        return match.bindings.empty() ? std::string()
                                      : std::string(match.bindings.front().action->name());
    }
};

TEST_F(HistoryKeyboardTest, KeymapBindsTheWindowsActionsInTheirContexts) {
    open_preview();
    const std::vector<std::string_view> list_path{"ClipPreview"};
    const std::vector<std::string_view> search_path{"ClipPreview", "ClipSearchInput"};
    struct Case {
        std::string_view keys;
        std::string_view on_list;
        std::string_view in_search;
    };
    for (const Case c : {
             Case{"ctrl-f", "clip_preview::FocusSearch", "clip_preview::FocusSearch"},
             Case{"down", "clip_preview::Next", "clip_preview::Next"},
             Case{"up", "clip_preview::Previous", "clip_preview::Previous"},
             Case{"shift-down", "clip_preview::RangeNext", ""},
             Case{"shift-up", "clip_preview::RangePrevious", ""},
             Case{"ctrl-p", "clip_preview::Pin", "clip_preview::Pin"},
             Case{"delete", "clip_preview::Delete", "clip_search_input::Delete"},
             Case{"ctrl-c", "clip_preview::Copy", "clip_search_input::Copy"},
             Case{"home", "clip_preview::First", "clip_search_input::Home"},
             Case{"shift-end", "clip_preview::RangeLast", "clip_search_input::SelectEnd"},
         }) {
        EXPECT_EQ(bound_action(c.keys, list_path), c.on_list) << c.keys;
        EXPECT_EQ(bound_action(c.keys, search_path), c.in_search) << c.keys;
    }
    // Close and Paste stay unbound; installing twice adds nothing.
    const std::size_t count = app_.keymap().bindings().size();
    install_history_window_keymap(app_);
    EXPECT_EQ(app_.keymap().bindings().size(), count);
    for (const auto& binding : app_.keymap().bindings()) {
        EXPECT_NE(binding.action->name(), "clip_preview::Close");
        EXPECT_NE(binding.action->name(), "clip_preview::Paste");
    }
}

TEST_F(HistoryKeyboardTest, ListMovesAndExtendsFromTheList) {
    open_preview();
    ASSERT_TRUE(list_focused());
    ASSERT_EQ(focus_id(), "fixture-short");  // the fixture's selected row
    struct Step {
        std::string_view keys;
        std::size_t focus;
        std::size_t selected;
    };
    const std::size_t last = list().rows().size() - 1;
    for (const Step s :
         {Step{"down", 2, 1}, Step{"up", 1, 1}, Step{"home", 0, 1}, Step{"end", last, 1},
          Step{"shift-up", last - 1, 2}, Step{"shift-home", 0, last + 1}, Step{"down", 1, 1}}) {
        press(s.keys);
        EXPECT_EQ(focus_index(), s.focus) << s.keys;
        EXPECT_EQ(list().list.selection.selected_ids.size(), s.selected) << s.keys;
    }
}

TEST_F(HistoryKeyboardTest, FromTheSearchFieldDownMovesButShiftDownDoesNot) {
    open_preview();
    press("ctrl-f");
    settle([&] { return search_focused(); });
    ASSERT_TRUE(search_focused());
    const std::size_t start = focus_index();
    press("shift-down");
    EXPECT_EQ(focus_index(), start);
    EXPECT_EQ(list().list.selection.selected_ids.size(), 1u);
    press("down");
    EXPECT_EQ(focus_index(), start + 1);
    EXPECT_TRUE(list_focused());  // the list's step takes the focus to the list
}

TEST_F(HistoryKeyboardTest, TypingInTheSearchFieldNarrowsTheList) {
    open_live();
    press("ctrl-f");
    settle([&] { return search_focused(); });
    type_text("Meeting notes 4");
    EXPECT_EQ(view().query_text, "Meeting notes 4");
    settle([&] { return list().search_text == "Meeting notes 4" && !list().list.loading; });
    ASSERT_FALSE(list().rows().empty());
    for (const HistoryRow& row : list().rows())
        EXPECT_NE(row.preview_text.find("Meeting notes 4"), std::string::npos);
    // Left and space are typed there, not list steps.
    const std::string category = list().active_category_id;
    press("left");
    press("space");
    EXPECT_EQ(list().active_category_id, category);
    EXPECT_EQ(view().query_text, "Meeting notes  4");  // the caret moved, then a space typed
    settle([&] { return !list().list.loading; });
}

TEST_F(HistoryKeyboardTest, LeftAndRightSwitchCategoriesOnTheListWrappingAround) {
    open_preview();
    const auto& tabs = list().config.category_tabs;
    ASSERT_GE(tabs.size(), 3u);
    ASSERT_EQ(list().active_category_id, tabs.front().id);
    press("left");
    EXPECT_EQ(list().active_category_id, tabs.back().id);
    press("shift-right");
    EXPECT_EQ(list().active_category_id, tabs.front().id);
    press("right");
    EXPECT_EQ(list().active_category_id, tabs[1].id);
    wait_until_loaded();
}

TEST_F(HistoryKeyboardTest, EscapeOnTheListClosesTheDesignPreview) {
    open_preview();
    press("escape");
    EXPECT_FALSE(window_open());
}

TEST_F(HistoryKeyboardTest, EscapeOnTheListHidesTheLiveWindowThroughTheHost) {
    open_live();
    live_->with_state([](HostState& s) { s.input_routing.history_window_visible = true; });
    press("escape", /*held=*/true);  // a held Escape does nothing
    EXPECT_TRUE(
        live_->with_state([](HostState& s) { return s.input_routing.history_window_visible; }));
    press("escape");
    EXPECT_TRUE(window_open());
    const auto state = live_->host.state->lock();
    EXPECT_FALSE(state->input_routing.history_window_visible);
    bool hide_queued = false;
    for (const SurfaceQueueEntry& entry : state->surface_bookkeeping.surface_queue)
        hide_queued |=
            entry.request.kind == static_cast<std::uint8_t>(SurfaceRequestKind::HideClipboard);
    EXPECT_TRUE(hide_queued);
}

TEST_F(HistoryKeyboardTest, EscapeClosesThePopoverOrTheModalBeforeTheWindow) {
    open_preview();
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        with_history_list(v, w, cx.app(), [](HistoryListView& l, Window&, auto& lcx) {
            l.category_menu_open = true;
            lcx.notify();
        });
    });
    draw();
    ASSERT_TRUE(element("category-more-menu"));
    press("escape");
    EXPECT_FALSE(element("category-more-menu"));
    EXPECT_TRUE(window_open());

    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        v.modal_pending = true;
        cx.notify();
    });
    draw();
    EXPECT_TRUE(element("clipboard-preview"));
    press("escape", /*held=*/true);
    EXPECT_TRUE(view().modal_pending);
    press("down");  // keys other than Escape pass the modal by
    EXPECT_TRUE(view().modal_pending);
    press("escape");
    EXPECT_FALSE(view().modal_pending);
    EXPECT_TRUE(window_open());
    press("escape");
    EXPECT_FALSE(window_open());
}

TEST_F(HistoryKeyboardTest, ThePopoverOfFurtherCategoriesWalksItsHiddenTabsAndEnterChoosesOne) {
    // Too narrow for every tab: the last ones wait in the popover, above its two commands.
    open_preview(false, {300, 640});
    focus_list();
    const std::string focused = focus_id();
    press_at(centre("category-more"));
    ASSERT_TRUE(element("category-more-menu"));
    const std::size_t tab_count = list().config.category_tabs.size();
    const std::string last_tab = "more-tab-" + std::to_string(tab_count - 1);
    ASSERT_TRUE(element(last_tab));
    EXPECT_EQ(list().category_menu_selected, std::nullopt);

    // Enter with nothing selected chooses nothing; letters type nothing into the search.
    press("enter");
    type_text("q");
    EXPECT_TRUE(element("category-more-menu"));
    EXPECT_EQ(view().query_text, "");
    // Up from nothing takes the last entry and wraps round from the first; Up twice from the
    // end passes "Add process filter…" and reaches the last hidden tab.
    press("up");
    EXPECT_EQ(list().category_menu_selected, "more-customize-tabs");
    std::string first_tab;
    for (std::size_t i = 0; i < tab_count && first_tab.empty(); ++i)
        if (element("more-tab-" + std::to_string(i)))
            first_tab = "more-tab-" + std::to_string(i);
    press("down");
    EXPECT_EQ(list().category_menu_selected, first_tab);
    press("end");
    press("up");
    EXPECT_EQ(list().category_menu_selected, "more-add-process");
    press("up");
    EXPECT_EQ(list().category_menu_selected, last_tab);
    EXPECT_EQ(focus_id(), focused);  // the list behind did not move
    press("enter", /*held=*/true);   // a held Enter chooses nothing
    EXPECT_TRUE(element("category-more-menu"));
    press("enter");
    EXPECT_FALSE(element("category-more-menu"));
    EXPECT_EQ(list().active_category_id, list().config.category_tabs.back().id);
    wait_until_loaded();

    // Opened again, the popover starts with nothing selected.
    press_at(centre("category-more"));
    ASSERT_TRUE(element("category-more-menu"));
    EXPECT_EQ(list().category_menu_selected, std::nullopt);
    press("escape");
    EXPECT_FALSE(element("category-more-menu"));
    EXPECT_TRUE(window_open());
}

TEST_F(HistoryKeyboardTest, TabWithoutAFavoritesViewSaysSoAndStaysOnTheList) {
    open_live();
    press("tab");
    EXPECT_FALSE(view().favorites_mode);
    EXPECT_EQ(view().error_message, "The favorites view is not available in the design preview.");
    EXPECT_TRUE(element("window-error"));
}

TEST_F(HistoryKeyboardTest, TabShowsTheFavoritesPageAndTheSwitchBringsTheListBack) {
    // A favorites view that shows an empty page and records what it was asked.
    auto favorites = std::make_shared<AcceptingFavorites>("favorites-view");
    ClipboardPreviewOptions options = live_options();
    options.favorites = favorites;
    open_window(std::move(options));
    press("ctrl-tab");  // Ctrl+Tab is no surface switch
    EXPECT_FALSE(view().favorites_mode);
    press("tab");
    EXPECT_TRUE(view().favorites_mode);
    EXPECT_EQ(favorites->favorites_routes, std::vector<std::string>{"/favorites"});
    EXPECT_TRUE(element("favorites-view"));
    EXPECT_FALSE(element("footer"));
    EXPECT_EQ(history_window_key_context(view()), "ClipFavorites");
    EXPECT_EQ(live_->with_state([](HostState& s) { return s.clipboard_route; }), "/favorites");
    EXPECT_FALSE(
        live_->with_state([](HostState& s) { return s.input_routing.clipboard_spa_overlay_open; }));

    // The page switch of the title bar goes back to the list.
    const auto button = element("page-clipboard");
    ASSERT_TRUE(button);
    press_at({button->bounds.left() + 4, button->bounds.top() + 4});
    EXPECT_FALSE(view().favorites_mode);
    EXPECT_EQ(favorites->leaves, 1);
    EXPECT_TRUE(element("footer"));
    EXPECT_EQ(live_->with_state([](HostState& s) { return s.clipboard_route; }), "/clipboard");
    EXPECT_TRUE(list_focused());
}

// A keystroke the hooks routed after a press over the window waits until the window handled
// that press: a Left and an x typed right after a click into the search field reach the field
// (the x is typed there) and do not switch the list's category. One whose press never reached
// the window goes after a short grace, the keystrokes behind it in their order.
TEST_F(HistoryKeyboardTest, ARoutedKeystrokeWaitsForThePressesBeforeIt) {
    open_live();
    focus_list();
    const auto route = [&](std::uint64_t presses_before, std::string_view key) {
        uikit::Keystroke keystroke;
        keystroke.key = std::string(key);
        if (key.size() == 1)
            keystroke.key_char = std::string(key);
        with_window([&](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
            v.routed_keystrokes->submit(presses_before, uikit::KeyDownEvent{keystroke, false},
                                        cx.app());
        });
    };
    const std::string category = list().active_category_id;
    route(1, "left");
    route(1, "x");
    // A few turns of the loop: keystrokes applied at once would have reached the list by now.
    int turns = 0;
    settle([&] {
        app_.defer([&](uikit::App&) { ++turns; });
        return turns >= 3;
    });
    EXPECT_EQ(list().active_category_id, category);
    EXPECT_EQ(view().query_text, "");

    press_at(centre("search-input"));
    ASSERT_TRUE(settle([&] { return view().query_text == "x"; })) << view().query_text;
    EXPECT_TRUE(search_focused());
    EXPECT_EQ(list().active_category_id, category) << "the Left reached the list";

    // The hooks saw two presses the window never got.
    route(3, "a");
    route(3, "b");
    ASSERT_TRUE(settle([&] { return view().query_text == "xab"; })) << view().query_text;
    EXPECT_EQ(list().active_category_id, category);
}

// A press only one side saw delays at most one keystroke: the hooks' count and the window's are
// matched again at each keystroke that goes, whether the window saw a press more (the next
// keystroke still waits for its own press) or the hooks did (it goes after the grace, and the
// one after it waits for its press again).
TEST(RoutedKeystrokeQueue, ACountOnlyOneSideSawIsMatchedAtTheNextKeystroke) {
    using Clock = RoutedKeystrokeQueue::Clock;
    const Clock::time_point t0 = Clock::now();
    const auto key = [](std::string name) {
        uikit::Keystroke keystroke;
        keystroke.key = std::move(name);
        return uikit::KeyDownEvent{keystroke, false};
    };
    const auto names = [](const std::vector<uikit::KeyDownEvent>& keys) {
        std::vector<std::string> out;
        for (const uikit::KeyDownEvent& k : keys)
            out.push_back(k.keystroke.key);
        return out;
    };
    using Names = std::vector<std::string>;

    RoutedKeystrokeQueue window_saw_more;
    window_saw_more.note_press();
    window_saw_more.note_press();
    window_saw_more.push(1, key("a"), t0);
    EXPECT_EQ(names(window_saw_more.take_ready(t0)), Names{"a"});
    window_saw_more.push(2, key("b"), t0);
    EXPECT_EQ(names(window_saw_more.take_ready(t0)), Names{}) << "its press is still to come";
    window_saw_more.note_press();
    EXPECT_EQ(names(window_saw_more.take_ready(t0)), Names{"b"});

    RoutedKeystrokeQueue hooks_saw_more;
    hooks_saw_more.push(2, key("a"), t0);
    hooks_saw_more.push(2, key("b"), t0);
    EXPECT_EQ(names(hooks_saw_more.take_ready(t0 + kRoutedKeystrokeGrace / 2)), Names{});
    EXPECT_EQ(hooks_saw_more.next_deadline(), t0 + kRoutedKeystrokeGrace);
    EXPECT_EQ(names(hooks_saw_more.take_ready(t0 + kRoutedKeystrokeGrace)), (Names{"a", "b"}));
    EXPECT_EQ(hooks_saw_more.next_deadline(), std::nullopt);
    const Clock::time_point t1 = t0 + 2 * kRoutedKeystrokeGrace;
    hooks_saw_more.push(3, key("c"), t1);
    EXPECT_EQ(names(hooks_saw_more.take_ready(t1)), Names{}) << "its press is still to come";
    hooks_saw_more.note_press();
    EXPECT_EQ(names(hooks_saw_more.take_ready(t1)), Names{"c"});
}

TEST(FavoritesRoute, PathMustStartWithFavorites) {
    EXPECT_TRUE(is_favorites_route("/favorites"));
    EXPECT_TRUE(is_favorites_route("/favorites?folderId=7"));
    EXPECT_TRUE(is_favorites_route("/favoritesxyz"));
    EXPECT_FALSE(is_favorites_route("/favorite"));
    EXPECT_FALSE(is_favorites_route("/favorite?s=1"));
    EXPECT_FALSE(is_favorites_route("/clipboard"));
    EXPECT_FALSE(is_favorites_route(""));
}

TEST_F(HistoryKeyboardTest, TabInTheDesignPreviewIsTakenAndChangesNothing) {
    open_preview();
    EXPECT_TRUE(press("tab"));
    EXPECT_FALSE(view().favorites_mode);
    EXPECT_FALSE(view().error_message);
}

}  // namespace
}  // namespace qm::history_test
