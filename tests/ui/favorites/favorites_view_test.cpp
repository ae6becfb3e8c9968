// The favorites page's view in an offscreen window over a host with a real store: favorites made
// through the core's operations, the page opened by its routes, driven through its functions,
// its keys, clicks and the routed requests of the history window, and asserted on the view's
// fields and on the element tree it draws. Loads, reloads that join or supersede the one in
// flight, a folder deleted elsewhere, the dialogs (new folder, rename, delete, collect) with their
// notices and generations, a menu and its route ownership, the Delete key, the busy flag, "Load
// more", and the page drawn in light and dark, Chinese and English.

#include "tests/ui/favorites/favorites_view_fixture.h"

namespace qm::favorites_view_test {
namespace {

// ----- Open requests

TEST_F(FavoritesView, TheFavoritesRouteLoadsTheTopLevel) {
    open_page("/favorites");
    const View& v = view();
    EXPECT_TRUE(v.page_active);
    EXPECT_EQ(v.list.open_folder_id, std::nullopt);
    EXPECT_TRUE(v.list.search_text.empty());
    // Both lists are sorted before the comparison, so this checks which rows are shown and not
    // their order.
    std::vector<std::string> ids = row_ids();
    std::ranges::sort(ids);
    std::vector<std::string> top = {inbox_, archive_, empty_, notes_, loose_};
    std::ranges::sort(top);
    EXPECT_EQ(ids, top);
    EXPECT_EQ(v.notice, std::nullopt);
    // The first row is the current one; the view has the keyboard.
    EXPECT_EQ(v.selected_id, row_ids().front());
    // If the window cannot be updated, the fallback false fails the check, so a lost window is not
    // mistaken for a focused view.
    EXPECT_TRUE(window_.any()
                    .update(app_, [&](Window& w, App&) { return v.focus_handle.is_focused(w); })
                    .value_or(false));
    // Opening the page applies a single load. A second one here would mean that the route and the
    // page's opening each started their own.
    EXPECT_EQ(root().applied.size(), 1U);
    EXPECT_FALSE(element("favorite-up").has_value());
    // The sidebar layout: its All row stands for the top level.
    EXPECT_EQ(texts_within("favorite-all"), "All");
}

TEST_F(FavoritesView, TheRoutesQueryChoosesFolderSearchAndItem) {
    // The fields hold what the view must show once the route's load is applied. No folder means
    // the top level, while no selected item means that the selection is not checked for that
    // route.
    struct Case {
        std::string route;
        std::optional<std::string> folder;
        std::string search_text;
        std::optional<std::string> selected;
    };
    // In the search case "+" stands for a space and "%2B" for a real plus, giving "a b+c". The
    // plus signs must be turned into spaces before the percent codes are decoded, otherwise the
    // decoded plus would become a space too.
    const std::vector<Case> cases = {
        {"/favorites?folderId=" + archive_, archive_, "", std::nullopt},
        {"/favorites?parentId=" + archive_, archive_, "", std::nullopt},
        // The last value counts.
        {"/favorites?folderId=" + archive_ + "&folderId=" + notes_, notes_, "", std::nullopt},
        // "parentId" only stands in for a missing "folderId".
        {"/favorites?parentId=" + archive_ + "&folderId=" + notes_, notes_, "", std::nullopt},
        {"/favorites?query=a+b%2Bc", std::nullopt, "a b+c", std::nullopt},
        {"/favorites?folderId=" + notes_ + "&itemId=" + notes_items_[2], notes_, "",
         notes_items_[2]},
        // A folder that does not exist: the top level.
        {"/favorites?folderId=no-such-folder", std::nullopt, "", std::nullopt},
        // Keys without "=" and unknown keys change nothing.
        {"/favorites?folderId&colour=blue", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        open_page(c.route);
        const View& v = view();
        EXPECT_EQ(v.list.open_folder_id, c.folder);
        EXPECT_EQ(v.list.search_text, c.search_text);
        EXPECT_EQ(search_field_text(), c.search_text);
        // The request leaves the item to reveal in this field and the load consumes it. Left
        // behind, it could pull the selection back to that item at a later reload.
        EXPECT_EQ(v.pending_reveal_id, std::nullopt);  // taken by the load
        if (c.folder) {
            // The folders used here lie at the top level, so the path to them is a single id.
            EXPECT_EQ(v.list.navigation_path, std::vector<std::string>{*c.folder});
            // The sidebar layout has no up row; its folder row is the way back.
            EXPECT_FALSE(element("favorite-up").has_value());
        }
        if (c.folder == notes_) {
            EXPECT_EQ(row_ids(), notes_items_);
        }
        if (c.selected) {
            EXPECT_EQ(v.selected_id, *c.selected);
        }
    }
}

// An empty folder id differs from a missing one: the empty value asks for the top level, while a
// route without the key keeps the folder last shown, as the test of the hidden page relies on.
TEST_F(FavoritesView, AnEmptyFolderIdGoesToTheTopLevelAndRevealsTheItem) {
    open_page("/favorites?folderId=" + notes_);
    ASSERT_EQ(view().list.open_folder_id, notes_);
    open("/favorites?folderId=&itemId=" + loose_);
    EXPECT_EQ(view().list.open_folder_id, std::nullopt);
    EXPECT_EQ(view().selected_id, loose_);
    // The path of an item at the top level holds just its own id, without a folder in front.
    EXPECT_EQ(view().selected_path, std::vector<std::string>{loose_});
}

TEST_F(FavoritesView, AHiddenPageKeepsFolderSearchAndSelectionButNotItsDialog) {
    open_page("/favorites?folderId=" + notes_ + "&itemId=" + notes_items_[1]);
    choose("new-folder");
    // The menu choice opens the dialog in a later step of the event loop, so the test has to wait
    // for it and cannot read it straight after the choice.
    ASSERT_TRUE(wait_for([&] { return view().dialog.open(); }));
    EXPECT_TRUE(modal_open());
    // The generation is read with the dialog already open, so the increase checked below can come
    // from the closing alone.
    const std::uint64_t dialog_generation = view().dialog_generation;

    with_view([](View& v, Window& w, Context<View>& cx) { deactivate_favorites_page(v, w, cx); });
    EXPECT_FALSE(view().page_active);
    EXPECT_FALSE(view().dialog.open());
    EXPECT_FALSE(modal_open());
    // A changed generation lets work begun for the closed dialog be told apart from work for the
    // next one.
    EXPECT_GT(view().dialog_generation, dialog_generation);

    // The route names no folder and no item, so what shows afterwards is what the hidden page had
    // kept.
    open("/favorites");
    EXPECT_TRUE(view().page_active);
    EXPECT_EQ(view().list.open_folder_id, notes_);
    EXPECT_EQ(view().selected_id, notes_items_[1]);
    EXPECT_EQ(row_ids(), notes_items_);
    EXPECT_FALSE(element("favorite-dialog-layer").has_value());
}

TEST_F(FavoritesView, AFocusSearchRequestFocusesTheSearchFieldUnlessZeroOrFalse) {
    open_page("/favorites");
    // The two values switch the request off. The keyboard must then be with the view and not with
    // the search field, and both halves are checked, since losing the focus altogether would also
    // be wrong.
    for (const std::string value : {"0", "false"}) {
        open("/favorites?focusSearch=" + value);
        EXPECT_TRUE(window_.any()
                        .update(app_,
                                [&](Window& w, App& app) {
                                    return view().focus_handle.is_focused(w) &&
                                           !view().search_input->read(app).focus_handle.is_focused(
                                               w);
                                })
                        .value_or(false))
            << value;
    }
    // A key that is present with an empty value counts as a yes.
    open("/favorites?focusSearch=");
    EXPECT_TRUE(wait_for([&] {
        return window_.any()
            .update(app_,
                    [&](Window& w, App& app) {
                        return view().search_input->read(app).focus_handle.is_focused(w);
                    })
            .value_or(false);
    }));
}

// ----- Loading

TEST_F(FavoritesView, ThreeSearchTextsTypedQuicklyApplyOnlyTheLast) {
    open_page("/favorites");
    // The number of loads started and the list of loads applied are both noted first, because the
    // checks below count from them.
    const std::uint64_t before = view().rows_generation;
    const std::size_t applied = root().applied.size();
    focus_search();
    draw();
    type_text("ban");  // three keystrokes on one turn of the loop: well within 70 ms

    EXPECT_EQ(view().rows_generation, before + 3);  // each started a load for its own text
    // The three loads compete, and a result is applied only if its number is still the current
    // one. So the first two leave no trace, and one entry is added to the applied list, with the
    // number of the third.
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.search_text, "ban");
    EXPECT_EQ(row_ids(), std::vector<std::string>{notes_items_[1]});
    ASSERT_EQ(root().applied.size(), applied + 1);
    EXPECT_EQ(root().applied.back(), before + 3);
    // Running the loop until it is idle would bring out a further load that was still waiting. The
    // unchanged number shows that there was none.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_EQ(view().rows_generation, before + 3);
}

TEST_F(FavoritesView, TwoReloadsForThePageInFlightGiveExactlyOneMoreLoad) {
    open_page("/favorites?folderId=" + notes_);
    const std::uint64_t before = view().rows_generation;
    const std::size_t applied = root().applied.size();
    // The text is added through the core, behind the view's back, so it can reach the rows only by
    // way of a reload.
    const std::string added = add_texts(notes_, {"date loaf"}).at(0);

    // The three calls share one update, so no result can arrive between them. The first starts a
    // load, and the next two find it in flight and set the flag for one more load instead of
    // starting their own.
    with_view([](View& v, Window& w, Context<View>& cx) {
        for (int i = 0; i < 3; ++i)
            reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    EXPECT_EQ(view().rows_generation, before + 1);  // the two later ones joined it
    EXPECT_TRUE(view().reload_after_flight);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(app_.foreground().run_until_idle());
    // The first result was dropped, one more load followed and was applied.
    EXPECT_EQ(view().rows_generation, before + 2);
    // Two loads ran but one was applied. The first may have read the store before the later
    // requests were made, so its rows cannot be taken as current.
    ASSERT_EQ(root().applied.size(), applied + 1);
    EXPECT_EQ(root().applied.back(), before + 2);
    EXPECT_EQ(row_ids().back(), added);
}

TEST_F(FavoritesView, ADeactivatedPageDropsALateResult) {
    open_page("/favorites?folderId=" + notes_);
    const std::size_t applied = root().applied.size();
    const std::string added = add_texts(notes_, {"date loaf"}).at(0);
    // The load is started and the page hidden within one update, so the result is sure to arrive
    // at a page that is no longer active.
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, std::chrono::milliseconds(0), w, cx);
        deactivate_favorites_page(v, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until_idle());
    // Dropping the result must still clear the in-flight mark. If it stayed set, the later checks
    // for a load in flight would see one that had long ended.
    EXPECT_FALSE(view().in_flight);
    EXPECT_EQ(row_ids(), notes_items_);
    EXPECT_EQ(root().applied.size(), applied);

    // A reload asked for while hidden does nothing; the next open request loads.
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    EXPECT_FALSE(view().in_flight);
    open("/favorites");
    // The added text was in the store all along. It shows up now because the open request made the
    // page active and loaded again.
    EXPECT_EQ(row_ids().back(), added);
}

TEST_F(FavoritesView, AFolderDeletedElsewhereFallsBackToTheTopLevel) {
    open_page("/favorites?folderId=" + archive_);
    ASSERT_EQ(row_ids(), archived_);
    // The folder on display is removed in the store without telling the view, so the view finds
    // out during its next reload.
    delete_elsewhere(archive_);
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, std::nullopt);
    EXPECT_TRUE(view().list.navigation_path.empty());
    EXPECT_EQ(row_ids().size(), 4U);  // Inbox, Empty, Notes, loose end
    // The index of a row that is not found equals the number of rows, so this checks that the
    // folder is gone from the list.
    EXPECT_EQ(row_index(archive_), row_ids().size());
    EXPECT_FALSE(element("favorite-up").has_value());
    EXPECT_EQ(texts_within("favorite-all"), "All");
}

TEST_F(FavoritesView, AFailedReloadShowsItsErrorAndKeepsTheRows) {
    open_page("/favorites?folderId=" + notes_);
    const std::filesystem::path config = host_.layout->configs / "FavorConfig.json";
    std::filesystem::create_directories(host_.layout->configs);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the core reads it below. The text stops inside a list and cannot be parsed.
    std::ofstream(config) << "{\"RootChildren\": [";
    // The expected message is taken from the core itself, so the test follows its wording and
    // checks that the view passes it on unchanged.
    const auto expected = get_favor_tree(favorites_context(host_));
    ASSERT_FALSE(expected.has_value());

    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().notice, expected.error().message);
    EXPECT_EQ(text_of("favorite-notice"), expected.error().message);
    // A failed load must not empty the page: the rows of the last good load stay beside the error.
    EXPECT_EQ(row_ids(), notes_items_);

