// The drag and undo writes of the favorites page, in an offscreen window over a host with a real
// store: a drop accepted on a folder moves the note there through the core's drag transaction
// and selects it; the undo puts it back once and only once; a write is refused while the quit
// waits; a result that comes back after the page was left is not applied; a failed write shows
// its text; and the selection a result names.

#include "ui/favorites/favorites_drag_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/favorites/service/host_favorites.h"
#include "core/host/host_favorites_context.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_menus.h"
#include "uikit/div.h"

namespace qm::favorites_drag_workers_test {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

TEST(FavoritesDragResult, TheFirstArrayFoundDecidesTheSelection) {
    struct Case {
        const char* name;
        Json result;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"an empty selectedIds wins over createdIds",
         Json{{"selectedIds", Json::array()}, {"createdIds", {"a", "b"}}},
         {}},
        {"createdIds without selectedIds", Json{{"createdIds", {"a", "b"}}}, {"a", "b"}},
        {"itemIds last", Json{{"selectedIds", "x"}, {"itemIds", {"c"}}}, {"c"}},
        {"only the text elements", Json{{"selectedIds", {1, "a", nullptr, "b"}}}, {"a", "b"}},
        {"none of the three", Json{{"ok", true}}, {}},
        {"not an object", Json::array({"a"}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drag_result_selection(c.result), c.ids) << c.name;
}

// The page alone in a window, over a store with the folders "Inbox" (one note) and "Archive"
// and the top-level note "loose end".
class FavoritesDragWorkers : public ::testing::Test {
protected:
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
    void SetUp() override {
        language_.emplace(UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        auto services = std::make_shared<HostServices>(*host_.services);
        services->favorites = std::make_shared<const HostFavorites>(host_, services);
        host_.services = services;
        inbox_ = make_folder("Inbox");
        inbox_note_ = add_text(inbox_, "welcome note");
        archive_ = make_folder("Archive");
        loose_ = add_text(std::nullopt, "loose end");

        uikit::WindowOptions options;
        options.centered_size = uikit::Size{420, 640};
        options.show = false;
        options.focus = false;
        FavoritesViewOptions view_options;
        view_options.host = core_favorites_host(host_);
        view_options.tokens = *tokens;
        view_options.window_states = std::make_shared<WindowStateStore>();
        auto opened = app_.open_window<View>(options, [&](Window& window, App& app) {
            return make_favorites_view(std::move(view_options), window, app);
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        page_ = *window_.root_view(app_);
        with_view([](View& v, Window& w, Context<View>& cx) {
            open_favorites_request(v, "/favorites", w, cx);
        });
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        set_drop_writes_exit_pending(false);
        language_.reset();
    }

    std::string make_folder(const std::string& title) {
        auto made = create_favor_folder(favorites_context(host_), Json{{"title", title}});
        EXPECT_TRUE(made.has_value());
        return made ? made->at("id").get<std::string>() : std::string();
    }
    std::string add_text(std::optional<std::string> parent, const std::string& text) {
        Json params{{"text", text}, {"lineByLine", true}};
        params["parentId"] = parent ? Json(*parent) : Json(nullptr);
        auto added = add_favor_text_items(favorites_context(host_), params);
        EXPECT_TRUE(added.has_value());
        return added ? added->at("createdIds").at(0).get<std::string>() : std::string();
    }
    // The parent the store gives the favorite (empty at the top level).
    std::string parent_of(const std::string& id) {
        auto reply = get_favor_tree(favorites_context(host_));
        EXPECT_TRUE(reply.has_value());
        if (!reply)
            return "?";
        auto tree = read_favorite_tree(*reply);
        EXPECT_TRUE(tree.has_value());
        if (!tree)
            return "?";
        const auto found = tree->items.find(id);
        return found == tree->items.end() ? "?" : found->second.parent_id;
    }

    const View& view() { return page_->read(app_); }
    bool settle(const std::function<bool()>& also = [] { return true; }) {
        return app_.foreground().run_until([&] {
            (void)window_.any().update(app_, [](Window& w, App& app) { w.draw(app); });
            const View& v = view();
            return !v.in_flight && !v.busy && !v.reload_after_flight && also();
        });
    }

    // A drag of `ids` drawn from the tree on display.
    ContentDrag drag_of(std::vector<std::string> ids) {
        const std::string revision = view().tree.drag_revision;
        return start_drag_gesture(DragSource{DragSource::Kind::Favorite, revision, {}},
                                  std::move(ids), {}, 1, view().interaction_generation, "drag");
    }
    // Hovers `drag` over the folder row `folder` (into it) and drops it there.
    void drop_into(const ContentDrag& drag, const std::string& folder) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            update_favorites_drop_target(
                v, drag, {folder}, FavoriteDropTarget{folder, std::nullopt, DropPlacement::Into},
                false, false, w, cx);
            accept_favorites_drop(v, drag, {folder}, false, w, cx);
        });
    }

    void draw() {
        (void)window_.any().update(app_, [](Window& w, App& app) { w.draw(app); });
    }
    void send(const uikit::InputEvent& event) {
        (void)window_.any().update(app_,
                                   [&](Window& w, App& app) { w.dispatch_input(event, app); });
        draw();
    }
    // The bounds of the list row showing `id`.
    std::optional<uikit::Bounds> row_bounds(const std::string& id) {
        std::size_t index = view().list.rows.size();
        for (std::size_t i = 0; i < view().list.rows.size(); ++i)
            if (view().list.rows[i].id == id)
                index = i;
        if (index == view().list.rows.size())
            return std::nullopt;
        const std::string element =
            "favorite-" + favorite_row_path_key(row_context_path(view(), index));
        auto inspected =
            window_.any().update(app_, [](Window& w, App&) { return w.inspect(); }).value();
        for (const uikit::InspectedElement& e : inspected)
            if (e.id == element || e.id.ends_with("/" + element))
                return e.bounds;
        return std::nullopt;
    }
    // A real pointer drag: a press on `from`, moves in steps, a release at `to`.
    void drag_pointer(uikit::Point from, uikit::Point to, uikit::Modifiers modifiers = {}) {
        send(uikit::MouseMoveEvent{from, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, from, modifiers, 1, false});
        for (int step = 1; step <= 6; ++step) {
            const float t = float(step) / 6;
            send(uikit::MouseMoveEvent{{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t},
                                       uikit::MouseButton::Left,
                                       modifiers});
        }
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, to, modifiers, 1});
    }

