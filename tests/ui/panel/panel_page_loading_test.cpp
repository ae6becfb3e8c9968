// The panel's page loading and folder navigation over a host with a real store (favorites made
// through the core's operations) and an offscreen window: loads of the default favorite, of an
// inner folder named as favorite and of the detached folder; the tree read again when another
// window changes the favorites between the tree and the revision; results dropped after a second
// reload, kept waiting until the panel is ready, refused by the host; failures on the same page
// and on another; the pictures kept for unchanged items; the navigation path and "back"; the
// search filter with the selection carried over; a saved view and a drop's pending selection.
#include "ui/panel/panel_page_loading.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/panel_presentation.h"
#include "ui/widgets/search_input.h"
#include "uikit/div.h"

namespace qm::panel_page_loading_test {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using Ids = std::vector<std::string>;

// Stands for the window's handle on both sides: show_panel writes it to the host's state and to
// the view's window_handle, so the two agree on which window the panel is.
constexpr std::int64_t kPanelHandle = 0x4a01;

// The window's root draws nothing of the panel. The panel is a separate entity in panel_, and the
// window is there because the panel's functions take a Window, which with_panel hands them.
struct EmptyRoot {
    uikit::AnyElement render(Window&, Context<EmptyRoot>&) { return uikit::div().size_full(); }
};

// Without a summary, an item leaves only its title for a search to find, which is enough for the
// scrolling and selection tests.
Json page_item(const std::string& id, const std::string& title, const std::string& summary = "") {
    return Json{{"id", id}, {"title", title}, {"summary", summary}, {"kind", "Text"}};
}

// A store with the top-level folders "Inbox" (made first: the default one) holding "welcome",
// and "Projects" holding the folders "Alpha" (the items "alpha one", "alpha two" and the folder
// "Deep") and "Beta", and the item "plan"; an offscreen window; a panel shown by the host, ready.
class PanelPageLoading : public ::testing::Test {
protected:
    // The store is filled before the panel exists, so the first load of a test already finds every
    // folder. The order of creation matters: the tests expect Alpha's page as "alpha one", "alpha
    // two", "Deep" and the page of Projects as "Alpha", "Beta", "plan".
    void SetUp() override {
        inbox_ = make_folder("Inbox");
        add_texts(inbox_, {"welcome"});
        projects_ = make_folder("Projects");
        alpha_ = make_folder("Alpha", projects_);
        alpha_items_ = add_texts(alpha_, {"alpha one", "alpha two"});
        deep_ = make_folder("Deep", alpha_);
        beta_ = make_folder("Beta", projects_);
        // at(0) throws when no item was created, so a failed set-up stops here instead of going on
        // with an empty id.
        plan_ = add_texts(projects_, {"plan"}).at(0);

        uikit::WindowOptions options;
        options.centered_size = uikit::Size{420, 520};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<EmptyRoot>(options, [](Window&, App& app) {
            return app.make<EmptyRoot>([](Context<EmptyRoot>&) { return EmptyRoot{}; });
        });
        // A fatal failure in SetUp keeps the test body from running, so no test meets an unset
        // window_ or an empty panel_.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        panel_.emplace(app_.make<PanelWindow>([&](Context<PanelWindow>&) {
            PanelWindow panel(core_favorite_panel_host(host_));
            // The panel gets a real search field because navigation also empties the field, not
            // just the panel's own search text.
            panel.search_input.emplace(app_.make<widgets::SearchInput>(
                [](Context<widgets::SearchInput>& cx) { return widgets::new_search_input(cx); }));
            return panel;
        }));
        // Comes last because it reaches the view through with_panel, which needs both window_ and
        // panel_.
        show_panel();
    }

    // --- The store, through the core

    std::string make_folder(const std::string& title,
                            std::optional<std::string> parent = std::nullopt) {
        // For a top-level folder "parentId" is left out altogether rather than sent as null.
        Json params{{"title", title}};
        if (parent)
            params["parentId"] = *parent;
        auto made = create_favor_folder(favorites_context(host_), params);
        // The ASSERT macros work only in functions returning void, so a failure is recorded here
        // and the caller gets an empty id. The message is read only when there is an error to
        // read.
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
        return made ? made->at("id").get<std::string>() : std::string();
    }
    Ids add_texts(const std::string& parent, const Ids& texts) {
        // One call makes all the items: with "lineByLine" set, {"alpha one", "alpha two"} goes in
        // as "alpha one\nalpha two\n" and comes back as two ids. The tests rely on the ids having
        // the order of the texts.
        std::string joined;
        for (const std::string& text : texts)
            joined += text + "\n";
        auto added = add_favor_text_items(
            favorites_context(host_),
            Json{{"text", joined}, {"lineByLine", true}, {"parentId", parent}});
        EXPECT_TRUE(added.has_value()) << (added ? "" : added.error().message);
        Ids ids;
        if (added)
            for (const Json& id : added->at("createdIds"))
                ids.push_back(id.get<std::string>());
        return ids;
    }

    // --- The host's panel and the view

    template <class F>
    auto with_panel(F&& fn) {
        using R = std::invoke_result_t<F&, PanelWindow&, Window&, Context<PanelWindow>&>;
        // The outer update gives access to the window, the inner one to the panel entity, which is
        // not the window's root. Both lambdas name R as their return type, so a callback's result
        // passes through the two levels unchanged, void included.
        auto result = window_.any().update(app_, [&](Window& window, App& app) -> R {
            return panel_->update(app, [&](PanelWindow& p, Context<PanelWindow>& cx) -> R {
                return fn(p, window, cx);
            });
        });
        EXPECT_TRUE(result.has_value());
        // For a void callback there is no value to hand on, and this branch is then not compiled
        // at all.
        if constexpr (!std::is_void_v<R>)
            return *result;
    }
    // The host shows the panel (a new presentation) and the view presents it, ready.
    void show_panel() {
        std::uint64_t generation = 0;
        {
            // The state stays locked while the host's fields change together, and the enclosing
            // block releases it before with_panel runs code of the panel.
            auto state = host_.state->lock();
            host_.panel->lock()->window_visible = true;
            // The host's counter is the source and the view gets a copy below. A reload starts
            // only while the two agree; NothingLoadsWhileThePresentationIsNotCurrent raises the
            // host's alone and gets no load.
            generation = ++host_.panel->lock()->presentation_generation;
            state->panel_window = kPanelHandle;
            state->history_window_active = true;
            // Without this flag the host refuses to record a loaded page, and the page is dropped;
            // APageTheHostRefusesToRecordIsDropped clears it for that purpose.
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

    const PanelWindow& panel() { return panel_->read(app_); }

    // Asks for a page and waits until it is applied or has failed.
    void load(const std::string& favorite_id, std::optional<std::string> folder_id = std::nullopt) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            // reload_panel_page takes its target from these two fields, so they are set first.
            // Leaving out the folder also resets one an earlier load set.
            p.page.favorite_id = favorite_id;
            p.page.folder_id = std::move(folder_id);
            reload_panel_page(p, w, cx);
        });
        settle();
    }
    // Does not wait, so a test can look at the panel between the start of the reload and the
    // arrival of its result.
    void reload() {
        with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            reload_panel_page(p, w, cx);
        });
    }
    void settle() {
        // Two waits: the first ends when the load is applied or has failed, the second lets
        // follow-up work run, such as emptying the search field on the next turn. A failing ASSERT
        // leaves only this helper, not the test that called it. It does not suit a load whose
        // result is held back or refused, because page_loading then stays true.
        ASSERT_TRUE(app_.foreground().run_until([&] { return !panel().page.page_loading; }));
        ASSERT_TRUE(app_.foreground().run_until_idle());
    }
    void navigate(const std::string& favorite_id, std::optional<std::string> folder_id,
                  PanelOverlayState overlays = {}) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            navigate_panel_folder(p, favorite_id, folder_id, overlays, w, cx);
        });
        settle();
    }
    // Also fits a "back" that does nothing: no load is running then, so there is nothing for
    // settle to wait for.
    void back() {
        with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            navigate_panel_back(p, {}, w, cx);
        });
        settle();
    }
    // No settle here: the filter is applied within the call, and the tests read the visible items
    // right after it.
    void search(std::string text) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            set_panel_search_text(p, std::move(text), w, cx);
        });
    }
    // Shows a hand-made page of `items` (titles and summaries the test chooses).
    void show_items(const std::vector<Json>& items) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            // Replaces the page in place, without a load, and then filters it again. The search
            // text in force still applies, so a test that needs the whole list clears the search
            // first.
            p.page.page = Json{{"currentFavorId", "F"}, {"items", items}};
            rebuild_visible_items(p, w, cx);
        });
    }

    Ids visible_ids() {
        Ids ids;
        for (const Json& item : panel().page.visible_items)
            ids.push_back(panel_item_id(item));
        return ids;
    }
    Ids visible_titles() {
        Ids titles;
        for (const Json& item : panel().page.visible_items)
            titles.push_back(panel_text(item, "title"));
        return titles;
    }
    std::set<std::string> selected() { return panel().selection.selected; }
    // What the host recorded, which differs from the view for the favorite itself: the host then
    // holds the favorite's own id, while the view's folder_id is empty.
    std::optional<std::string> host_folder() { return host_.panel->lock()->folder_id; }

    // The tests compare messages with their English texts, so the language is fixed before any
    // other member is made.
    test::ScopedProcessLanguage language_{UiLanguageCode::English};
    test::FavoritesHost fixture_{test::StoreEdition::Native};
    // A reference into fixture_, so it has to be declared after it.
    HostCore& host_ = fixture_.host;
    // Members are destroyed in reverse order, so the panel and the window handle go before the App
    // they belong to, and the App goes before the host.
    App app_;
    uikit::WindowHandle<EmptyRoot> window_;
    // Optional because the entity can be made only in SetUp, once there is an App and a window.
    std::optional<uikit::Entity<PanelWindow>> panel_;
    std::string inbox_, projects_, alpha_, deep_, beta_, plan_;
    Ids alpha_items_;
};

