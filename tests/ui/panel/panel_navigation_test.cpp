// The panel's selection and key navigation over a hand-made page in an offscreen window: the
// three selection modes, the tile press with its modifiers, every navigation key (routed and
// native spellings, the ignored ones), Enter running the cursor item with its route request, and
// the states in which keys change nothing.
#include "ui/panel/panel_navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/panel_presentation.h"
#include "uikit/div.h"

namespace qm::panel_navigation_test {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using Selected = std::set<std::string>;

// Written both to the host's state and to the panel in SetUp, so that the two agree on which
// window is the panel's.
constexpr std::int64_t kPanelHandle = 0x4a02;

// An empty root view, because a window needs one. The panel is a separate entity that the tests
// update directly.
struct EmptyRoot {
    uikit::AnyElement render(Window&, Context<EmptyRoot>&) { return uikit::div().size_full(); }
};

// A shown, ready panel whose page holds the items i0 ... i4.
class PanelNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{420, 520};
        options.show = false;
        options.focus = false;
        // Opening can fail, so the result carries either the window handle or an error, which the
        // assertion below prints before it ends the test.
        auto opened = app_.open_window<EmptyRoot>(options, [](Window&, App& app) {
            return app.make<EmptyRoot>([](Context<EmptyRoot>&) { return EmptyRoot{}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        panel_.emplace(app_.make<PanelWindow>(
            [&](Context<PanelWindow>&) { return PanelWindow(core_favorite_panel_host(host_)); }));
        std::uint64_t generation = 0;
        {
            // The scope ends the state lock before the panel is updated below, since the panel
            // works on the same host.
            auto state = host_.state->lock();
            host_.panel->lock()->window_visible = true;
            // The increment comes first, so the new value is stored in the host and copied to the
            // panel further down. If the two differ, the panel takes itself for an older
            // presentation and ignores keys.
            generation = ++host_.panel->lock()->presentation_generation;
            state->panel_window = kPanelHandle;
        }
        Json items = Json::array();
        for (int i = 0; i < 5; ++i)
            items.push_back(Json{{"id", "i" + std::to_string(i)}, {"title", "item"}});
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            p.window_handle = kPanelHandle;
            p.presentation.presenting = true;
            p.presentation.ready = true;
            p.presentation.presentation_generation = generation;
            p.page.page = Json{{"items", items}};
            // Derives the visible rows from the page just set. Without it the panel has no rows
            // and neither keys nor presses would do anything.
            rebuild_visible_items(p, w, cx);
        });
        // Stands in for running the item: it notes where the cursor was and whether a route
        // request came along.
        handlers_.activate_cursor_item =
            [this](PanelWindow& p, const std::optional<SurfaceRequestEnvelope>& request, Window&,
                   Context<PanelWindow>&) {
                activated_.push_back(p.selection.cursor);
                routed_.push_back(request.has_value());
            };
    }

    // Nests the panel's update in the window's, so that the function gets both at once. The result
    // is checked because a failed window update would skip the function and leave the test looking
    // at old state.
    template <class F>
    void with_panel(F&& fn) {
        auto done = window_.any().update(app_, [&](Window& window, App& app) {
            panel_->update(app,
                           [&](PanelWindow& p, Context<PanelWindow>& cx) { fn(p, window, cx); });
        });
        EXPECT_TRUE(done.has_value());
    }
    const PanelWindow& panel() { return panel_->read(app_); }

    // Sets all three parts of the selection directly, past the code under test, so each case
    // starts from an exact state.
    void set_selection(Selected selected, std::optional<std::size_t> cursor,
                       std::optional<std::size_t> anchor) {
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
            p.selection = {std::move(selected), cursor, anchor};
        });
    }
    void select(std::size_t index, bool toggle, bool range) {
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>& cx) {
            select_panel_item(p, index, toggle, range, cx);
        });
    }
    // Without a request the key counts as typed into the window; with one it counts as routed. The
    // overlays default to none being open.
    void key(std::string_view name, std::optional<SurfaceRequestEnvelope> request = std::nullopt,
             PanelOverlayState overlays = {}) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            handle_panel_navigation_key(p, name, request, overlays, handlers_, w, cx);
        });
    }
    void press(std::size_t index, uikit::Modifiers modifiers, PanelOverlayState overlays = {}) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            press_panel_item(p, index, modifiers, overlays, w, cx);
        });
    }

    // The order of the members matters: host_ refers into fixture_, and the panel is built on both
    // the app and the host. Destruction runs in reverse, so the panel goes before the app and the
    // app before the host.
    test::FavoritesHost fixture_{test::StoreEdition::Native};
    HostCore& host_ = fixture_.host;
    App app_;
    uikit::WindowHandle<EmptyRoot> window_;
    std::optional<uikit::Entity<PanelWindow>> panel_;
    PanelNavigationHandlers handlers_;
    // Filled together with routed_, one element per activation, so equal indexes belong to the
    // same key.
    std::vector<std::optional<std::size_t>> activated_;
    std::vector<bool> routed_;
};