    // Without the broken file the core can read again, and the next good load clears the notice
    // with no action by the user.
    std::filesystem::remove(config);
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().notice, std::nullopt);
    EXPECT_FALSE(element("favorite-notice").has_value());
}

TEST_F(FavoritesView, LoadMoreCutsTheNextPageOutOfTheTreeAndTheCursorAsksForIt) {
    std::vector<std::string> lines;
    // 120 lines are more than one page of 100 rows, which leaves 20 for the second page.
    for (int i = 0; i < 120; ++i)
        lines.push_back("line " + std::to_string(1000 + i));
    const std::string big = make_folder("Big");
    (void)add_texts(big, lines);
    open_page("/favorites?folderId=" + big);
    EXPECT_EQ(view().list.rows.size(), 100U);
    EXPECT_TRUE(view().has_more);
    EXPECT_EQ(view().total, 120U);
    EXPECT_EQ(text_of("favorite-more"), "Load more");

    // Nothing while a load is in flight.
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
        load_more_favorites(v, w, cx);
    });
    EXPECT_EQ(view().list.rows.size(), 100U);
    // The load must end before the click, since a request for more rows is ignored while one is in
    // flight.
    ASSERT_TRUE(settle());

    click("favorite-more");
    // No load is awaited here: the tree already holds all 120 rows, and the click only shows more
    // of them. The total stays the same while the number of rows grows.
    EXPECT_EQ(view().list.rows.size(), 120U);
    EXPECT_FALSE(view().has_more);
    EXPECT_FALSE(element("favorite-more").has_value());

    // Reloaded whole: the same page loads every row shown.
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    // The reload asks for as many rows as are shown. Going back to the first 100 would take rows
    // away from under the user's cursor.
    EXPECT_EQ(view().list.rows.size(), 120U);

    // A fresh page: End comes within ten rows of the end and brings the next page.
    open_page("/favorites?folderId=" + big);
    ASSERT_EQ(view().list.rows.size(), 100U);
    // End goes to the last row shown at that moment, number 99. The rows added by the same key
    // press do not carry the cursor on to row 119.
    press("end");
    EXPECT_EQ(view().list.rows.size(), 120U);
    EXPECT_EQ(view().selected_id, view().list.rows[99].id);
}

// ----- Dialogs

TEST_F(FavoritesView, TheNewFolderDialogRefusesAnEmptyNameAndMakesTheFolder) {
    open_page("/favorites?folderId=" + notes_);
    // The generation goes up once when the dialog opens and once when it closes, so the test
    // expects one more now and two more at the end.
    const std::uint64_t generation = view().dialog_generation;
    choose("new-folder");  // deferred to the end of the choice's update
    // The wait covers the focus too. Keys typed before the name input has the keyboard would go to
    // the view.
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    EXPECT_TRUE(std::holds_alternative<FavoritesDialog::NewFolder>(view().dialog.state));
    EXPECT_EQ(view().dialog_generation, generation + 1);
    EXPECT_TRUE(modal_open());
    EXPECT_EQ(text_of("favorite-dialog-title"), "New favorite folder");

    // A name of spaces is refused; the dialog shows why and stays.
    type_text("   ");
    press("enter");
    EXPECT_EQ(view().notice, "Enter a folder name");
    EXPECT_EQ(text_of("favorite-dialog-notice"), "Enter a folder name");
    EXPECT_TRUE(view().dialog.open());
    // The name is checked before the command is started, so a refusal never puts the view into its
    // busy state.
    EXPECT_FALSE(view().busy);

    type_text("Recipes");
    press("enter");
    // These checks come between the key press and the settling, while the command is still
    // running. The input is read-only for that time, so the name on screen cannot drift from the
    // one being saved.
    EXPECT_TRUE(view().busy);
    EXPECT_EQ(text_of("favorite-dialog-save"), "Working…");
    EXPECT_TRUE(view().name_input->read(app_).edit.read_only);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view().dialog.open());
    EXPECT_EQ(view().dialog_generation, generation + 2);
    EXPECT_FALSE(modal_open());
    EXPECT_EQ(view().notice, std::nullopt);
    EXPECT_FALSE(element("favorite-dialog-layer").has_value());
    EXPECT_FALSE(view().name_input->read(app_).edit.read_only);
    // Made in the folder shown, through the core, and on the page after its reload.
    ASSERT_EQ(view().list.rows.size(), 4U);
    const FavorItemDto& made = view().list.rows.back();
    EXPECT_EQ(made.title, "Recipes");
    EXPECT_TRUE(made.is_folder);
    EXPECT_EQ(made.parent_id, notes_);
    // The row alone could be the view's own guess, so the store is asked as well.
    EXPECT_TRUE(stored(made.id));
}

TEST_F(FavoritesView, ADraftRequestOpensTheCollectDialogAndItsCancelDiscardsTheDraft) {
    open_page("/favorites");
    // The draft is made for Notes while the page shows the top level, so a dialog that simply took
    // the page's folder would fail below.
    FavorRecord record = build_text_favor_record("words to keep", notes_);
    record.name = "Collected";
    const std::string draft = create_collect_draft(favorites_context(host_), record);
    // Asks the core each time it is called, so the same check can serve before the dialog, during
    // the wait and after the cancel.
    const auto draft_exists = [&] {
        return get_collect_draft(favorites_context(host_), Json{{"draftId", draft}}).has_value();
    };
    ASSERT_TRUE(draft_exists());
    const std::uint64_t generation = view().dialog_generation;

    open("/favorites/new?draftId=" + draft + "&focusSearch=1");
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    // The pointer leads into the dialog's own state, so it must not be used once the dialog has
    // closed or changed to another kind.
    const auto* collect = std::get_if<FavoritesDialog::Collect>(&view().dialog.state);
    ASSERT_NE(collect, nullptr);
    EXPECT_EQ(collect->draft_id, draft);
    EXPECT_EQ(collect->selected_folder_id, notes_);  // the draft's own folder
    // The choices cover other folders as well as the draft's own, so the user can pick a different
    // place.
    EXPECT_TRUE(std::ranges::any_of(collect->choices, [&](const FavoriteFolderChoice& choice) {
        return choice.id == archive_;
    }));
    EXPECT_EQ(view().dialog_generation, generation + 2);  // the request's, then the opening's
    EXPECT_EQ(view().name_input->read(app_).text(), "Collected");
    EXPECT_EQ(view().text_input->read(app_).text(), "words to keep");
    EXPECT_EQ(text_of("favorite-dialog-title"), "Collect clipboard content");

    click("favorite-dialog-cancel");
    EXPECT_FALSE(view().dialog.open());
    // The dialog closes at once, but the draft is discarded by work that may end later, so its
    // disappearance is waited for.
    ASSERT_TRUE(wait_for([&] { return !draft_exists(); }));

    // The draft is gone: a request for it shows why and opens nothing. (The load the request
    // started clears the notice again once it is applied, as every successful load does.)
    with_view([&](View& v, Window& w, Context<View>& cx) {
        open_favorites_request(v, "/favorites?draftId=" + draft, w, cx);
    });
    ASSERT_TRUE(wait_for([&] { return view().notice.has_value(); }));
    EXPECT_EQ(view().notice, std::string(kDraftNotFoundMessage));
    EXPECT_FALSE(view().dialog.open());
    // The load that the request started still has to finish, and its result must not open the
    // dialog after all.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view().dialog.open());
}