TEST_F(PanelPageLoading, OpensTheLayoutsDefaultFavoriteWhenNoneIsGiven) {
    load("");
    const PanelWindow& p = panel();
    const std::string expected = panel_text(p.page.layout, "defaultFavorItemId");
    // Were the default empty, the comparisons below could hold between empty texts and prove
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(p.page.favorite_id, expected);
    EXPECT_EQ(p.page.folder_id, std::nullopt);
    EXPECT_EQ(panel_text(p.page.page, "currentFavorId"), expected);
    EXPECT_EQ(p.page.navigation_path, Ids{expected});
    EXPECT_TRUE(p.page.expanded_folders.contains(expected));
    ASSERT_TRUE(p.page.loaded_page.has_value());
    EXPECT_EQ(p.page.loaded_page->shown_folder_id, expected);
    // The streamed part is evaluated only when the check fails, and in that case there is a notice
    // to read.
    EXPECT_FALSE(p.notice.has_value()) << *p.notice;
    // Every part of the load is kept whole.
    EXPECT_TRUE(p.page.catalog.contains("panels"));
    EXPECT_FALSE(panel_text(p.page.tree, "dragRevision").empty());
    EXPECT_TRUE(p.page.clip_config.is_object());
    // The host knows where the panel stands.
    EXPECT_EQ(host_folder(), expected);
}