TEST_F(PanelNavigation, SelectsPlainTogglingOrAsARange) {
    // A range replaces the selection and keeps the anchor: from anchor 2 to index 4 it gives i2,
    // i3, i4 and drops i0. A toggle moves the anchor to its item even when it removes it. A range
    // without an anchor selects its own item and still sets none.
    const struct {
        const char* what;
        Selected before;
        std::optional<std::size_t> anchor;
        std::size_t index;
        bool toggle, range;
        Selected after;
        std::optional<std::size_t> new_anchor;
    } cases[] = {
        {"plain", {"i0", "i1"}, 0, 3, false, false, {"i3"}, 3},
        {"range from the anchor", {"i0"}, 2, 4, false, true, {"i2", "i3", "i4"}, 2},
        {"range downwards", {"i4"}, 3, 1, false, true, {"i1", "i2", "i3"}, 3},
        {"range wins over toggle", {"i0"}, 1, 2, true, true, {"i1", "i2"}, 1},
        {"range without anchor", {"i0"}, std::nullopt, 2, false, true, {"i2"}, std::nullopt},
        {"toggle adds", {"i0"}, 0, 2, true, false, {"i0", "i2"}, 2},
        {"toggle removes", {"i0", "i2"}, 0, 2, true, false, {"i0"}, 2},
    };
    for (const auto& c : cases) {
        // The cursor starts at 0 and no case uses index 0, so the cursor check below proves a
        // move.
        set_selection(c.before, 0, c.anchor);
        select(c.index, c.toggle, c.range);
        EXPECT_EQ(panel().selection.selected, c.after) << c.what;
        EXPECT_EQ(panel().selection.cursor, c.index) << c.what;
        EXPECT_EQ(panel().selection.anchor, c.new_anchor) << c.what;
    }
    // Past the visible items: nothing changes.
    set_selection({"i1"}, 1, 1);
    // The rows are 0 to 4, so 5 is the first index outside them.
    select(5, false, false);
    EXPECT_EQ(panel().selection.selected, Selected{"i1"});
    EXPECT_EQ(panel().selection.cursor, 1u);
}

TEST_F(PanelNavigation, ItemsWithoutATextIdSelectAsTheEmptyId) {
    // Two of the three ids are no text: a number and null.
    with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        p.page.page = Json{
            {"items", Json::array({Json{{"id", 1}}, Json{{"id", nullptr}}, Json{{"id", "x"}}})}};
        rebuild_visible_items(p, w, cx);
    });
    select(0, false, false);
    // The first call put the anchor at 0, so the range covers all three rows. Both odd ids become
    // the empty one and meet in the set, which leaves two elements for three rows.
    select(2, false, true);
    EXPECT_EQ(panel().selection.selected, (Selected{"", "x"}));
}