TEST_F(FavoritesView, ASavedCollectDialogStoresTheDraftInTheChosenFolder) {
    // The page shows Archive while the draft belongs to Notes. The click on a folder below
    // therefore changes the choice, and the new row can be seen on the page without moving to
    // another folder.
    open_page("/favorites?folderId=" + archive_);
    FavorRecord record = build_text_favor_record("words to keep", notes_);
    record.name = "Collected";
    const std::string draft = create_collect_draft(favorites_context(host_), record);
    open("/favorites/new?draftId=" + draft);
    ASSERT_TRUE(wait_for([&] { return view().dialog.open(); }));
    const auto* collect = std::get_if<FavoritesDialog::Collect>(&view().dialog.state);
    ASSERT_NE(collect, nullptr);
    // Starting with the number of choices marks "not found": if no choice is Archive, the check
    // after the loop stops the test before a wrong row is clicked.
    std::size_t archive_choice = collect->choices.size();
    for (std::size_t i = 0; i < collect->choices.size(); ++i)
        if (collect->choices[i].id == archive_)
            archive_choice = i;
    ASSERT_LT(archive_choice, collect->choices.size());
    click("collect-folder." + std::to_string(archive_choice));
    // The state is fetched anew after the click, so the check does not depend on the earlier
    // pointer still being valid.
    EXPECT_EQ(std::get<FavoritesDialog::Collect>(view().dialog.state).selected_folder_id, archive_);

    click("favorite-dialog-save");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view().dialog.open());
    EXPECT_EQ(view().notice, std::nullopt);
    ASSERT_EQ(view().list.rows.size(), 3U);  // the archive shown, with the new favorite
    // The collected text is placed first in its folder, unlike a new folder, which the dialog test
    // above finds at the end.
    EXPECT_EQ(view().list.rows.front().title, "Collected");
    EXPECT_EQ(view().list.rows.front().parent_id, archive_);
    // A saved draft is used up, just as a cancelled one is discarded, so it cannot be saved a
    // second time.
    EXPECT_FALSE(get_collect_draft(favorites_context(host_), Json{{"draftId", draft}}).has_value());
}

TEST_F(FavoritesView, EscapeInTheNameInputClosesTheDialogAndNothingElse) {
    open_page("/favorites");
    const std::uint64_t generation = view().dialog_generation;
    choose("new-folder");
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    // The text is typed so that the last check means something: an input that was merely hidden
    // would still hold "Draft" when the dialog opens again.
    type_text("Draft");
    press("escape");
    EXPECT_FALSE(view().dialog.open());
    EXPECT_EQ(view().dialog_generation, generation + 2);
    EXPECT_FALSE(modal_open());
    // Escape can also hide the whole window. The count of hides stays at zero because the dialog
    // uses up the key.
    EXPECT_EQ(hides_, 0);  // the window stays
    EXPECT_EQ(row_ids().size(), 5U);

    // Opened again, the name input starts empty; the generation moves on again.
    choose("new-folder");
    ASSERT_TRUE(wait_for([&] { return view().dialog.open(); }));
    EXPECT_EQ(view().dialog_generation, generation + 3);
    EXPECT_EQ(view().name_input->read(app_).text(), "");
}

TEST_F(FavoritesView, ARenameWithAStaleRevisionKeepsTheDialogWithTheCoresError) {
    open_page("/favorites?folderId=" + notes_);
    const std::string target = notes_items_[0];
    choose("rename", target);
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    const auto* rename = std::get_if<FavoritesDialog::Rename>(&view().dialog.state);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->id, target);
    // The dialog keeps the revision the item had when it opened. The save sends it along, and that
    // is how the core can notice the change made in between.
    EXPECT_FALSE(rename->revision.empty());
    EXPECT_EQ(view().name_input->read(app_).text(), "apple pie");

    // Another window renames it meanwhile.
    auto changed =
        update_favor_item(favorites_context(host_), Json{{"id", target}, {"title", "plum pie"}});
    ASSERT_TRUE(changed.has_value()) << changed.error().message;

    // The text is added behind the name already in the field, giving "apple pie tart". The
    // revision held by the dialog is out of date by now.
    type_text(" tart");
    press("enter");
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().notice, write_conflict_message());
    EXPECT_EQ(text_of("favorite-dialog-notice"), write_conflict_message());
    EXPECT_TRUE(view().dialog.open());
    // After the conflict the input can be edited again and still holds what was typed, so the user
    // loses nothing and may decide what to do.
    EXPECT_FALSE(view().name_input->read(app_).edit.read_only);
    EXPECT_EQ(view().name_input->read(app_).text(), "apple pie tart");
    // The store keeps the other window's name. A save that ignored the revision would have
    // overwritten it.
    EXPECT_EQ(fixture_.read(target).name, "plum pie");
}

TEST_F(FavoritesView, DeletingAFolderWithFavoritesAsksAndAnEmptyOneGoesAtOnce) {
    open_page("/favorites");
    with_view([&](View& v, Window& w, Context<View>& cx) { delete_favorite(v, archive_, w, cx); });
    // The dialog opens inside the same update as the call, so no wait is needed here, unlike for a
    // menu choice.
    const auto* asked = std::get_if<FavoritesDialog::Delete>(&view().dialog.state);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->folder_id, archive_);
    EXPECT_EQ(asked->title, "Archive");
    // The state counts what lies inside, 2 items, while the message counts the folder as well and
    // therefore says 3.
    EXPECT_EQ(asked->inside, 2U);
    EXPECT_FALSE(view().busy);
    draw();
    EXPECT_EQ(text_of("favorite-dialog-title"), "Delete folder \"Archive\"?");
    EXPECT_EQ(text_of("favorite-dialog-message"),
              "This deletes 3 items including all contents. This cannot be undone.");
    EXPECT_TRUE(stored(archive_));

    // Confirmed: the folder goes with what it holds.
    click("favorite-dialog-save");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view().dialog.open());
    EXPECT_FALSE(stored(archive_));
    EXPECT_FALSE(stored(archived_[0]));
    EXPECT_EQ(row_index(archive_), row_ids().size());

    // An empty folder has nothing else to lose, so no question is asked and the command is running
    // as soon as the call returns.
    with_view([&](View& v, Window& w, Context<View>& cx) { delete_favorite(v, empty_, w, cx); });
    EXPECT_FALSE(view().dialog.open());
    EXPECT_TRUE(view().busy);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(stored(empty_));
    EXPECT_EQ(row_index(empty_), row_ids().size());
}

TEST_F(FavoritesView, TheDeleteKeyDeletesTheCurrentItem) {
    open_page("/favorites?folderId=" + notes_ + "&itemId=" + notes_items_[1]);
    // The test depends on the second row being current. The key would otherwise delete a different
    // item.
    ASSERT_EQ(view().selected_id, notes_items_[1]);
    press("delete");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(stored(notes_items_[1]));
    EXPECT_EQ(row_ids(), (std::vector<std::string>{notes_items_[0], notes_items_[2]}));
    // The selection moves to the next row of the old list that still exists.
    EXPECT_EQ(view().selected_id, notes_items_[2]);
}

// ----- Keys and routed requests

TEST_F(FavoritesView, UpDownHomeAndEndMoveTheCurrentRow) {
    // The first row is current after the load. The steps below build on one another, each starting
    // from the row where the one before ended.
    open_page("/favorites?folderId=" + notes_);
    ASSERT_EQ(view().selected_id, notes_items_[0]);
    struct Step {
        const char* keys;
        std::size_t row;
    };
    // The ends do not wrap: Up on row 0 stays on 0 and the third Down stays on 2. The key counts
    // as handled even when the row does not change.
    for (const Step& step : {Step{"up", 0}, Step{"down", 1}, Step{"down", 2}, Step{"down", 2},
                             Step{"home", 0}, Step{"end", 2}, Step{"up", 1}}) {
        EXPECT_TRUE(press(step.keys)) << step.keys;
        EXPECT_EQ(view().selected_id, notes_items_[step.row]) << step.keys;
        // The id and the path must move together. The path names the folder too, so it can tell
        // rows apart that the id alone could not.
        EXPECT_EQ(view().selected_path, (std::vector<std::string>{notes_, notes_items_[step.row]}))
            << step.keys;
    }
    // The current row is drawn in the selection look, the others are not.
    ASSERT_TRUE(element(row_element(1)).has_value());
    EXPECT_TRUE(element(row_element(1))->background.has_value());
    // The background has to differ from the neighbours on both sides, since a colour shared by all
    // rows would pass the check above.
    EXPECT_NE(element(row_element(1))->background, element(row_element(0))->background);
    EXPECT_NE(element(row_element(1))->background, element(row_element(2))->background);
}

TEST_F(FavoritesView, RoutedKeysMoveTheCursorAndTypeIntoTheSearch) {
    open_page("/favorites?folderId=" + notes_);
    struct Case {
        Json key;
        std::size_t row;
    };
    // The keys arrive under two names, with and without "Arrow", and both must work. F5 has no
    // meaning for the page: the request is still taken and the current row stays at 2.
    for (const Case& c : {Case{"End", 2}, Case{"ArrowUp", 1}, Case{"Home", 0}, Case{"Up", 0},
                          Case{"Down", 1}, Case{"ArrowDown", 2}, Case{"F5", 2}}) {
        EXPECT_TRUE(request(K::RoutedKey, Json{{"key", c.key}})) << c.key;
        EXPECT_EQ(view().selected_id, notes_items_[c.row]) << c.key;
    }
    // Left and Right step the category filter of the list layouts, cyclically.
    EXPECT_TRUE(request(K::RoutedKey, Json{{"key", "Left"}}));
    // The categories run from 0 to 4, so a step to the left from 0 wraps around to 4, and the step
    // to the right leads back to 0.
    EXPECT_EQ(view().list.category_filter, 4);  // links: none of the notes
    EXPECT_TRUE(row_ids().empty());
    EXPECT_TRUE(request(K::RoutedKey, Json{{"key", "ArrowRight"}}));
    EXPECT_EQ(view().list.category_filter, 0);
    EXPECT_EQ(row_ids(), notes_items_);
    // With no current item, Down makes the second row current.
    with_view([](View& v, Window&, Context<View>&) { v.selected_id.clear(); });
    EXPECT_TRUE(request(K::RoutedKey, Json{{"key", "Down"}}));
    EXPECT_EQ(view().selected_id, notes_items_[1]);

    // Typing: digits and characters are appended, Backspace takes the last character whole.
    EXPECT_TRUE(request(K::RoutedChar, Json{{"character", "c"}}));
    EXPECT_TRUE(request(K::RoutedChar, Json{{"character", "h"}}));
    // Digits come as a request of their own, with a number and not a character, and must end up in
    // the same text.
    EXPECT_TRUE(request(K::RoutedDigit, Json{{"digit", 7}, {"is_repeat", false}}));
    EXPECT_TRUE(request(K::RoutedChar, Json{{"character", "é"}}));
    EXPECT_EQ(view().list.search_text, "ch7é");
    EXPECT_EQ(search_field_text(), "ch7é");
    EXPECT_TRUE(request(K::RoutedBackspace));
    // The first Backspace removes "é", which takes two bytes in UTF-8, and the second removes "7".
    // Cutting a single byte would leave a broken character behind.
    EXPECT_TRUE(request(K::RoutedBackspace));
    EXPECT_EQ(view().list.search_text, "ch");
    EXPECT_EQ(search_field_text(), "ch");
    // Typing through the host starts a load just as typing in the field does, so the rows are
    // checked after it has settled.
    EXPECT_TRUE(view().in_flight);
    ASSERT_TRUE(settle());
    EXPECT_EQ(row_ids(), std::vector<std::string>{notes_items_[2]});  // cherry jam
    // A digit out of range adds nothing.
    EXPECT_TRUE(request(K::RoutedDigit, Json{{"digit", 12}}));
    EXPECT_EQ(view().list.search_text, "ch");
}