TEST_F(PanelPageLoading, OpensAnInnerFolderNamedAsFavoriteInsideItsRoot) {
    // The folder's id goes in as the favorite, with no folder beside it. The load finds the root
    // it lies in and turns the pair into projects_ and alpha_.
    load(alpha_);
    const PanelWindow& p = panel();
    EXPECT_EQ(p.page.favorite_id, projects_);
    EXPECT_EQ(p.page.folder_id, alpha_);
    EXPECT_EQ(panel_text(p.page.page, "currentFavorId"), alpha_);
    EXPECT_EQ(p.page.navigation_path, (Ids{projects_, alpha_}));
    EXPECT_EQ(visible_titles(), (Ids{"alpha one", "alpha two", "Deep"}));
    EXPECT_EQ(p.page.rows.visual_rows.size(), 3u);  // the List style: one item per row
    EXPECT_EQ(host_folder(), alpha_);
}

TEST_F(PanelPageLoading, TheDetachedFolderLoadsWithoutARootLookup) {
    // Calls the loader directly, without the panel, because its result is what counts: the id
    // stays the favorite, where an inner folder's id would be replaced by that of its root.
    auto load = load_panel_page(std::string(kPanelDetachedFolderId), std::nullopt,
                                *core_favorite_panel_host(host_));
    ASSERT_TRUE(load.has_value()) << load.error();
    EXPECT_EQ(load->favorite_id, kPanelDetachedFolderId);
    EXPECT_EQ(load->folder_id, std::nullopt);
    EXPECT_EQ(panel_text(load->page, "currentFavorId"), kPanelDetachedFolderId);
}

TEST_F(PanelPageLoading, ReadsTheTreeAgainWhenTheFavoritesChangeBeforeTheRevision) {
    int tree_reads = 0;
    int revision_reads = 0;
    // How many of the coming revision reads are preceded by a change to the store.
    int changes_left = 1;
    PanelPageReads reads;
    // The replaced reads count their calls and pass on to the real functions, so the load still
    // works on the real store. Reads that are not set here keep their defaults.
    reads.tree = [&](const FavoritesContext& favorites) {
        ++tree_reads;
        return get_favor_tree(favorites);
    };
    // Another window adds a favorite between the tree read and the revision read.
    reads.revision = [&](const FavoritesContext& favorites) {
        ++revision_reads;
        // With changes_left at 1, the first revision read sees 1 > 0 and adds a note, so the tree
        // is out of date and is read again. The second sees 0 > 0, adds nothing, and the load
        // succeeds: two reads of each kind.
        if (changes_left-- > 0)
            add_texts(alpha_, {"added elsewhere"});
        return read_favorite_drag_revision(favorites);
    };
    auto loaded = load_panel_page(projects_, alpha_, *core_favorite_panel_host(host_), reads);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(tree_reads, 2);
    EXPECT_EQ(revision_reads, 2);
    Ids titles;
    for (const Json& item : panel_array(loaded->page, "items"))
        titles.push_back(panel_text(item, "title"));
    // The added note is in the result, so the page handed back is not one from before the change.
    EXPECT_EQ(titles, (Ids{"alpha one", "alpha two", "Deep", "added elsewhere"}));

    // Changing before every revision read fails the load after the one retry.
    tree_reads = revision_reads = 0;
    // Far more than the load will use: both revision reads find a change, and the counts of 2
    // below show that there is no third attempt.
    changes_left = 100;
    auto failed = load_panel_page(projects_, alpha_, *core_favorite_panel_host(host_), reads);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Favorites changed; refresh and try again");
    EXPECT_EQ(tree_reads, 2);
    EXPECT_EQ(revision_reads, 2);
}