    std::optional<test::ScopedProcessLanguage> language_;
    test::FavoritesHost fixture_{test::StoreEdition::Native};
    HostCore& host_ = fixture_.host;
    App app_;
    uikit::WindowHandle<View> window_;
    std::optional<uikit::Entity<View>> page_;
    std::string inbox_, inbox_note_, archive_, loose_;
};

TEST_F(FavoritesDragWorkers, ADropMovesTheNoteSelectsItAndTheUndoPutsItBackOnce) {
    const ContentDrag drag = drag_of({loose_});
    drop_into(drag, archive_);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Dropped);
    EXPECT_TRUE(view().busy);
    EXPECT_TRUE(view().moving_items.contains(loose_));
    EXPECT_TRUE(view().indicated_target.has_value());  // the marker stays while it is written
    // The outcome as the worker applies it, before the reload it starts comes back.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().busy; }));
    EXPECT_FALSE(view().indicated_target.has_value());
    EXPECT_TRUE(view().last_drag_result.has_value());
    EXPECT_EQ(view().selected_id, loose_);
    EXPECT_EQ(view().pending_reveal_id, loose_);
    EXPECT_EQ(view().selection_set, (FavoriteIdPathHashSet{{archive_, loose_}}));
    EXPECT_TRUE(view().moving_items.empty());
    EXPECT_FALSE(view().notice.has_value());
    ASSERT_TRUE(settle());
    EXPECT_EQ(parent_of(loose_), archive_);
    EXPECT_TRUE(favorite_drag_undo_id(view().last_drag_result).has_value());

    with_view([](View& v, Window& w, Context<View>& cx) { start_drag_undo(v, w, cx); });
    ASSERT_TRUE(settle([&] { return !view().last_drag_result.has_value(); }));
    EXPECT_EQ(parent_of(loose_), "");
    // There is no second undo: nothing starts.
    with_view([](View& v, Window& w, Context<View>& cx) { start_drag_undo(v, w, cx); });
    EXPECT_FALSE(view().busy);
}

TEST_F(FavoritesDragWorkers, NoUndoStartsWhileAWriteRunsAndNoDropOnTheBusyPage) {
    drop_into(drag_of({loose_}), archive_);
    ASSERT_TRUE(view().busy);
    const FavoritesOperationKey running = view().operation_key;
    with_view([](View& v, Window& w, Context<View>& cx) {
        v.last_drag_result = Json{{"undoId", "older"}};
        start_drag_undo(v, w, cx);
    });
    EXPECT_EQ(view().operation_key, running);  // no second write was reserved

    const ContentDrag second = drag_of({inbox_note_});
    drop_into(second, archive_);
    EXPECT_EQ(drag_finish_state(second), DragFinish::Live);  // refused: the page is busy
    ASSERT_TRUE(settle([&] { return view().last_drag_result != Json{{"undoId", "older"}}; }));
    EXPECT_EQ(parent_of(inbox_note_), inbox_);
}