TEST_F(FavoritesView, RoutedTabCyclesTheCategoryThroughAllToLinks) {
    open_page("/favorites");
    struct Case {
        std::uint8_t from;
        bool shift;
        std::uint8_t to;
    };
    // 6 lies outside the cycle of 0 to 4 and is treated like 0, so the next step gives 1. Shift
    // goes the other way and wraps from 0 to 4.
    for (const Case& c : {Case{0, false, 1}, Case{4, false, 0}, Case{6, false, 1}, Case{0, true, 4},
                          Case{1, true, 0}}) {
        // The field is set directly, without rebuilding the rows, because this loop looks at the
        // number alone. The rows are checked separately below.
        with_view([&](View& v, Window&, Context<View>&) { v.list.category_filter = c.from; });
        EXPECT_TRUE(request(K::RoutedTab, Json{{"shift", c.shift}}));
        EXPECT_EQ(view().list.category_filter, c.to) << int(c.from) << " " << c.shift;
    }
    // Text: the three text items of the top level are the rows; All again: every row.
    with_view([](View& v, Window&, Context<View>&) { v.list.category_filter = 0; });
    EXPECT_TRUE(request(K::RoutedTab, Json{{"shift", false}}));
    // The text category leaves out the folders, so the one text at the top level is the only row.
    EXPECT_EQ(row_ids(), std::vector<std::string>{loose_});
    EXPECT_TRUE(request(K::RoutedTab, Json{{"shift", true}}));
    EXPECT_EQ(row_ids().size(), 5U);
}

TEST_F(FavoritesView, WhileADialogIsOpenRoutedRequestsAreTakenAndOnlyEscapeActs) {
    open_page("/favorites?folderId=" + notes_);
    choose("new-folder");
    ASSERT_TRUE(wait_for([&] { return view().dialog.open(); }));
    const std::string selected = view().selected_id;
    // The request is reported as taken although nothing moves. Reporting it as refused would let
    // it be handled elsewhere while the dialog is open.
    EXPECT_TRUE(request(K::RoutedKey, Json{{"key", "Down"}}));
    EXPECT_TRUE(request(K::RoutedChar, Json{{"character", "x"}}));
    EXPECT_EQ(view().selected_id, selected);
    EXPECT_TRUE(view().list.search_text.empty());
    EXPECT_TRUE(view().dialog.open());
    EXPECT_TRUE(request(K::RoutedEscape));
    EXPECT_FALSE(view().dialog.open());
    EXPECT_FALSE(modal_open());

    // Not taken: a menu's end that names no open menu, anything while the page is hidden.
    EXPECT_FALSE(request(K::RouteOwnerReleased, Json{{"owner_id", 99}}));
    with_view([](View& v, Window& w, Context<View>& cx) { deactivate_favorites_page(v, w, cx); });
    // A hidden page must refuse the key, or it would use up input meant for what is shown instead.
    EXPECT_FALSE(request(K::RoutedKey, Json{{"key", "Down"}}));
}

TEST_F(FavoritesView, ARoutedEscapeConfirmsTheWindowsSession) {
    open_page("/favorites");
    // The history window shown and holding the keyboard; the request as the host queued it.
    const auto escape_now = [&] {
        SurfaceRequestEnvelope envelope;
        envelope.request.kind = kind_byte(K::RoutedEscape);
        // The lock lasts until the lambda returns and is free again before the envelope is sent.
        // The flags and the two numbers are set and read under it together, so they describe one
        // and the same moment.
        auto state = host_.state->lock();
        state->input_routing.history_window_visible = true;
        state->history_window_focused = true;
        // Copying the current token and generation makes the envelope belong to the present
        // session. The test below spoils the token alone, to show that it is checked.
        envelope.host_state_token = state->surface_bookkeeping.host_state_token;
        envelope.generation = state->surface_bookkeeping.clipboard_generation;
        return envelope;
    };
    const auto visible = [&] {
        return host_.state->lock()->input_routing.history_window_visible;
    };

    // A token of another host state: the page takes the request and the window stays.
    SurfaceRequestEnvelope stale = escape_now();
    // Flipping all bits of a byte is sure to change it, whatever value the token has.
    stale.host_state_token[0] ^= 0xFF;
    // Being taken and having an effect are two things: the page reports the request as its own,
    // yet the window may not be hidden on behalf of another session.
    EXPECT_TRUE(request(stale));
    EXPECT_TRUE(visible());

    // The open list-display popover takes the Escape: it closes and the window stays.
    with_view([](View& v, Window&, Context<View>& cx) {
        // The flag is set by hand, and the notification makes the view draw the open popover.
        v.list_settings_open = true;
        cx.notify();
    });
    EXPECT_TRUE(request(escape_now()));
    EXPECT_FALSE(view().list_settings_open);
    EXPECT_TRUE(visible());

    // The current session: the host hides the window.
    EXPECT_TRUE(request(escape_now()));
    EXPECT_FALSE(visible());
}

TEST_F(FavoritesView, AMenuEndsWithItsRouteOwnership) {
    open_page("/favorites");
    // The simulated desktop gets one monitor of 1280 x 800 with the cursor at 200, 300 inside it,
    // so the menu has a real place to open.
    fixture_.status.desktop.display().set_monitors({platform::sim_monitor({0, 0, 1280, 800})});
    fixture_.status.desktop.set_cursor_position(ScreenPoint{200, 300});
    {
        // The history window is shown (a menu may own the keyboard route only then), and so is
        // the main window, which takes the route over below.
        auto state = host_.state->lock();
        state->input_routing.history_window_visible = true;
        state->input_routing.management_window_visible = true;
    }
    // The surface and the token are read under one lock, so the pair cannot mix two owners.
    const auto owner = [&] {
        auto state = host_.state->lock();
        return std::pair(state->input_routing.route_owner_surface,
                         state->input_routing.route_owner_token);
    };
    click("favorite-add");
    ASSERT_TRUE(view().menu_open) << view().notice.value_or("");
    EXPECT_EQ(view().menu_target, std::string());
    EXPECT_EQ(owner(), std::pair(std::optional<std::string>("clipboard"), view().menu_session));

    // The host ends the menu's session: the page closes its menu.
    EXPECT_FALSE(request(K::RouteOwnerReleased, Json{{"owner_id", view().menu_session + 1}}));
    EXPECT_TRUE(view().menu_open);
    EXPECT_TRUE(request(K::RouteOwnerReleased, Json{{"owner_id", view().menu_session}}));
    EXPECT_FALSE(view().menu_open);
    // Closing the menu also gives the route back, so that keys are no longer sent to a menu that
    // is gone.
    EXPECT_EQ(owner().first, std::nullopt);

    // Another owner took the route meanwhile: the next tick closes the menu too.
    click("favorite-add");
    ASSERT_TRUE(view().menu_open);
    // The number is copied while the menu is open, because the checks below still need it after
    // the menu has closed.
    const std::uint64_t session = view().menu_session;
    // The main window takes the route without any message to the page, so the page can notice only
    // by comparing the owner with its own session.
    ASSERT_TRUE(set_input_route_owner(host_, session + 100, "main"));
    with_view([](View& v, Window& w, Context<View>& cx) {
        sync_favorites_page(v, FavoritesPageSync{true, true, false}, w, cx);
    });
    EXPECT_FALSE(view().menu_open);
    // ... and leaves the other owner's route alone.
    EXPECT_EQ(owner(), std::pair(std::optional<std::string>("main"), session + 100));
}

// ----- Commands