TEST_F(PanelNavigation, APressPicksTheModeFromTheModifiers) {
    using M = uikit::Modifiers;
    // Shift takes precedence over control, so both together give a range: anchor 1 and index 3
    // select i1 to i3. A plain press on an item that is already selected moves the cursor to 2 but
    // keeps the selection and the anchor, unlike a plain select_panel_item().
    const struct {
        const char* what;
        Selected before;
        std::size_t anchor;
        std::size_t index;
        M modifiers;
        Selected after;
        std::size_t new_anchor;
    } cases[] = {
        {"control toggles off", {"i1", "i2"}, 1, 2, M{.control = true}, {"i1"}, 2},
        {"super toggles on", {"i1"}, 1, 3, M{.platform = true}, {"i1", "i3"}, 3},
        {"control with shift: a range",
         {"i0"},
         1,
         3,
         M{.control = true, .shift = true},
         {"i1", "i2", "i3"},
         1},
        {"shift: a range", {"i0"}, 4, 2, M{.shift = true}, {"i2", "i3", "i4"}, 4},
        {"nothing selected", {}, 0, 3, M{}, {"i3"}, 3},
        {"an unselected item alone", {"i0", "i1"}, 0, 4, M{}, {"i4"}, 4},
        {"a selected item: only the cursor", {"i0", "i2"}, 0, 2, M{}, {"i0", "i2"}, 0},
    };
    for (const auto& c : cases) {
        set_selection(c.before, 0, c.anchor);
        press(c.index, c.modifiers);
        EXPECT_EQ(panel().selection.selected, c.after) << c.what;
        EXPECT_EQ(panel().selection.cursor, c.index) << c.what;
        EXPECT_EQ(panel().selection.anchor, c.new_anchor) << c.what;
    }
    // A running command or an open dialog ignores the press.
    set_selection({"i0"}, 0, 0);
    // The dialog is reported through the overlay argument and lasts for this call alone, while the
    // running command below is state of the panel and stays until the end of the test.
    press(3, M{}, {.dialog_open = true});
    with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) { p.command.in_flight = true; });
    press(4, M{});
    EXPECT_EQ(panel().selection.selected, Selected{"i0"});
    EXPECT_EQ(panel().selection.cursor, 0u);
}