TEST_F(PanelPageLoading, AFailingCoreReadEndsTheLoadWithItsText) {
    PanelPageReads reads;
    // The return type is spelled out because the lambda returns only an error, from which the
    // result type could not be deduced.
    reads.layout = [](const FavoritesContext&) -> OperationResult<Json> {
        return std::unexpected(OperationError::failed("Panel layout not found."));
    };
    bool page_read = false;
    // Would note a page read; it has to stay unset, since the failed layout read ends the load
    // before the page is asked for.
    reads.page = [&](const FavoritesContext& favorites, const Json& params) {
        page_read = true;
        return get_panel_page(favorites, params);
    };
    auto failed = load_panel_page(projects_, std::nullopt, *core_favorite_panel_host(host_), reads);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Panel layout not found.");
    EXPECT_FALSE(page_read);
}

TEST_F(PanelPageLoading, OnlyTheLastOfTwoReloadsIsApplied) {
    load(projects_);
    // The first reload's ticket, as its task would hand it back after the second started.
    PanelLoadTicket first;
    // Both reloads start within one update, so the first cannot be applied before the second
    // replaces it.
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        reload_panel_page(p, w, cx);
        // Taken between the two reloads: the second raises the load generation, so this key is out
        // of date from then on. The flag says that the reload was for the page already shown.
        first = {p.presentation_key(), true};
        p.page.folder_id = alpha_;
        reload_panel_page(p, w, cx);
    });
    // Builds a new result for each call, because each delivery uses one up. Its only item is
    // titled "stale" and would stand out among the visible titles if it were applied.
    const auto stale_result = [&] {
        PanelPageLoad load;
        load.favorite_id = projects_;
        load.page =
            Json{{"currentFavorId", projects_}, {"items", Json::array({page_item("x", "stale")})}};
        return load;
    };
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        finish_panel_page_load(p, first, stale_result(), w, cx);
        // The late result is neither stored nor taken as the end of loading, since the second
        // reload is still on its way.
        EXPECT_FALSE(p.page.pending_result.has_value());
        EXPECT_TRUE(p.page.page_loading);
    });
    settle();
    EXPECT_EQ(panel().page.folder_id, alpha_);
    EXPECT_EQ(visible_titles(), (Ids{"alpha one", "alpha two", "Deep"}));
    // Arriving after the second was applied changes nothing either.
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        finish_panel_page_load(p, first, stale_result(), w, cx);
    });
    EXPECT_EQ(visible_titles(), (Ids{"alpha one", "alpha two", "Deep"}));
    EXPECT_FALSE(panel().notice.has_value());
}

TEST_F(PanelPageLoading, AResultWaitsUntilThePanelIsReady) {
    with_panel(
        [](PanelWindow& p, Window&, Context<PanelWindow>&) { p.presentation.ready = false; });
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        p.page.favorite_id = projects_;
        reload_panel_page(p, w, cx);
    });
    // Waits for the held result rather than through settle, which would wait in vain: page_loading
    // stays true until the result is applied.
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return panel().page.pending_result.has_value(); }));
    EXPECT_TRUE(panel().page.page_loading);
    EXPECT_TRUE(panel().page.visible_items.empty());
    with_panel([](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        // Setting the flag applies nothing by itself, so the test makes the call that picks up the
        // waiting result.
        p.presentation.ready = true;
        apply_loaded_panel_page(p, w, cx);
    });
    EXPECT_FALSE(panel().page.pending_result.has_value());
    EXPECT_FALSE(panel().page.page_loading);
    EXPECT_EQ(visible_titles(), (Ids{"Alpha", "Beta", "plan"}));
}

TEST_F(PanelPageLoading, APageTheHostRefusesToRecordIsDropped) {
    // The host now takes the panel's window for closed and will not record where the panel stands.
    host_.state->lock()->surface_bookkeeping.panel_window_open = false;
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        p.page.favorite_id = projects_;
        reload_panel_page(p, w, cx);
    });
    // The end of the task is the sign to wait for. A refused page does not reset page_loading, as
    // the next check shows, so settle would not return successfully.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !panel().page.load_task.is_valid(); }));
    EXPECT_TRUE(panel().page.page_loading);
    EXPECT_FALSE(panel().page.pending_result.has_value());
    EXPECT_FALSE(panel().page.loaded_page.has_value());
    EXPECT_TRUE(panel().page.visible_items.empty());
}

TEST_F(PanelPageLoading, NothingLoadsWhileThePresentationIsNotCurrent) {
    // Only the host's counter moves, which leaves the view one presentation behind.
    ++host_.panel->lock()->presentation_generation;
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        p.page.favorite_id = projects_;
        const std::uint64_t generation = p.presentation.load_generation;
        reload_panel_page(p, w, cx);
        // A reload that starts raises this counter, so an equal value shows that the call returned
        // before doing anything.
        EXPECT_EQ(p.presentation.load_generation, generation);
        EXPECT_FALSE(p.page.page_loading);
        EXPECT_FALSE(p.page.load_task.is_valid());
    });
}