TEST_F(FavoritesView, ASecondCommandWhileOneRunsIsIgnored) {
    open_page("/favorites?folderId=" + notes_);
    // All calls share one update, so the first command cannot finish before the others are made.
    // They are ignored and not queued: after settling, the second item is still stored and no link
    // dialog or error has appeared.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        delete_favorite(v, notes_items_[0], w, cx);
        EXPECT_TRUE(v.busy);
        delete_favorite(v, notes_items_[1], w, cx);
        add_favorite_link(v, std::nullopt, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_FALSE(stored(notes_items_[0]));
    EXPECT_TRUE(stored(notes_items_[1]));
    EXPECT_EQ(row_ids(), (std::vector<std::string>{notes_items_[1], notes_items_[2]}));
    EXPECT_EQ(view().notice, std::nullopt);
}

TEST_F(FavoritesView, ACommandsErrorShowsUnlessTheFolderChangedMeanwhile) {
    open_page("/favorites?folderId=" + notes_);
    // The item is gone from the store but still in the view's rows, so the delete fails in the
    // core and not in the view.
    delete_elsewhere(notes_items_[0]);
    with_view(
        [&](View& v, Window& w, Context<View>& cx) { delete_favorite(v, notes_items_[0], w, cx); });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(view().notice.has_value());
    EXPECT_FALSE(view().notice->empty());
    EXPECT_EQ(text_of("favorite-notice"), *view().notice);

    open("/favorites?folderId=" + notes_);
    EXPECT_EQ(view().notice, std::nullopt);  // a successful load clears it
    delete_elsewhere(notes_items_[1]);
    // The delete starts first and the folder changes within the same update, so the error arrives
    // when Archive is already on display. There it would be about an item the user no longer sees.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        delete_favorite(v, notes_items_[1], w, cx);
        open_favorites_folder(v, archive_, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, archive_);
    EXPECT_EQ(view().notice, std::nullopt);
}

TEST_F(FavoritesView, TheListSettingsPopoverChangesTheDisplayAndClosesOnAPressOutside) {
    open_page("/favorites?folderId=" + notes_);
    EXPECT_FALSE(element("favorite-display-panel").has_value());
    click("favorite-list-settings");
    ASSERT_TRUE(view().list_settings_open);
    const std::optional<InspectedElement> panel = element("favorite-display-panel");
    ASSERT_TRUE(panel.has_value());
    // Just above the footer, just inside the right padding.
    const InspectedElement page = *element("favorites-view");
    EXPECT_FLOAT_EQ(page.bounds.bottom() - panel->bounds.bottom(),
                    tokens_.layout.footer_height + 2);
    EXPECT_FLOAT_EQ(page.bounds.right() - panel->bounds.right(),
                    tokens_.layout.content_padding_x + 2);
    EXPECT_FLOAT_EQ(panel->bounds.size.width, 220);
    // The first hover key copies in execute mode 1.
    EXPECT_EQ(primary_hover_toggle_icon(1), "copy");
    EXPECT_EQ(primary_hover_toggle_icon(2), "paste");
    EXPECT_EQ(primary_hover_toggle_icon(3), "paste");

    // Controls inside the panel act and leave it open.
    const FavoriteDisplay before = view().view_state.display;
    // The display must start out simple, or the click on the detailed style would change nothing
    // and prove nothing.
    ASSERT_FALSE(before.detailed);
    click("favorite-style-detailed");
    EXPECT_TRUE(view().view_state.display.detailed);
    click("favorite-show-time");
    EXPECT_EQ(view().view_state.display.show_time, !before.show_time);
    click("favorite-show-count");
    EXPECT_EQ(view().view_state.display.show_count, !before.show_count);
    click("favorite-hover-edit");
    // The hover buttons begin as primary, edit and delete. Taking out the middle one keeps the
    // order of the other two.
    EXPECT_EQ(view().view_state.display.hover, (std::vector<std::string>{"primary", "delete"}));
    // A click on the panel's own surface, beside its controls, must not count as a press outside.
    click("favorite-display-panel");
    EXPECT_TRUE(view().list_settings_open);
    click("favorite-style-simple");
    EXPECT_FALSE(view().view_state.display.detailed);

    // A press anywhere else closes it, the opening button included, and reaches nothing below.
    const std::string selected = view().selected_id;
    // The click aims at the third row, but the popover's backdrop lies above it and takes the
    // press, so the selection stays as it was.
    click(row_element(2));
    EXPECT_FALSE(view().list_settings_open);
    EXPECT_EQ(view().selected_id, selected);
    EXPECT_FALSE(element("favorite-display-backdrop").has_value());
    click("favorite-list-settings");
    ASSERT_TRUE(view().list_settings_open);
    // The second click closes the popover and must not open it again. Without the backdrop the
    // button would receive the press too.
    click("favorite-list-settings");
    EXPECT_FALSE(view().list_settings_open);
}

TEST_F(FavoritesView, AClickOnAFolderRowOpensItAndUpGoesBack) {
    open_page("/favorites");
    // The row that leads up exists in the layouts without a sidebar, so the test changes to the
    // plain list first.
    use_layout(FavoritesLayout::List);
    const std::size_t notes_row = row_index(notes_);
    // Guards the index: a missing folder would give the number of rows, and the click would aim at
    // a row that does not exist.
    ASSERT_LT(notes_row, row_ids().size());
    click(row_element(notes_row));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, notes_);
    EXPECT_EQ(row_ids(), notes_items_);
    EXPECT_EQ(text_of("favorite-up-title"), "Notes");
    // Opening a folder stays inside the page, so nothing may be asked of the window that holds it.
    EXPECT_TRUE(events_.empty());

    click("favorite-up");
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, std::nullopt);
    EXPECT_EQ(row_ids().size(), 5U);
}

TEST_F(FavoritesView, TheFooterSwitchesLayoutsSortsAndAsksTheWindowForPanelAndSettings) {
    open_page("/favorites?folderId=" + notes_);
    ASSERT_EQ(view_layout(view()), FavoritesLayout::SidebarList);
    ASSERT_TRUE(element("favorite-folders-scroll-region").has_value());
    struct Step {
        const char* button;
        FavoritesLayout after;
    };
    // The steps follow one another and end where they began: from 0 to 3, 1, 2 and back to 0. The
    // sidebar button keeps list or tree, and the layout button keeps the sidebar, as the partner
    // functions of the view state do.
    for (const Step& step : {Step{"favorite-sidebar-toggle", FavoritesLayout::List},
                             Step{"favorite-layout", FavoritesLayout::Tree},
                             Step{"favorite-sidebar-toggle", FavoritesLayout::SidebarTree},
                             Step{"favorite-layout", FavoritesLayout::SidebarList}}) {
        // Each switch may start a load, so the test settles before it reads the layout and looks
        // for the sidebar.
        click(step.button);
        ASSERT_TRUE(settle());
        EXPECT_EQ(view_layout(view()), step.after) << step.button;
        const bool sidebar = step.after == FavoritesLayout::SidebarList ||
                             step.after == FavoritesLayout::SidebarTree;
        EXPECT_EQ(element("favorite-folders-scroll-region").has_value(), sidebar) << step.button;
    }

    ASSERT_FALSE(view().list.name_sort);
    click("favorite-sort");
    EXPECT_TRUE(view().list.name_sort);
    click("favorite-sort");
    EXPECT_FALSE(view().list.name_sort);

    // Events from the steps above are dropped, so the list below can be compared as a whole, order
    // included.
    events_.clear();
    click("favorite-open-panel");
    click("favorite-settings");
    // The request for the panel carries the folder on display, while the one for the settings
    // needs no target.
    EXPECT_EQ(events_,
              (std::vector<FavoritesViewEvent>{{FavoritesViewEvent::Kind::OpenPanel, notes_},
                                               {FavoritesViewEvent::Kind::OpenSettings, {}}}));
}

TEST_F(FavoritesView, TheSidebarOpensFoldersAndTheListWidthFollowsTheLayout) {
    open_page("/favorites");
    // 420 px in SidebarList: a 105 px sidebar, 420 - 105 - 8 - 6 - 3 rows.
    EXPECT_FLOAT_EQ(view().list_width, 298);
    // The sidebar takes a quarter of the page's 420 px, which is 105.
    EXPECT_FLOAT_EQ(element("favorite-folders-scroll-region")->bounds.size.width, 105);
    // The folder rows follow the tree's top level: find Notes by its title.
    std::optional<std::string> notes_row;
    // The four folders of the top level have an entry each. The loop finds the one titled Notes,
    // so the test does not depend on their order.
    for (std::size_t i = 0; i < 4; ++i)
        if (texts_within("favorite-folder." + std::to_string(i)) == "Notes")
            notes_row = "favorite-folder." + std::to_string(i);
    ASSERT_TRUE(notes_row.has_value());
    click(*notes_row);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, notes_);
    EXPECT_EQ(row_ids(), notes_items_);
    click("favorite-all");
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, std::nullopt);

    use_layout(FavoritesLayout::List);
    // Without the sidebar only the 6 and the 3 are taken off, which leaves 411. The width has to
    // be worked out again when the layout changes.
    EXPECT_FLOAT_EQ(view().list_width, 420 - 6 - 3);
    EXPECT_FALSE(element("favorite-folders-scroll-region").has_value());
}

TEST_F(FavoritesView, APressWithCtrlAddsTheRowToTheSelectionAndQueuesTheSave) {
    open_page("/favorites?folderId=" + notes_);
    const auto press_row = [&](std::size_t index, uikit::Modifiers modifiers) {
        // The centre is looked up for each press, because the first press may have caused a new
        // drawing.
        const uikit::Point p = element(row_element(index))->bounds.center();
        // The move comes before the press, as with a real mouse, and carries the same modifiers.
        send(uikit::MouseMoveEvent{p, std::nullopt, modifiers});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, modifiers, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, modifiers, 1});
    };
    press_row(0, {});
    EXPECT_EQ(view().selected_id, notes_items_[0]);
    uikit::Modifiers ctrl;
    ctrl.control = true;
    press_row(2, ctrl);
    // The set holds whole paths. Ctrl adds the third row and keeps the first, and the row pressed
    // last becomes the current one.
    EXPECT_EQ(view().selection_set,
              (FavoriteIdPathHashSet{{notes_, notes_items_[0]}, {notes_, notes_items_[2]}}));
    EXPECT_EQ(view().selected_id, notes_items_[2]);
    // The selection reaches the saved state.
    ASSERT_TRUE(wait_for([&] {
        // Contexts are found by layout and folder. None may exist until the queued save has run,
        // so the null test comes first and the wait goes on.
        const auto* context = find_folder_context(view().view_state, view().list.layout, {notes_});
        return context != nullptr && context->selected == FavoriteIdPath{notes_, notes_items_[2]};
    }));
}

// ----- Settings and theme

TEST_F(FavoritesView, TheClipConfigurationsExecuteModeAndHoverPreviewsAreReadStrictly) {
    struct Case {
        Json value;
        std::int32_t mode;
    };
    // Only integers count, so 2.0 and "2" give the default 1. 0x100000002 is cut to its low 32
    // bits, which leaves 2, while 2 to the power of 63 does not fit a signed 64-bit number and
    // gives the default again.
    for (const Case& c : {Case{3, 3}, Case{2.0, 1}, Case{"2", 1}, Case{Json(), 1},
                          Case{std::int64_t{0x100000002}, 2}, Case{std::uint64_t{1} << 63, 1}}) {
        EXPECT_EQ(read_favorites_execute_mode(Json{{"clipListExecuteMode", c.value}}), c.mode)
            << c.value.dump();
    }
    // A configuration that is not an object at all is treated like one without the key.
    EXPECT_EQ(read_favorites_execute_mode(Json::array()), 1);
    EXPECT_TRUE(
        read_favorites_hover_previews_disabled(Json{{"clipListImageHoverPreviewEnabled", false}}));
    // The text "false" is not the boolean false, so the previews stay on. They are switched off by
    // a real boolean alone.
    EXPECT_FALSE(read_favorites_hover_previews_disabled(
        Json{{"clipListImageHoverPreviewEnabled", "false"}}));
    EXPECT_FALSE(read_favorites_hover_previews_disabled(Json::object()));

    open_page("/favorites");
    with_view([](View& v, Window&, Context<View>& cx) {
        apply_favorites_display_settings(
            v, Json{{"clipListExecuteMode", 2}, {"clipListImageHoverPreviewEnabled", false}}, cx);
    });
    EXPECT_EQ(view().execute_mode, 2);
    EXPECT_TRUE(view().hover_previews_disabled);
}