TEST_F(PanelNavigation, EveryNavigationKeyMovesTheCursorLinearly) {
    // Up and left step back, down and right step forward, and the ends hold: up at 0 stays at 0.
    // Without a cursor, up starts at the last row, 4, and down at the first. The names are matched
    // with their case, so "Up", "HOME" and "ENTER" do nothing.
    const struct {
        const char* key;
        std::optional<std::size_t> cursor;
        std::optional<std::size_t> result;  // none: nothing changes
    } cases[] = {
        {"ArrowUp", std::nullopt, 4},
        {"up", std::nullopt, 4},
        {"ArrowDown", std::nullopt, 0},
        {"down", std::nullopt, 0},
        {"ArrowLeft", 2, 1},
        {"left", 2, 1},
        {"ArrowUp", 0, 0},
        {"up", 0, 0},
        {"ArrowRight", 2, 3},
        {"right", 2, 3},
        {"ArrowDown", 4, 4},
        {"down", 4, 4},
        {"Home", 3, 0},
        {"home", 3, 0},
        {"End", 1, 4},
        {"end", std::nullopt, 4},
        {"PageUp", 2, std::nullopt},
        {"PageDown", 2, std::nullopt},
        {" ", 2, std::nullopt},
        {"Up", 2, std::nullopt},
        {"HOME", 2, std::nullopt},
        {"ENTER", 2, std::nullopt},
        {"Escape", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        // Two items are selected beforehand, so that a move is seen to reduce the selection to one
        // item, even at an end where the cursor stays in place.
        set_selection({"i0", "i1"}, c.cursor, 1);
        key(c.key);
        if (c.result) {
            // A move sets selection, cursor and anchor to the same row, so a later range starts
            // from there.
            EXPECT_EQ(panel().selection.selected, Selected{"i" + std::to_string(*c.result)})
                << c.key;
            EXPECT_EQ(panel().selection.cursor, *c.result) << c.key;
            EXPECT_EQ(panel().selection.anchor, *c.result) << c.key;
        } else {
            EXPECT_EQ(panel().selection.selected, (Selected{"i0", "i1"})) << c.key;
            EXPECT_EQ(panel().selection.cursor, c.cursor) << c.key;
        }
    }
    // Covers the whole table: neither a move nor the misspelled "ENTER" ran an item.
    EXPECT_TRUE(activated_.empty());
    // Holding a key keeps moving.
    set_selection({}, std::nullopt, std::nullopt);
    // From no cursor the three presses reach 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        key("down");
    EXPECT_EQ(panel().selection.cursor, 2u);
}

TEST_F(PanelNavigation, EnterRunsTheCursorItemWithTheRouteRequest) {
    // The cursor is on i3 and two more items are selected, which shows that the handler is called
    // once per key and not once per selected item.
    set_selection({"i0", "i1", "i3"}, 3, 0);
    key("enter");
    // Only the presence of the request is recorded, so its contents do not matter to the checks.
    SurfaceRequestEnvelope routed;
    routed.request.kind = 34;
    key("Enter", routed);
    EXPECT_EQ(activated_, (std::vector<std::optional<std::size_t>>{3, 3}));
    EXPECT_EQ(routed_, (std::vector<bool>{false, true}));
    // Enter changes no selection itself.
    EXPECT_EQ(panel().selection.selected, (Selected{"i0", "i1", "i3"}));
}

TEST_F(PanelNavigation, KeysChangeNothingWhileThePanelIsBusyOrElsewhere) {
    // Some obstacles are passed in as overlays and the others are set in the panel; each case uses
    // one of the two and leaves the other neutral.
    const struct {
        const char* what;
        std::function<void(PanelWindow&)> state;
        PanelOverlayState overlays;
    } cases[] = {
        {"a dialog", [](PanelWindow&) {}, {.dialog_open = true}},
        {"the settings page", [](PanelWindow&) {}, {.settings_shown = true}},
        {"a menu holds the input route",
         [](PanelWindow& p) {
             // A target is enough to count as an open menu. Its keys belong to the menu, so the
             // list behind it must not move.
             p.menu.target = PanelMenuTarget{7, {"i1"}};
         },
         {}},
        {"the page loads", [](PanelWindow& p) { p.page.page_loading = true; }, {}},
        {"another presentation",
         [](PanelWindow& p) { ++p.presentation.presentation_generation; },
         {}},
        {"no visible items", [](PanelWindow& p) { p.page.visible_items.clear(); }, {}},
    };
    for (const auto& c : cases) {
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
            // The selection is set anew for each case, and before the case's own change, so that
            // the change has the last word.
            p.selection = {{"i1"}, 1, 1};
            c.state(p);
        });
        // Tries both kinds of key: one that would move the cursor from 1 to 2, and one that would
        // run the item.
        key("down", std::nullopt, c.overlays);
        key("Enter", std::nullopt, c.overlays);
        EXPECT_EQ(panel().selection.cursor, 1u) << c.what;
        EXPECT_EQ(panel().selection.selected, Selected{"i1"}) << c.what;
        // The list is never cleared between cases, so an activation in one of them would also fail
        // the later ones; the first name reported is the cause.
        EXPECT_TRUE(activated_.empty()) << c.what;
        // Put the panel back as it was for the next case.
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            p.menu.target.reset();
            p.page.page_loading = false;
            // Takes the value from the host again, which undoes the case that advanced the panel's
            // own copy.
            p.presentation.presentation_generation =
                host_.panel->lock()->presentation_generation;
            // Brings back the rows that the last case cleared, from the page, which stayed as it
            // was.
            rebuild_visible_items(p, w, cx);
        });
    }
}

}  // namespace
}  // namespace qm::panel_navigation_test