TEST_F(PanelPageLoading, AFailedReloadKeepsTheSamePageUnlessThePageIsGone) {
    load(projects_);
    const Ids shown = visible_titles();
    // The text of the failure decides: a page or layout that is not found clears what is shown,
    // while a passing trouble, such as a locked database, leaves it on screen under the notice.
    const struct {
        const char* text;
        bool cleared;
    } cases[] = {
        {"Favorites changed; refresh and try again", false},
        {"sqlite: database is locked", false},
        {"Panel page not found.", true},
        {"Panel layout not found.", true},
    };
    for (const auto& c : cases) {
        // Loaded anew for each case, because the one before may have cleared the page.
        load(projects_);
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            // The bytes are no real picture; what matters is only whether the entry is still in
            // the cache afterwards.
            p.page.image_cache[plan_] = uikit::Image({1, 2, 3}, uikit::ImageFormat::Png);
            reload_panel_page(p, w, cx);
            ASSERT_TRUE(p.page.loaded_page.has_value()) << "a same-page reload keeps the page";
            // The failure is handed in by hand with the key of the reload just started, so it
            // counts as that reload's own answer.
            finish_panel_page_load(p, {p.presentation_key(), true}, std::unexpected(c.text), w, cx);
        });
        const PanelWindow& p = panel();
        EXPECT_EQ(p.notice, c.text);
        EXPECT_FALSE(p.page.page_loading);
        EXPECT_EQ(visible_titles(), c.cleared ? Ids{} : shown) << c.text;
        EXPECT_EQ(p.page.loaded_page.has_value(), !c.cleared) << c.text;
        EXPECT_EQ(p.page.image_cache.empty(), c.cleared) << c.text;
        // The catalog and the layout stay.
        EXPECT_TRUE(p.page.layout.is_object()) << c.text;
    }
    // A failed load of another page clears whatever the text.
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        p.page.folder_id = alpha_;
        reload_panel_page(p, w, cx);
        // The flag is false because alpha_ is not the page that was shown. The same text kept the
        // page in the cases above; here it clears it, so an old page never stands under another
        // folder's name.
        finish_panel_page_load(p, {p.presentation_key(), false},
                               std::unexpected("sqlite: database is locked"), w, cx);
    });
    EXPECT_TRUE(visible_titles().empty());
    EXPECT_EQ(panel().notice, "sqlite: database is locked");
}

TEST_F(PanelPageLoading, AFolderDeletedElsewhereClearsItsPageOnReload) {
    load(projects_, beta_);
    ASSERT_TRUE(panel().page.loaded_page.has_value());
    // Deleted through the core, as another window would do it. The view still shows the folder
    // until the reload asks for it and gets the text that clears a page.
    auto deleted = delete_favor_item(favorites_context(host_), Json{{"id", beta_}});
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    reload();
    settle();
    EXPECT_EQ(panel().notice, "Panel page not found.");
    EXPECT_FALSE(panel().page.loaded_page.has_value());
    EXPECT_TRUE(panel().page.page.is_null());
    EXPECT_TRUE(panel().page.visible_items.empty());
    EXPECT_TRUE(panel().page.rows.visual_rows.empty());
}

TEST_F(PanelPageLoading, KeepsThePicturesOfItemsThatDidNotChange) {
    load(projects_, alpha_);
    const uikit::Image picture({1, 2, 3}, uikit::ImageFormat::Png);
    with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
        p.page.image_cache[alpha_items_[0]] = picture;
        p.page.image_cache[alpha_items_[1]] = picture;
        p.page.image_cache[deep_] = std::nullopt;  // asked for, not loaded yet
        // An id that is on no page. It outlives the start of the reload and goes only when the new
        // page is applied and its items are known.
        p.page.image_cache["gone"] = picture;
    });
    // Another window renames "alpha two": its update time changes, so may its picture.
    auto updated = update_favor_item(favorites_context(host_),
                                     Json{{"id", alpha_items_[1]}, {"title", "alpha 2"}});
    ASSERT_TRUE(updated.has_value()) << updated.error().message;
    // Of the four entries, three are left once the reload starts (the pending one goes) and one
    // after it is applied: the renamed item's picture and that of "gone" go, and "alpha one" keeps
    // its own.
    reload();
    // A same-page reload keeps the loaded pictures on screen and forgets the pending ones.
    EXPECT_EQ(panel().page.image_cache.size(), 3u);
    settle();
    const auto& cache = panel().page.image_cache;
    EXPECT_TRUE(cache.contains(alpha_items_[0]));
    EXPECT_FALSE(cache.contains(alpha_items_[1]));
    EXPECT_FALSE(cache.contains(deep_));
    EXPECT_FALSE(cache.contains("gone"));
    // Another page starts without pictures.
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        p.page.folder_id = beta_;
        reload_panel_page(p, w, cx);
        // Emptied within the call itself, before any result arrives, so Beta is never shown with
        // Alpha's items or pictures.
        EXPECT_TRUE(p.page.image_cache.empty());
        EXPECT_TRUE(p.page.visible_items.empty());
        EXPECT_FALSE(p.page.loaded_page.has_value());
    });
}