TEST_F(FavoritesView, ASameThemeChangesNothingAndADarkOneRecoloursTheInputs) {
    open_page("/favorites");
    const uikit::Rgba light(theme_color_hsla(tokens_.themes.light.search_background));
    const uikit::Rgba dark(theme_color_hsla(tokens_.themes.dark.search_background));
    // If the two themes shared this colour, the checks below could not tell whether the inputs
    // were recoloured.
    ASSERT_NE(light, dark);
    EXPECT_EQ(view().search_input->read(app_).background_color, light);
    with_view(
        [&](View& v, Window&, Context<View>& cx) { apply_favorites_theme(v, tokens_, false, cx); });
    EXPECT_FALSE(view().dark);
    EXPECT_EQ(view().name_input->read(app_).background_color, light);
    with_view(
        [&](View& v, Window&, Context<View>& cx) { apply_favorites_theme(v, tokens_, true, cx); });
    EXPECT_TRUE(view().dark);
    // The inputs of the dialogs are recoloured too, although no dialog is open, so they are right
    // when one opens later.
    for (const uikit::Rgba background : {view().search_input->read(app_).background_color,
                                         view().name_input->read(app_).background_color,
                                         view().text_input->read(app_).background_color})
        EXPECT_EQ(background, dark);
}

// ----- The page drawn

using favorites_test::Look;
using favorites_test::look_name;

// Runs the drawing tests once for each look, a pair of theme and language. The helpers below pick
// the expected text and colours from the same parameter that sets up the page.
class FavoritesViewLook : public FavoritesView, public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        FavoritesView::SetUp();
        // The language belongs to the whole process and not to the view, so each look sets it,
        // English included, and does not rely on what an earlier test left.
        set_process_resolved_ui_language(GetParam().chinese ? UiLanguageCode::Chinese
                                                            : UiLanguageCode::English);
    }
    std::string ui(const char* chinese, const char* english) const {
        return GetParam().chinese ? chinese : english;
    }
    const ThemeTokens& palette() const {
        return GetParam().dark ? tokens_.themes.dark : tokens_.themes.light;
    }
    // Renders the window as it stands and stores it under the given name. The name must contain
    // the look, or the looks would overwrite each other's pictures.
    void save_picture(const std::string& name) {
        const uikit::RgbaImage image =
            window_.any()
                .update(app_, [](Window& w, App&) { return w.render_to_image(); })
                .value_or(uikit::RgbaImage{});
        const auto saved = image.save_png((picture_dir() / (name + ".png")).string());
        EXPECT_TRUE(saved.has_value()) << saved.error();
    }
    // The name comes from the function that also names the test instances, so a picture can be
    // matched to its test. The index passed along is a fixed 0.
    std::string look() const { return look_name(::testing::TestParamInfo<Look>(GetParam(), 0)); }
};

TEST_P(FavoritesViewLook, AFolderPageShowsItsHeaderRowsAndFooter) {
    open_page("/favorites?folderId=" + notes_ + "&itemId=" + notes_items_[1], GetParam().dark);
    use_layout(FavoritesLayout::List);
    const InspectedElement page = *element("favorites-view");
    EXPECT_EQ(page.bounds, element("page-body")->bounds);
    EXPECT_EQ(text_of("favorite-up-label"), ui("上级", "Up"));
    EXPECT_EQ(text_of("favorite-up-title"), "Notes");
    EXPECT_EQ(texts_within("favorite-count"), ui("3 项", "3 items"));
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string row = row_element(i);
        ASSERT_TRUE(element(row).has_value()) << row;
        // A row may draw more than its title, so the title is searched for within the row's texts
        // and not compared with all of them.
        EXPECT_NE(texts_within(row).find(row_titles()[i]), std::string::npos) << texts_within(row);
        // Each row lies within the page, across most of its width.
        EXPECT_GE(element(row)->bounds.left(), page.bounds.left()) << row;
        EXPECT_LE(element(row)->bounds.right(), page.bounds.right()) << row;
        // A row squeezed by a layout mistake would still lie within the page, so its width is
        // checked as well.
        EXPECT_GT(element(row)->bounds.size.width, page.bounds.size.width * 0.9f) << row;
        EXPECT_GE(element(row)->bounds.top(), element("favorite-up")->bounds.bottom()) << row;
    }
    EXPECT_EQ(row_titles(), (std::vector<std::string>{"apple pie", "banana bread", "cherry jam"}));
    EXPECT_TRUE(element(row_element(1))->background.has_value());
    // The item named in the route is the second row, so it must look different from the first.
    EXPECT_NE(element(row_element(1))->background, element(row_element(0))->background);
    // The footer's Add is an icon button like its neighbours.
    EXPECT_FLOAT_EQ(element("favorite-add")->bounds.size.width, tokens_.layout.icon_button_size);
    EXPECT_FALSE(element("favorite-more").has_value());
    EXPECT_FALSE(element("favorite-notice").has_value());
    EXPECT_FALSE(element("favorite-dialog-layer").has_value());
    // The footer ends the page.
    EXPECT_FLOAT_EQ(element("favorite-footer")->bounds.bottom(), page.bounds.bottom());
    // The picture is taken at the end, when the page is in the state the checks have described.
    save_picture("folder-" + look());
}

TEST_P(FavoritesViewLook, TheTopLevelAndAnEmptyFolderSayWhatTheyShow) {
    open_page("/favorites", GetParam().dark);
    EXPECT_EQ(texts_within("favorite-all"), ui("全部", "All"));
    EXPECT_FALSE(element("favorite-up").has_value());
    EXPECT_EQ(texts_within("favorite-count"), ui("5 项", "5 items"));
    // The count of a folder row is drawn under a name made from the row's path, so the path has to
    // be turned into its key first.
    const std::string notes_key =
        favorite_row_path_key(row_context_path(view(), row_index(notes_)));
    EXPECT_EQ(text_of("favorite-count-" + notes_key), "3");
    save_picture("top-" + look());

    open("/favorites?folderId=" + empty_);
    EXPECT_EQ(text_of("favorite-empty"), ui("暂无收藏项", "No favorites"));
    // The same empty folder gives another text once a search is set, since the search may be the
    // reason why nothing is shown.
    open("/favorites?folderId=" + empty_ + "&query=zzz");
    EXPECT_EQ(text_of("favorite-empty"), ui("没有匹配的项目", "No matching items"));
}

TEST_P(FavoritesViewLook, ADialogIsDrawnOverThePageWithItsNotice) {
    open_page("/favorites?folderId=" + notes_, GetParam().dark);
    choose("new-folder");
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    // Enter on the untouched, empty name brings the refusal, which puts a notice into the dialog
    // for the picture.
    press("enter");
    const std::string refusal = ui("请输入收藏夹名称", "Enter a folder name");
    EXPECT_EQ(text_of("favorite-dialog-notice"), refusal);
    EXPECT_EQ(text_of("favorite-dialog-title"), ui("新建收藏夹", "New favorite folder"));
    EXPECT_EQ(text_of("favorite-dialog-save"), ui("保存", "Save"));
    EXPECT_EQ(text_of("favorite-dialog-cancel"), ui("取消", "Cancel"));
    // The layer covers the page exactly, so no part of the page below can be reached beside the
    // dialog.
    EXPECT_EQ(element("favorite-dialog-layer")->bounds, element("favorites-view")->bounds);
    EXPECT_EQ(element("favorite-dialog")->background,
              uikit::Rgba(theme_color_hsla(palette().surface)));
    save_picture("dialog-" + look());

    click("favorite-dialog-cancel");
    EXPECT_FALSE(view().dialog.open());
    EXPECT_FALSE(element("favorite-dialog-layer").has_value());
}

// --- The tree layouts and the remembered view state