TEST_F(FavoritesDragWorkers, AWriteIsRefusedWhileTheQuitWaitsAndTheGestureStaysDropped) {
    set_drop_writes_exit_pending(true);
    const ContentDrag drag = drag_of({loose_});
    drop_into(drag, archive_);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Dropped);
    EXPECT_FALSE(view().busy);
    EXPECT_EQ(view().notice, "The application is waiting for accepted writes before exiting.");
    EXPECT_EQ(parent_of(loose_), "");
}

TEST_F(FavoritesDragWorkers, AResultArrivingAfterThePageWasLeftIsNotApplied) {
    drop_into(drag_of({loose_}), archive_);
    with_view([](View& v, Window& w, Context<View>& cx) { deactivate_favorites_page(v, w, cx); });
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().busy; }));
    // The write itself went through; the page only did not take its result.
    EXPECT_FALSE(view().last_drag_result.has_value());
    EXPECT_FALSE(view().operation_pending);
    EXPECT_EQ(parent_of(loose_), archive_);
}

TEST_F(FavoritesDragWorkers, TheChangeTheWriteAnnouncesWaitsForItsResult) {
    const ContentDrag drag = drag_of({loose_});
    drop_into(drag, archive_);
    ASSERT_TRUE(view().busy);
    // The favorites changed while the write runs (its own announcement, or another window's):
    // the page reloads after the write's result, which is applied, undo and all. A reload
    // started at once would make the result stale.
    with_view([](View& v, Window& w, Context<View>& cx) { reload_unless_dragging(v, w, cx); });
    EXPECT_TRUE(view().reload_deferred);
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().busy; }));
    EXPECT_EQ(view().selected_id, loose_);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(favorite_drag_undo_id(view().last_drag_result).has_value());
    EXPECT_EQ(parent_of(loose_), archive_);
}

TEST_F(FavoritesDragWorkers, AFailedWriteShowsItsTextAndReleasesTheMovingItems) {
    // A drag drawn from the tree on display; the store changes before the drop is written.
    const ContentDrag drag = drag_of({loose_});
    (void)add_text(std::nullopt, "written elsewhere");
    drop_into(drag, archive_);
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().busy; }));
    ASSERT_TRUE(view().notice.has_value());
    const std::string failure = *view().notice;
    EXPECT_TRUE(view().moving_items.empty());
    EXPECT_FALSE(view().last_drag_result.has_value());
    EXPECT_EQ(parent_of(loose_), "");
    // The reload the failure starts shows the current favorites and keeps the text up.
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().notice, failure);
}

TEST_F(FavoritesDragWorkers, APointerDragOfARowOntoAFolderRowMovesItAndAMissedDropEndsTheDrag) {
    draw();
    const std::optional<uikit::Bounds> loose = row_bounds(loose_);
    const std::optional<uikit::Bounds> archive = row_bounds(archive_);
    ASSERT_TRUE(loose && archive);
    drag_pointer(loose->center(), archive->center());
    EXPECT_FALSE(view().pending_drag.has_value());
    ASSERT_TRUE(settle([&] { return view().last_drag_result.has_value(); }));
    EXPECT_EQ(parent_of(loose_), archive_);

    // A drag released where no drop is taken ends without a write; clicks wait a moment.
    const std::optional<uikit::Bounds> inbox = row_bounds(inbox_);
    ASSERT_TRUE(inbox.has_value());
    const Json before = *view().last_drag_result;
    drag_pointer(inbox->center(), {inbox->center().x, -40});
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw();
        return !favorites_drag_live(view());
    }));
    EXPECT_TRUE(view().click_suppressed_until.has_value());
    EXPECT_EQ(view().last_drag_result, before);
    EXPECT_EQ(parent_of(inbox_), "");

    // Each drag ended its press: the next one starts and drops as the first did.
    const std::optional<uikit::Bounds> archive_now = row_bounds(archive_);
    const std::optional<uikit::Bounds> inbox_now = row_bounds(inbox_);
    ASSERT_TRUE(archive_now && inbox_now);
    drag_pointer(inbox_now->center(), archive_now->center());
    ASSERT_TRUE(settle([&] { return parent_of(inbox_) == archive_; }));
}

}  // namespace
}  // namespace qm::favorites_drag_workers_test