TEST_F(PanelPageLoading, NavigationEditsThePathAndBackWalksItUp) {
    load(projects_);
    EXPECT_EQ(panel().page.navigation_path, Ids{projects_});
    // Each step starts where the one before it ended. From the path of the favorite alone, the
    // last step fills in alpha_ between projects_ and deep_, though only deep_ was asked for.
    const struct {
        const char* what;
        std::optional<std::string> folder;
        Ids path;
        // Empty when the folder asked for is the favorite itself: the view names a root by
        // favorite_id alone.
        std::optional<std::string> folder_id;
    } steps[] = {
        {"into a child", alpha_, {projects_, alpha_}, alpha_},
        {"into its child", deep_, {projects_, alpha_, deep_}, deep_},
        {"to a folder on the path", alpha_, {projects_, alpha_}, alpha_},
        {"elsewhere: recomputed", beta_, {projects_, beta_}, beta_},
        {"to the favorite itself", projects_, {projects_}, std::nullopt},
        {"deep at once", deep_, {projects_, alpha_, deep_}, deep_},
    };
    for (const auto& step : steps) {
        navigate(projects_, step.folder);
        EXPECT_EQ(panel().page.navigation_path, step.path) << step.what;
        EXPECT_EQ(panel().page.folder_id, step.folder_id) << step.what;
        EXPECT_EQ(panel_text(panel().page.page, "currentFavorId"), step.folder.value_or(projects_))
            << step.what;
    }
    // From projects_, alpha_, deep_ each "back" drops the last entry: first alpha_ is shown, then
    // projects_ with no folder.
    back();
    EXPECT_EQ(panel().page.folder_id, alpha_);
    EXPECT_EQ(panel().page.navigation_path, (Ids{projects_, alpha_}));
    back();
    EXPECT_EQ(panel().page.folder_id, std::nullopt);
    EXPECT_EQ(panel().page.navigation_path, Ids{projects_});
    // The root offers no "back": nothing happens.
    const std::uint64_t generation = panel().presentation.load_generation;
    back();
    EXPECT_EQ(panel().presentation.load_generation, generation);
}

TEST_F(PanelPageLoading, BackWithAPathThatDoesNotLeadHereOpensTheParentFolder) {
    load(projects_, deep_);
    with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
        // The path is projects_, alpha_, deep_ and ends at the shown folder, so the target is the
        // entry before the last.
        EXPECT_EQ(panel_back_target(p), alpha_);
        p.page.navigation_path = {"elsewhere", "entirely"};
        EXPECT_EQ(panel_back_target(p), alpha_);  // parentFolderId
        // With neither a usable path nor a parent there is no target. The parent is put back
        // afterwards for the "back" that follows.
        p.page.page["parentFolderId"] = nullptr;
        EXPECT_EQ(panel_back_target(p), std::nullopt);
        p.page.page["parentFolderId"] = alpha_;
    });
    back();
    EXPECT_EQ(panel().page.folder_id, alpha_);
    EXPECT_EQ(panel().page.navigation_path, (Ids{projects_, alpha_}));
    // Without a parent, "back" opens the favorite itself.
    with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
        // The shown folder is alpha_, an inner one, so "back" still has somewhere to go even
        // without a target and falls back to the favorite. At the root it does nothing.
        p.page.navigation_path.clear();
        p.page.page.erase("parentFolderId");
    });
    back();
    EXPECT_EQ(panel().page.folder_id, std::nullopt);
    EXPECT_EQ(panel_text(panel().page.page, "currentFavorId"), projects_);
}

TEST_F(PanelPageLoading, NavigationIsRefusedWhileAnOverlayIsOpenOrForNoFavorite) {
    load(projects_);
    const struct {
        const char* what;
        std::string favorite;
        PanelOverlayState overlays;
    } refusals[] = {
        {"a dialog", projects_, {.dialog_open = true}},
        {"the settings page", projects_, {.settings_shown = true}},
        {"no favorite", "", {}},
    };
    for (const auto& refusal : refusals) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            // Compared within the same update as the call, so nothing else can change the counter
            // in between.
            const std::uint64_t generation = p.presentation.load_generation;
            navigate_panel_folder(p, refusal.favorite, alpha_, refusal.overlays, w, cx);
            EXPECT_EQ(p.presentation.load_generation, generation) << refusal.what;
            EXPECT_EQ(p.page.folder_id, std::nullopt) << refusal.what;
        });
    }
}