TEST_F(FavoritesView, TheTreeLayoutShowsTheFlattenedTreeAndLeftRightOpenAndClose) {
    open_page("/favorites");
    with_view([](View& v, Window& w, Context<View>& cx) {
        set_favorites_layout(v, static_cast<std::uint8_t>(FavoritesLayout::Tree), w, cx);
    });
    ASSERT_TRUE(settle());
    // Folders closed: the top level only, each row with its path.
    ASSERT_EQ(view().list.tree_rows.size(), view().list.rows.size());
    // The top level has five entries. Nothing is open yet, so no entry from inside a folder is
    // among the rows.
    EXPECT_EQ(view().list.rows.size(), 5u);
    for (const TreeRow& row : view().list.tree_rows)
        EXPECT_EQ(row.path, std::vector<std::string>{row.item_id});

    // Right on the closed "Notes" opens it; Right again steps into it; Left goes back up and
    // Left once more closes it.
    const std::size_t notes = row_index(notes_);
    // The index found above stays valid throughout, because the rows of an opened folder are
    // placed below it.
    with_view([&](View& v, Window&, Context<View>&) { select_favorite_row(v, notes); });
    // Takes 1 for Right and -1 for Left. What a step does depends on the current row: it opens or
    // closes a folder, or moves between a folder and its first entry.
    const auto step = [&](int direction) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            step_favorites_left_right(v, direction, w, cx);
        });
    };
    step(1);
    // The three notes join the five rows. Nothing is loaded for this, so the rows can be checked
    // without settling.
    EXPECT_EQ(view().list.rows.size(), 8u);
    EXPECT_TRUE(view().list.tree_rows[notes].expanded);
    EXPECT_EQ(view().list.tree_rows[notes + 1].path,
              (std::vector<std::string>{notes_, notes_items_[0]}));
    step(1);
    EXPECT_EQ(view().selected_path, (std::vector<std::string>{notes_, notes_items_[0]}));
    // The first Left moves from the entry to its folder and leaves it open. Only the second one,
    // made on the folder itself, closes it.
    step(-1);
    EXPECT_EQ(view().selected_path, std::vector<std::string>{notes_});
    step(-1);
    EXPECT_EQ(view().list.rows.size(), 5u);
    EXPECT_FALSE(view().list.tree_rows[notes].expanded);

    // A search shows every folder open; a folder collapsed during it opens again when the
    // search text changes.
    with_view([](View& v, Window& w, Context<View>& cx) {
        // "e" is found in "apple pie", so its row shows up although Notes was closed just before
        // the search.
        v.list.search_text = "e";
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    const auto shown = [&](const std::string& id) {
        const std::vector<std::string> ids = row_ids();
        return std::ranges::find(ids, id) != ids.end();
    };
    ASSERT_TRUE(shown(notes_items_[0]));  // "apple pie"
    with_view([&](View& v, Window& w, Context<View>& cx) {
        toggle_favorite_expanded(v, {notes_}, w, cx);
    });
    EXPECT_FALSE(shown(notes_items_[0]));
    with_view([](View& v, Window& w, Context<View>& cx) {
        // "ea" is found in "banana bread" but not in "apple pie", so the check below looks for the
        // second note.
        v.list.search_text = "ea";
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown(notes_items_[1]));  // "banana bread"
}

TEST_F(FavoritesView, OpeningAndClosingTreeFoldersGivesTheRowsOfAFullRebuild) {
    // Beside the suite's folders: a folder inside "Notes", a long folder to scroll in, and a
    // folder that is the last row of the top level.
    const std::string recipes = make_folder("Recipes", notes_);
    (void)add_texts(recipes, {"scones", "shortbread"});
    // The long folder has 30 rows, so the list can be scrolled until its top row lies inside that
    // folder.
    const std::string big = make_folder("Big");
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back("line " + std::to_string(i));
    const std::vector<std::string> big_items = add_texts(big, lines);
    const std::string last = make_folder("Last");
    (void)add_texts(last, {"final word", "epilogue"});
    // The folders are all made before the page opens, so the first load already has them in its
    // tree.
    open_page("/favorites");
    use_layout(FavoritesLayout::Tree);

    // Lists the height of each row as the list has measured it. No value means that the row has
    // not been measured yet.
    const auto heights = [&] {
        std::vector<std::optional<float>> measured;
        for (std::size_t i = 0; i < view().list.list_state.item_count(); ++i)
            measured.push_back(view().list.list_state.item_height(i));
        return measured;
    };
    // The top row is named by its path and not by its index, because the index changes when a
    // folder above it opens or closes.
    const auto row_at_top = [&] {
        const uikit::ListOffset top = view().list.list_state.logical_scroll_top();
        return std::pair{view().list.tree_rows.at(top.item_ix).path, top.offset_in_item};
    };
    // Toggles `path` as the page does and checks the outcome against the full rebuild the page
    // makes after a load: the same rows, tree rows, keys, selection and scroll position, and the
    // list's measurements kept exactly where the full reconcile's splices keep them.
    const auto toggle_and_compare = [&](const FavoriteIdPath& path, const char* step) {
        // Drawing first lets the list measure the rows in sight. Otherwise there would be few
        // heights whose survival could be checked.
        draw();
        // The keys are copied, because the toggle changes the view's own list and the plan below
        // needs both the old and the new one.
        const std::vector<FavoriteRowKey> old_keys = view().list.row_keys;
        std::vector<std::optional<float>> expected = heights();
        const auto top_before = row_at_top();
        with_view([&](View& v, Window& w, Context<View>& cx) {
            toggle_favorite_expanded(v, path, w, cx);
        });
        const FavoriteListModel& list = view().list;
        // The positions in the plan refer to the old list, so the steps are applied from the last
        // to the first. With steps at 2 and 7, doing the one at 2 first would shift everything
        // that the one at 7 refers to.
        for (const SpliceOp& op :
             plan_row_splices_by(std::span<const FavoriteRowKey>(old_keys),
                                 std::span<const FavoriteRowKey>(list.row_keys),
                                 FavoriteRowKeyHash{}) |
                 std::views::reverse) {
            expected.erase(expected.begin() + op.old_start, expected.begin() + op.old_end);
            // Rows that are new to the list have no height yet, so they enter the expected list
            // without a value.
            expected.insert(expected.begin() + op.old_start, op.insert_count, std::nullopt);
        }
        EXPECT_EQ(heights(), expected) << step;
        // The list is held by reference, and the rebuild below works on that same list. Without
        // these copies the result would be compared with itself.
        const std::vector<FavorItemDto> rows = list.rows;
        const std::vector<TreeRow> tree_rows = list.tree_rows;
        const std::vector<FavoriteRowKey> keys = list.row_keys;
        const FavoriteIdPath selected = view().selected_path;
        const std::string selected_id = view().selected_id;
        const uikit::ListOffset top = list.list_state.logical_scroll_top();
        const std::size_t total = view().total;
        // The full rebuild is the yardstick: the toggle changes a part of the list, and running
        // the rebuild afterwards must find nothing different.
        with_view([](View& v, Window&, Context<View>&) { rebuild_favorites_rows(v); });
        EXPECT_EQ(view().list.rows, rows) << step;
        EXPECT_EQ(view().list.tree_rows, tree_rows) << step;
        EXPECT_EQ(view().list.row_keys, keys) << step;
        EXPECT_EQ(view().selected_path, selected) << step;
        EXPECT_EQ(view().selected_id, selected_id) << step;
        EXPECT_EQ(view().list.list_state.logical_scroll_top(), top) << step;
        EXPECT_EQ(view().total, total) << step;
        EXPECT_EQ(heights(), expected) << step;  // the full rebuild found nothing to splice
        return top_before;
    };

    // The selection sits on "loose end", below the folders opened first.
    const std::size_t loose_row = row_index(loose_);
    // The selected row lies outside the folders toggled first, so its path must survive while its
    // index may shift.
    with_view([&](View& v, Window&, Context<View>&) { select_favorite_row(v, loose_row); });
    const FavoriteIdPath loose_path{loose_};
    toggle_and_compare({notes_}, "a top-level folder");
    toggle_and_compare({notes_, recipes}, "a folder inside it");
    toggle_and_compare({archive_}, "another beside the open one");
    toggle_and_compare({empty_}, "an empty folder");
    toggle_and_compare({last}, "the last row of the list");
    EXPECT_EQ(view().selected_path, loose_path);
    // Seven rows at the top level, four in Notes and two each in Recipes, Archive and Last make
    // 17. The open but empty folder adds none.
    EXPECT_EQ(view().list.rows.size(), 5u + 3u + 2u + 2u + 1u + 2u + 2u);

    // Scrolled into the long folder: opening and closing folders above keeps the top row.
    toggle_and_compare({big}, "the long folder");
    const std::size_t tenth = row_index(big_items[10]);
    with_view([&](View& v, Window&, Context<View>&) {
        // The 5 px put the top edge inside a row, so the offset within the row has to be kept as
        // well as the row itself.
        v.list.list_state.scroll_to(uikit::ListOffset{tenth, 5});
    });
    // The drawing lets the list settle on its scroll position before it is noted for the
    // comparisons.
    draw();
    const auto top = row_at_top();
    EXPECT_EQ(top.first, (FavoriteIdPath{big, big_items[10]}));
    toggle_and_compare({notes_}, "a folder above the top row closed");
    // Closing Notes takes rows away above the top row. A position kept as a plain index would now
    // show a row further down.
    EXPECT_EQ(row_at_top(), top);
    toggle_and_compare({notes_}, "and opened again");
    EXPECT_EQ(row_at_top(), top);
    toggle_and_compare({big}, "the folder holding the top row closed");

    // Closing the folder of the selected row selects the folder.
    const std::size_t bread_row = row_index(notes_items_[1]);
    // Notes is open at this point, so the row of its second note exists and can be selected.
    with_view([&](View& v, Window&, Context<View>&) { select_favorite_row(v, bread_row); });
    toggle_and_compare({notes_}, "the folder of the selection closed");
    EXPECT_EQ(view().selected_path, FavoriteIdPath{notes_});

    // A search shows every folder open; closing and opening one shows what a rebuild shows.
    with_view([](View& v, Window& w, Context<View>& cx) {
        v.list.search_text = "e";
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    // A different number than the count of rows means that the row was found, so the note is on
    // display before its folder is closed.
    ASSERT_NE(row_index(notes_items_[0]), view().list.rows.size());  // "apple pie"
    toggle_and_compare({notes_}, "a folder closed in a search");
    EXPECT_EQ(row_index(notes_items_[0]), view().list.rows.size());
    toggle_and_compare({notes_}, "and opened again");
    EXPECT_NE(row_index(notes_items_[0]), view().list.rows.size());

    // The sidebar tree shows the tree below the folder on display.
    with_view([](View& v, Window& w, Context<View>& cx) {
        // The search must be cleared first, since it would show the folders open whatever the
        // remembered state is.
        v.list.search_text.clear();
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    use_layout(FavoritesLayout::SidebarTree);
    with_view([&](View& v, Window& w, Context<View>& cx) {
        open_favorites_folder_path(v, {notes_}, w, cx);
    });
    ASSERT_TRUE(settle());
    // The rows begin below Notes, but their paths still start at the root, so the paths passed to
    // the toggle name Notes too.
    ASSERT_EQ(view().list.tree_rows.at(0).parent_path, FavoriteIdPath{notes_});
    toggle_and_compare({notes_, recipes}, "a folder in the sidebar tree");
    // Three notes, the folder Recipes and its two texts. Recipes was left open in the tree layout,
    // yet this toggle opens it, because the open folders are remembered for each layout and folder
    // separately.
    EXPECT_EQ(view().list.rows.size(), 3u + 1u + 2u);
    toggle_and_compare({notes_, recipes}, "and closed again");
}

TEST_F(FavoritesView, SelectionWithModifiersStaysAmongSiblings) {
    open_page("/favorites?folderId=" + notes_);
    const auto press = [&](std::size_t index, bool toggle, bool extend) {
        with_view([&](View& v, Window&, Context<View>&) {
            select_favorite_row_with_modifiers(v, index, toggle, extend);
        });
    };
    const auto selected = [&] {
        // The set has no fixed order, so its paths are copied and sorted before they are compared.
        std::vector<std::vector<std::string>> paths(view().selection_set.begin(),
                                                    view().selection_set.end());
        std::ranges::sort(paths);
        return paths;
    };
    const auto path = [&](std::size_t i) {
        return std::vector<std::string>{notes_, notes_items_[i]};
    };
    press(0, false, false);
    EXPECT_EQ(selected(), (std::vector<std::vector<std::string>>{path(0)}));
    press(2, false, true);  // Shift: the range from the anchor
    std::vector<std::vector<std::string>> all{path(0), path(1), path(2)};
    // The ids need not sort in the order of the rows, so the expected paths are sorted in the same
    // way as the selected ones.
    std::ranges::sort(all);
    EXPECT_EQ(selected(), all);
    // The row at the far end of the range becomes the current one, while the anchor stays at the
    // first row.
    EXPECT_EQ(view().selected_id, notes_items_[2]);
    press(1, true, false);  // Ctrl on a selected row takes it out
    EXPECT_EQ(selected().size(), 2u);
    // The anchor moves to the row pressed with Ctrl even though the press took that row out of the
    // selection.
    EXPECT_EQ(view().selection_anchor, path(1));
    press(0, false, false);  // a plain press on a selected row keeps the set (for a drag)
    // Reducing the set at the press would make it impossible to drag several rows by one of them.
    EXPECT_EQ(selected().size(), 2u);
}

TEST_F(FavoritesView, AFolderContextComesBackAndTheStateFileOutlivesTheView) {
    open_page("/favorites");
    const std::filesystem::path file = host_.layout->root / "stow-lark-favorites-view-state.json";
    // Notes: its third row is selected; then the view leaves for Archive and comes back.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        open_favorites_folder_path(v, {notes_}, w, cx);
    });
    ASSERT_TRUE(settle());
    // Selecting, queueing the save and leaving happen in one update, so the selection must be
    // stored for Notes before Archive takes its place. The delayed save must not attach it to the
    // new folder.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        select_favorite_row(v, 2);
        queue_favorites_view_state_save(v, cx);
        open_favorites_folder_path(v, {archive_}, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().list.open_folder_id, archive_);
    // Archive has not been visited and has no remembered selection, so its first row becomes the
    // current one.
    EXPECT_EQ(view().selected_id, archived_[0]);
    with_view([&](View& v, Window& w, Context<View>& cx) {
        open_favorites_folder_path(v, {notes_}, w, cx);
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(view().selected_id, notes_items_[2]);

    // The change reaches the file, and a new view reads it: the folder and its selection.
    ASSERT_TRUE(wait_for([&] { return !view().view_state_store->unsaved(); }));
    // The new page is opened only after the save has ended. Opened sooner, it could read the file
    // as it was before the change.
    ASSERT_TRUE(std::filesystem::exists(file));
    open_page("/favorites");
    EXPECT_TRUE(view().state_loaded);
    // The route names no folder, so Notes can have come from the file alone.
    EXPECT_EQ(view().list.open_folder_id, notes_);
    EXPECT_EQ(view().view_state.active_folder, std::vector<std::string>{notes_});
    EXPECT_EQ(view().selected_id, notes_items_[2]);
}

TEST_F(FavoritesView, ADamagedStateFileIsShownAndKept) {
    const std::filesystem::path file = host_.layout->root / "stow-lark-favorites-view-state.json";
    {
        // The stream must be closed at the end of the block, so that the text is on the disk when
        // the page reads it.
        std::ofstream out(file, std::ios::binary);
        out << R"({"layout": "grid"})";
    }
    open_page("/favorites");
    ASSERT_TRUE(view().notice.has_value());
    // The notice names the file, so the user can find and repair it.
    EXPECT_NE(view().notice->find(file.string()), std::string::npos);
    EXPECT_EQ(row_ids().size(), 5u);  // the page works with the defaults
    // The layout is changed after the failed load, since a change is what could tempt the page
    // into writing its own state over the damaged file.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        set_favorites_layout(v, static_cast<std::uint8_t>(FavoritesLayout::List), w, cx);
    });
    ASSERT_TRUE(settle());
    std::ifstream in(file, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, R"({"layout": "grid"})");
}

// A ticket of a binding of the page shown (generation: the page's interaction generation).
BindingSnapshot page_ticket(std::uint64_t generation) {
    // The ticket carries the generation it is given, and the page accepts native events by that
    // number. Passing the page's own generation makes a ticket for it, any other number one for
    // another page.
    auto binding = make_native_binding(7);
    set_binding(*binding, generation, true);
    auto snapshot = issue_binding_snapshot(binding);
    EXPECT_TRUE(snapshot.has_value());
    // A failed expectation does not end the function, so an empty ticket is returned instead of
    // reading a missing value.
    return snapshot ? *snapshot : BindingSnapshot{};
}

TEST_F(FavoritesView, OtherProgramsDragsMarkThePageWhileTheyHoverIt) {
    open_page("/favorites");
    const std::uint64_t generation = view().interaction_generation;
    const BindingSnapshot ticket = page_ticket(generation);
    with_view([&](View& v, Window& w, Context<View>& cx) {
        apply_favorites_native_event(v, native_events::DragHover{true, ticket}, w, cx);
    });
    // The page remembers which drag hovers over it, not just that one does. That is how it can
    // tell the right leave event from a late one.
    EXPECT_EQ(view().native_drag_hover, ticket.sequence);
    // Leaving with another drag's ticket keeps the mark; with its own it clears.
    BindingSnapshot other = ticket;
    // The copy belongs to the same page and differs in its sequence alone, so nothing else can be
    // the reason why the leave event is ignored.
    other.sequence += 5;
    with_view([&](View& v, Window& w, Context<View>& cx) {
        apply_favorites_native_event(v, native_events::DragHover{false, other}, w, cx);
    });
    EXPECT_EQ(view().native_drag_hover, ticket.sequence);
    with_view([&](View& v, Window& w, Context<View>& cx) {
        apply_favorites_native_event(v, native_events::DragHover{false, ticket}, w, cx);
    });
    EXPECT_FALSE(view().native_drag_hover.has_value());
    // A drag of another page, or whose ticket is no longer current, marks nothing.
    const BindingSnapshot older = page_ticket(generation + 1);
    // This ticket has the right generation but is overtaken by the next one issued for the same
    // binding, while the one before it is current and belongs to another page. Each fails one of
    // the two conditions.
    BindingSnapshot stale = page_ticket(generation);
    (void)issue_binding_snapshot(stale.binding);
    with_view([&](View& v, Window& w, Context<View>& cx) {
        apply_favorites_native_event(v, native_events::DragHover{true, older}, w, cx);
        apply_favorites_native_event(v, native_events::DragHover{true, stale}, w, cx);
    });
    EXPECT_FALSE(view().native_drag_hover.has_value());
}

TEST_F(FavoritesView, AnOutgoingDragThatEndedFreesThePageAndShowsItsFailure) {
    open_page("/favorites");
    const std::uint64_t generation = view().interaction_generation;
    with_view([&](View& v, Window& w, Context<View>& cx) {
        // The flag is set by hand, as if a drag had left the page, so the test needs no real drag.
        v.drag_out = true;
        // The end of a drag of an older page changes nothing.
        apply_favorites_native_event(
            v,
            native_events::OutgoingDragFinished{
                std::unexpected(std::string("Dragged file no longer exists: /a")), generation + 1},
            w, cx);
    });
    // Freeing the page here would let the end of an old drag cut short the one still under way.
    EXPECT_TRUE(view().drag_out);
    EXPECT_FALSE(view().notice.has_value());
    // The same failure arrives again, now with the generation of the page shown, so the number
    // alone makes the difference.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        apply_favorites_native_event(
            v,
            native_events::OutgoingDragFinished{
                std::unexpected(std::string("Dragged file no longer exists: /a")), generation},
            w, cx);
    });
    EXPECT_FALSE(view().drag_out);
    EXPECT_EQ(view().notice, "Dragged file no longer exists: /a");
    ASSERT_TRUE(view().click_suppressed_until.has_value());
    // Clicks are ignored until a moment that still lies ahead, so the release of the mouse after a
    // drag is not taken for a click on a row.
    EXPECT_GT(*view().click_suppressed_until, FavoritesClock::now());
    // A message of the interaction layer is the notice too.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        apply_favorites_native_event(
            v, native_events::Message{"Cannot import the native drag format."}, w, cx);
    });
    EXPECT_EQ(view().notice, "Cannot import the native drag format.");
}

TEST_F(FavoritesView, ADragBegunBeforeThePageSawTheLastOneEndMayLeaveThePageToo) {
    open_page("/favorites");
    const std::uint64_t generation = view().interaction_generation;
    const ContentDrag drag =
        start_drag_gesture(DragSource{.kind = DragSource::Kind::Favorite, .parent = std::string()},
                           {"f1"}, {}, 0, 0, "f1");
    with_view([&](View& v, Window&, Context<View>& cx) {
        // The flag is still set from an earlier drag whose end the page has not seen. Beginning a
        // new drag must clear it, or the new one could not be handed over.
        v.drag_out = true;
        v.tree.drag_revision = "r1";
        begin_favorites_drag(v, drag, v.rows_generation, cx);
    });
    ASSERT_TRUE(view().pending_drag.has_value());
    EXPECT_FALSE(view().drag_out);
    // The earlier drag's end, seen while the new one is out, leaves the new one's hand-over.
    with_view([&](View& v, Window& w, Context<View>& cx) {
        // The new drag has left the page by now. The late end carries the right generation, so the
        // generation cannot tell the two drags apart, and the flag must still survive.
        v.drag_out = true;
        apply_favorites_native_event(
            v, native_events::OutgoingDragFinished{Json::object(), generation}, w, cx);
    });
    EXPECT_TRUE(view().drag_out);
    (void)finish_drag_gesture(drag.gesture.get(), DragFinish::Ended);
}

TEST_F(FavoritesView, AnImportOfAnotherPageOrAnotherHostIsDroppedWithoutATrace) {
    open_page("/favorites");
    const std::uint64_t generation = view().interaction_generation;
    DropRoute older;
    older.kind = DropRouteKind::Favorites;
    // One route fails by its generation. The other has the right generation and a current ticket
    // but names no host, so each is dropped for a reason of its own.
    older.snapshot = page_ticket(generation + 1);
    // Made for the page shown, but by a route the host no longer takes (no host at all).
    DropRoute foreign;
    foreign.kind = DropRouteKind::Favorites;
    foreign.snapshot = page_ticket(generation);
    with_view([&](View& v, Window& w, Context<View>& cx) {
        // The mark gets a value of its own, so that any clearing or replacing by the two events
        // would show in the last check.
        v.native_drag_hover = 3;
        apply_favorites_native_event(
            v,
            native_events::DropImported{older,
                                        std::unexpected(std::string("Excluded clipboard data "
                                                                    "cannot be imported."))},
            w, cx);
        apply_favorites_native_event(
            v,
            native_events::DropImported{foreign,
                                        std::unexpected(std::string("Excluded clipboard data "
                                                                    "cannot be imported."))},
            w, cx);
    });
    // Both imports carry an error, which would appear as a notice if either were accepted.
    EXPECT_FALSE(view().notice.has_value());
    EXPECT_EQ(view().native_drag_hover, 3u);
}

// Runs each drawing test once per look and puts the look into its name, the same name that the
// saved pictures carry.
INSTANTIATE_TEST_SUITE_P(FavoritesViewLooks, FavoritesViewLook, favorites_test::all_looks(),
                         look_name);

}  // namespace
}  // namespace qm::favorites_view_test