TEST_F(PanelPageLoading, NavigationClearsTheSearchAndTheSearchFieldOnTheNextTurn) {
    load(projects_);
    search("pla");
    with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>& cx) {
        // The panel's search text and the text in the field are separate, and search() sets only
        // the first. Both hold "pla" here, so the checks below can tell whether navigation empties
        // each of them.
        p.search_input->update(cx.app(),
                               [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                                   widgets::set_input_text(input, "pla", icx);
                               });
    });
    EXPECT_EQ(visible_titles(), Ids{"plan"});
    navigate(projects_, alpha_);
    EXPECT_EQ(panel().page.search_text, "");
    EXPECT_EQ(panel().search_input->read(app_).text(), "");
    EXPECT_EQ(visible_titles(), (Ids{"alpha one", "alpha two", "Deep"}));
}

TEST_F(PanelPageLoading, TheSearchKeepsTitleAndSummaryApart) {
    // The search sees the title and the summary joined by a line feed and lower-cased, so the
    // first item reads "data\nbase". The query "a\nb" is found in it, while "ab" is not.
    const std::vector<Json> items{page_item("1", "Data", "base"), page_item("2", "A", "x"),
                                  page_item("3", "ÄRGER", "")};
    show_items(items);
    const struct {
        const char* query;
        Ids ids;
    } cases[] = {
        {"ab", {}},  // "Data" + "base" only meets across the line feed
        {"aba", {}},
        {"a", {"1", "2"}},   // both sides lower-cased; "ä" is not "a"
        {"  BASE ", {"1"}},  // trimmed, lower-cased
        {"ä", {"3"}},        // beyond ASCII
        {"a\nb", {"1"}},     // the line feed itself sits between them
        {"", {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        search(c.query);
        EXPECT_EQ(visible_ids(), c.ids) << c.query;
    }
}

TEST_F(PanelPageLoading, ANewQueryScrollsToTheTopAndTheSameQueryKeepsThePlace) {
    std::vector<Json> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(page_item("i" + std::to_string(i), "item " + std::to_string(i)));
    show_items(items);
    with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) {
        // Row 12 of 40, far enough down that keeping the place and going back to the top give
        // different results.
        p.page.rows.list_state.scroll_to({12, 0});
    });
    show_items(items);  // a rebuild with the same query
    EXPECT_EQ(panel().page.rows.list_state.logical_scroll_top().item_ix, 12u);
    // Every title contains "item", so the list stays as it was and the jump to the top comes from
    // the new query alone.
    search("item");
    EXPECT_EQ(panel().page.rows.list_state.logical_scroll_top().item_ix, 0u);
}

TEST_F(PanelPageLoading, TheSelectionFollowsItsItemsThroughTheFilter) {
    // a b c d e, with the ids of the titles; "keep" words survive the queries below.
    const auto items = [](const Ids& keep) {
        std::vector<Json> list;
        for (const char* id : {"a", "b", "c", "d", "e"}) {
            const bool kept = std::find(keep.begin(), keep.end(), id) != keep.end();
            // Gives titles such as "a keep" and "b drop", so the query "keep" leaves exactly the
            // items the case names.
            list.push_back(page_item(id, std::string(id) + (kept ? " keep" : " drop")));
        }
        return list;
    };
    const struct {
        const char* what;
        Ids keep;
        std::set<std::string> selected_before;
        // Indexes into the full list, a = 0 to e = 4, while new_cursor and new_anchor count in the
        // filtered one. In the first case the cursor is on c, which moves from 2 to 1. In the
        // second c is gone, and the cursor passes to d, the next one left, at 2.
        std::size_t cursor, anchor;
        Ids visible;
        // Items that are filtered out leave the selection. If none is left, the item under the new
        // cursor is selected instead: {"c", "d"} becomes {"e"}. In the third case "a" is still
        // selected, so the cursor's "b" is not added.
        std::set<std::string> selected;
        // With a and b left and the cursor on d, nothing follows, so the cursor goes back to b at
        // 1. Empty when the filter leaves no item at all.
        std::optional<std::size_t> new_cursor, new_anchor;
    } cases[] = {
        {"cursor's item stays", {"a", "c", "e"}, {"c"}, 2, 0, {"a", "c", "e"}, {"c"}, 1, 0},
        {"to the next survivor", {"a", "b", "d"}, {"b"}, 2, 1, {"a", "b", "d"}, {"b"}, 2, 1},
        {"to the previous at the end", {"a", "b"}, {"c", "a"}, 3, 3, {"a", "b"}, {"a"}, 1, 1},
        {"whole selection gone", {"a", "e"}, {"c", "d"}, 2, 3, {"a", "e"}, {"e"}, 1, 1},
        {"nothing survives", {}, {"c"}, 2, 2, {}, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Cleared before the new items are shown; otherwise the last round's "keep" would thin
        // them out at once, and the cursor and anchor set below would not count in the full list.
        search("");
        show_items(items(c.keep));
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>&) {
            p.selection.selected = c.selected_before;
            p.selection.cursor = c.cursor;
            p.selection.anchor = c.anchor;
        });
        search("keep");
        EXPECT_EQ(visible_ids(), c.visible) << c.what;
        EXPECT_EQ(selected(), c.selected) << c.what;
        EXPECT_EQ(panel().selection.cursor, c.new_cursor) << c.what;
        EXPECT_EQ(panel().selection.anchor, c.new_anchor) << c.what;
    }
    // Without a cursor only the selection is pruned.
    search("");
    show_items(items({"a"}));
    with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) {
        // Selected ids, then cursor, then anchor. With no cursor to carry over, none is made up,
        // even though an item stays selected.
        p.selection = {{"a", "b"}, std::nullopt, std::nullopt};
    });
    search("keep");
    EXPECT_EQ(selected(), std::set<std::string>{"a"});
    EXPECT_EQ(panel().selection.cursor, std::nullopt);
}

TEST_F(PanelPageLoading, ADropsMovedItemsAreSelectedWhenVisible) {
    load(projects_, alpha_);
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        // Written to the field directly, not through search(), so the filter first takes effect
        // when the reloaded page is applied.
        p.page.search_text = "two";  // "alpha one" is filtered out
        // One id that the filter hides, one that stays visible and one that is not on the page.
        // Only the visible one is selected, with the cursor and anchor on its row, which is 0 in
        // the filtered list.
        p.page.pending_selection = {alpha_items_[0], alpha_items_[1], "unknown"};
        reload_panel_page(p, w, cx);
    });
    settle();
    EXPECT_EQ(visible_titles(), Ids{"alpha two"});
    EXPECT_EQ(selected(), std::set<std::string>{alpha_items_[1]});
    EXPECT_EQ(panel().selection.cursor, 0u);
    EXPECT_EQ(panel().selection.anchor, 0u);
    EXPECT_TRUE(panel().page.pending_selection.empty());
}

TEST_F(PanelPageLoading, ASavedViewIsPutBackByTheNextAppliedPage) {
    load(projects_, alpha_);
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        PanelSavedViewContext saved;
        saved.selected = {alpha_items_[1], deep_};
        // Alpha's page has "alpha one" at 0, "alpha two" at 1 and "Deep" at 2, so this is the last
        // valid index and is kept.
        saved.cursor = 2;
        saved.anchor = 7;  // past the three items: cleared
        // The scroll position is a row and an offset within it. In the List style a row holds one
        // item, so it comes back as item 1 with offset 4.
        saved.top_row = 1;
        saved.offset = 4;
        p.page.saved_view = saved;
        reload_panel_page(p, w, cx);
        EXPECT_TRUE(p.page.saved_view.has_value()) << "a reload leaves it in place";
    });
    settle();
    const PanelWindow& p = panel();
    // Used once: had it stayed, the next page applied would put the old selection and scroll
    // position back again.
    EXPECT_FALSE(p.page.saved_view.has_value());
    EXPECT_EQ(p.selection.selected, (std::set<std::string>{alpha_items_[1], deep_}));
    EXPECT_EQ(p.selection.cursor, 2u);
    EXPECT_EQ(p.selection.anchor, std::nullopt);
    EXPECT_EQ(p.page.rows.list_state.logical_scroll_top(), (uikit::ListOffset{1, 4}));
}

TEST_F(PanelPageLoading, ATilePictureIsKeptOnlyForTheItemItWasLoadedFor) {
    load(projects_, alpha_);
    const uikit::Image picture({9, 9}, uikit::ImageFormat::Png);
    // Builds the ticket a picture's load would carry if it started now: the panel's current key
    // and the item's current signature. An id that is not visible gets an empty signature.
    const auto ticket_for = [&](const std::string& id) {
        const PanelWindow& p = panel();
        for (const Json& item : p.page.visible_items)
            if (panel_item_id(item) == id)
                return PanelImageTicket{p.presentation_key(), id,
                                        panel_item_signature(item, p.page.tree)};
        return PanelImageTicket{p.presentation_key(), id, Json::array()};
    };
    // Tells from the cache whether the picture was accepted. Each call below uses another item, so
    // an entry accepted earlier cannot make a refused one look kept.
    const auto finish = [&](const PanelImageTicket& ticket) {
        with_panel([&](PanelWindow& p, Window&, Context<PanelWindow>& cx) {
            finish_item_image_load(p, ticket, picture, cx);
        });
        return panel().page.image_cache.contains(ticket.item_id);
    };
    EXPECT_TRUE(finish(ticket_for(alpha_items_[0])));
    PanelImageTicket changed = ticket_for(alpha_items_[1]);
    // One differing element of the signature is enough: the item has changed since its picture was
    // asked for, so the picture may no longer be its own.
    changed.signature[2] = "another revision";
    EXPECT_FALSE(finish(changed));
    // plan_ lies in Projects itself, while the panel shows Alpha.
    EXPECT_FALSE(finish(ticket_for(plan_)));  // not a visible item
    PanelImageTicket older = ticket_for(deep_);
    // Only the load generation is changed, by one; the signature still fits. The key has to be
    // equal to the panel's, so a picture from another load is refused even for the same item.
    ++older.key.load_generation;
    EXPECT_FALSE(finish(older));
}

}  // namespace
}  // namespace qm::panel_page_loading_test
