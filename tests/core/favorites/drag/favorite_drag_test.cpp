/*
 * Exercises applying and undoing drops on a small tree of favorites, from the JSON request to the
 * stored rows, the saved top-level order and the events sent. The fixture rebuilds the same tree
 * for each of its tests and empties the event list, so a test sees just the events of its own
 * operations. Many tests take a by_id snapshot first and compare it afterwards to prove that a
 * refusal, a replay or an undo left the rows as they were. The last test needs no host and checks
 * how undo parameters are read.
 */
#include "core/favorites/service/favorite_drag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/drag/drag_request.h"
#include "core/host/host_favorites_context.h"
#include "core/model/tables/clip_table.h"
#include "tests/core/favorites/drag/drag_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::Drop;
using test::favorite;
using test::Ids;

// The type is tested first because get<std::string> throws on a value that is not a string.
// Upper-case digits are refused.
bool is_hex_id(const Json& value) {
    return value.is_string() && value.get<std::string>().size() == 32 &&
           value.get<std::string>().find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Folders A [a1, a2, a3, S], S [s1] inside A, B [b1, a2] (a second reference to a2), C [];
// FavorConfig.json orders the top level A, B, C.
class FavoriteDrag : public ::testing::Test, public test::DragHost {
protected:
    // The store has to be open before the first insert. The a2 record names A as its parent
    // although B lists it too, which the tests on second references depend on. Events are drained
    // last, so seeding never counts in a test.
    void SetUp() override {
        open_native_store();
        insert(favorite("A", std::nullopt, true, 1'700'000'000'000, {"a1", "a2", "a3", "S"}));
        insert(favorite("B", std::nullopt, true, 1'700'000'000'001, {"b1", "a2"}));
        insert(favorite("C", std::nullopt, true, 1'700'000'000'002));
        insert(favorite("S", "A", true, 1'700'000'000'003, {"s1"}));
        for (const char* id : {"a1", "a2", "a3"}) {
            insert(favorite(id, "A", false, 1'700'000'000'010));
        }
        insert(favorite("b1", "B", false, 1'700'000'000'011));
        insert(favorite("s1", "S", false, 1'700'000'000'012));
        write_roots({"A", "B", "C"});
        (void)status.events();
    }

    // An unknown id records a failure and gives an empty list, since record falls back to a
    // default record.
    Ids children(const std::string& id) { return record(id).children; }
};

TEST_F(FavoriteDrag, AMoveBetweenFoldersRewritesBothListsAndTheParentsInOneChange) {
    // The items are named against the source's order on purpose. A [a1, a2, a3, S] loses a1 and a3
    // and keeps [a2, S]; the two go in after b1 as a1, a3, so B [b1, a2] becomes [b1, a1, a3, a2].
    auto result = drag({.items = {"a3", "a1"},
                        .source = "A",
                        .target = "B",
                        .anchor = "b1",
                        .placement = "after"});

    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ((*result)["ok"], true);
    EXPECT_EQ((*result)["createdIds"], Json::array());
    EXPECT_EQ((*result)["selectedIds"], Json::array({"a1", "a3"})) << "the source's order";
    EXPECT_TRUE(is_hex_id((*result)["undoId"]));
    // The answer carries the revision after the change, so a caller can use it as the next
    // expectedRevision without another read.
    EXPECT_EQ((*result)["revision"], revision());
    EXPECT_EQ(children("A"), (Ids{"a2", "S"}));
    EXPECT_EQ(children("B"), (Ids{"b1", "a1", "a3", "a2"}));
    EXPECT_EQ(record("a1").parent_id, "B");
    EXPECT_EQ(record("a3").parent_id, "B");
    EXPECT_EQ(record("a1").update_time, favorite("a1", "A", false, 1'700'000'000'010).update_time)
        << "a move keeps the times";

    const std::vector<HostEvent> events = status.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].name, "favoritesChanged");
    // Both folders are named along with the moved items because their child lists changed. The ids
    // come sorted, with upper case before lower case.
    EXPECT_EQ(events[0].payload["upsertIds"], Json::array({"A", "B", "a1", "a3"}));
    // Nothing entered or left the top level, so its saved order stays.
    EXPECT_EQ(saved_roots(), (Ids{"A", "B", "C"}));
    // No journal may remain once the drop is complete.
    EXPECT_FALSE(favorite_drag_journal_path(host.layout->root));
}

TEST_F(FavoriteDrag, MovingASecondReferenceOnlyEditsTheTwoLists) {
    // The drag starts from B, but a2's stored parent is A. Only B's and C's lists change, and the
    // parent would change only if the item left the folder it names as its parent.
    auto result = drag({.items = {"a2"}, .source = "B", .target = "C"});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(children("B"), Ids{"b1"});
    EXPECT_EQ(children("C"), Ids{"a2"});
    EXPECT_EQ(record("a2").parent_id, "A") << "its home stays";
}

TEST_F(FavoriteDrag, TheSameOperationIdAnswersWithTheFirstResultAndRefusesAnotherRequest) {
    // The request is kept so that the very same JSON, operation id included, can be sent twice.
    const Json params = request({.items = {"b1"}, .source = "B", .target = "C"});
    auto first = apply_favorite_drag(favorites_context(host), params);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    (void)status.events();
    // Something else changes the favorites in between.
    ASSERT_TRUE(drag({.items = {"a1"}, .source = "A", .target = "C"}).has_value());
    (void)status.events();
    // Taken after the second drag, so the comparison below shows that the replay neither repeats
    // the first move nor reverts the later one.
    const auto before = by_id();

    // The revision in these params is out of date by now, yet the first answer comes back. The
    // operation id therefore has to be looked up before the revision is checked.
    auto again = apply_favorite_drag(favorites_context(host), params);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(by_id(), before);
    EXPECT_TRUE(status.events().empty());

    // This one carries the current revision, so a refusal can come only from the reused operation
    // id.
    Json changed = params;
    changed["expectedRevision"] = revision();
    // Holds the same members and values, with operationId moved from last to first. Member order
    // counts when requests are compared, so this is another request too.
    Json reordered = Json::object();
    reordered["operationId"] = params["operationId"];
    for (const auto& [key, value] : params.items()) {
        if (key != "operationId") {
            reordered[key] = value;
        }
    }
    for (const Json& other : {changed, reordered}) {
        auto refused = apply_favorite_drag(favorites_context(host), other);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message,
                  "This drag's operation number was already used for another request.");
    }
    EXPECT_EQ(by_id(), before);
}

TEST_F(FavoriteDrag, AStaleRevisionIsAWriteConflictAndChangesNothing) {
    // Built before the other drag, so its revision is the older one. The drag in between leaves b1
    // in B, which means the drop itself would still be possible and the refusal comes from the
    // revision alone.
    Json params = request({.items = {"b1"}, .source = "B", .target = "C"});
    ASSERT_TRUE(drag({.items = {"a1"}, .source = "A", .target = "C"}).has_value());
    (void)status.events();
    const auto before = by_id();

    auto refused = apply_favorite_drag(favorites_context(host), params);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              OperationError::write_conflict(
                  "The favorites were changed in another window; refresh and try again."));
    EXPECT_EQ(by_id(), before);
    EXPECT_TRUE(status.events().empty());
}

TEST_F(FavoriteDrag, RefusedRequestsChangeNothing) {
    // Starts from a request that carries the current revision and then edits it, so a case can
    // break one member while the rest stays as request built it.
    auto with = [&](const Drop& drop, auto&& edit) {
        Json params = request(drop);
        edit(params);
        return params;
    };
    const Drop move{.items = {"a1"}, .source = "A", .target = "C"};
    auto same = [](Json&) {};
    // The limit counts the ids as sent, not the distinct ones: 501 times a1 is refused for its
    // number. 500 times a1 passes that check and fails later, because the source named in that
    // case is B, which does not list a1.
    Ids many(501, "a1");
    Ids most(500, "a1");
    // The message is compared as a prefix, since the text after "The drag request is not valid: "
    // depends on what failed to parse.
    struct Case {
        Json params;
        std::string message;
    };
    // The first cases fail on the shape of the JSON: an unknown member, null for a bool, a missing
    // member, a number among the ids, an array for the whole. The later ones are well formed but
    // do not fit the tree. For instance s1 is refused with source A because it lies in S, one
    // level deeper, and A cannot go into S because A lists S, whether moved or copied.
    const Case cases[] = {
        {with(move, [](Json& p) { p["undo"] = true; }), "The drag request is not valid: "},
        {with(move, [](Json& p) { p["copy"] = nullptr; }), "The drag request is not valid: "},
        {with(move, [](Json& p) { p.erase("placement"); }), "The drag request is not valid: "},
        {with(move, [](Json& p) { p["itemIds"] = Json::array({1}); }),
         "The drag request is not valid: "},
        {Json::array(), "The drag request is not valid: "},
        {with(move, [](Json& p) { p["operationId"] = "   "; }),
         "The drag has no valid operation number."},
        {with(move, [](Json& p) { p["operationId"] = std::string(161, 'x'); }),
         "The drag has no valid operation number."},
        {with(move, [](Json& p) { p["itemIds"] = Json::array(); }),
         "Choose from 1 to 500 favorites."},
        {with(move, [&](Json& p) { p["itemIds"] = many; }), "Choose from 1 to 500 favorites."},
        {with(move, [](Json& p) { p["placement"] = "Before"; }),
         "The drop placement is not valid."},
        {with(move, [](Json& p) { p["anchorId"] = "a1"; }), "The drop placement is not valid."},
        {with(move, [](Json& p) { p["sourceKind"] = "History"; }),
         "The drag comes from an unknown source."},
        {with(move, [](Json& p) { p["sourceParentId"] = "ROOT"; }),
         "The favorites folder's identity is not valid; the top level must use null."},
        {with(move, [](Json& p) { p["targetParentId"] = " C"; }),
         "The favorites folder's identity is not valid; the top level must use null."},
        {with(move, [](Json& p) { p["targetParentId"] = "__oru:detached-orphans"; }),
         "The favorites folder's identity is not valid; the top level must use null."},
        {with(move, [](Json& p) { p["targetParentId"] = "gone"; }),
         "The target or source folder no longer exists."},
        {with(move, [](Json& p) { p["targetParentId"] = "b1"; }),
         "The target or source folder no longer exists."},
        {with({.items = {"s1"}, .source = "A", .target = "C"}, same),
         "The items dragged have moved or are no longer in their folder."},
        {with({.items = {"nobody"}, .source = "A", .target = "C"}, same),
         "The items dragged have moved or are no longer in their folder."},
        {with({.items = {"A"}, .target = "S"}, same),
         "A folder cannot be moved or copied into itself or one of its folders."},
        {with({.items = {"A"}, .target = "A"}, same),
         "A folder cannot be moved or copied into itself or one of its folders."},
        {with({.items = {"A"}, .target = "S", .copy = true}, same),
         "A folder cannot be moved or copied into itself or one of its folders."},
        {with({.items = {"a1"}, .source = "A"}, same),
         "Only folders can be at the top level; drop it into a folder."},
        {with({.items = {"a2"}, .source = "A", .target = "B"}, same),
         "The target folder already holds the chosen items; nothing was changed."},
        {with({.items = {"a1"},
               .source = "A",
               .target = "C",
               .anchor = "gone",
               .placement = "before"},
              same),
         "The drop position no longer exists."},
        {with({.items = {"a1"}, .source = "A", .target = "C", .kind = "history"}, same),
         "A history source cannot name a favorites folder."},
        {with({.items = {"no-clip"}, .target = "C", .kind = "history"}, same),
         "The history item dragged no longer exists."},
        {with({.items = most, .source = "B", .target = "C"}, same),
         "The items dragged have moved or are no longer in their folder."},  // 500 ids pass the
                                                                             // count check
    };
    const auto before = by_id();
    // A refusal that changed the favorites would also make the revision in the remaining requests
    // stale, and they would then fail with the conflict message instead of their own.
    for (const Case& c : cases) {
        auto refused = apply_favorite_drag(favorites_context(host), c.params);
        ASSERT_FALSE(refused.has_value()) << c.params.dump();
        EXPECT_TRUE(refused.error().message.starts_with(c.message))
            << c.params.dump() << " -> " << refused.error().message;
    }
    EXPECT_EQ(by_id(), before);
    EXPECT_EQ(saved_roots(), (Ids{"A", "B", "C"}));
    EXPECT_TRUE(status.events().empty());
}

TEST_F(FavoriteDrag, ADropThatChangesNothingCommitsWithoutUndoOrEvent) {
    const std::string before = revision();
    // Both drops give back A's list as it was. The first names a dragged item as its own anchor.
    // In the second, taking a2 out of [a1, a2, a3, S] and putting it after a1 gives the same four
    // in the same order.
    for (const Drop& drop : {Drop{.items = {"a1", "a2"},
                            .source = "A",
                            .target = "A",
                            .anchor = "a1",
                            .placement = "before"},
                             Drop{.items = {"a2"},
                             .source = "A",
                             .target = "A",
                             .anchor = "a1",
                             .placement = "after"}}) {
        auto result = drag(drop);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        // With nothing to put back, the answer has no undoId at all, so a caller has to test for
        // the member before offering an undo.
        EXPECT_FALSE(result->contains("undoId"));
        EXPECT_EQ((*result)["revision"], before);
    }
    EXPECT_TRUE(status.events().empty());
}

TEST_F(FavoriteDrag, ATopLevelReorderWritesFavorConfigAndTheCacheAndUndoPutsItBack) {
    // FontSize stands for the settings that share the file with the order: writing RootChildren
    // must not lose them.
    write_config_text(R"({"FontSize": 18, "Extra": "kept", "RootChildren": ["A", "B", "C"]})");
    // Without a source or a target this is a reorder of the top level itself: C before A turns [A,
    // B, C] into [C, A, B].
    auto moved = drag({.items = {"C"}, .anchor = "A", .placement = "before"});
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(saved_roots(), (Ids{"C", "A", "B"}));
    // The order is held in the file and in the host's cached config, and the two have to agree
    // after the drop and again after the undo.
    EXPECT_EQ(host.state->lock()->global_config.favor.root_children, (Ids{"C", "A", "B"}));
    EXPECT_FALSE(favorite_drag_journal_path(host.layout->root));
    auto options = load_favor_config(config_path());
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->font_size, 18.0);
    EXPECT_EQ(status.events().size(), 1U) << "a top-level change is announced";

    auto undone = undo_favorite_drag(favorites_context(host), Json{{"undoId", (*moved)["undoId"]}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(saved_roots(), (Ids{"A", "B", "C"}));
    EXPECT_EQ(host.state->lock()->global_config.favor.root_children, (Ids{"A", "B", "C"}));
}

TEST_F(FavoriteDrag, MovingItemsOutOfTheTopLevelKeepsUnknownSavedIdsAtTheEnd) {
    // No record has the id "ghost". Once C has left, the known roots A and B come first in their
    // order and ghost is kept behind them, so [A, ghost, B, C] becomes [A, B, ghost].
    write_roots({"A", "ghost", "B", "C"});
    auto moved = drag({.items = {"C"}, .target = "B", .placement = "into"});
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(saved_roots(), (Ids{"A", "B", "ghost"}));
    EXPECT_EQ(record("C").parent_id, "B");
}

TEST_F(FavoriteDrag, UndoPutsTheRowsBackOnceAndOnlyForTheLastChange) {
    const auto before = by_id();
    // Kept for two uses: as a stale revision for the first undo, and as the value the revision
    // must return to after the undo.
    const std::string revision_before = revision();
    auto moved = drag({.items = {"a1", "a3"}, .source = "A", .target = "C"});
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    (void)status.events();

    // The move has changed the revision since, so this undo is refused as a conflict. The refusal
    // must not use up the undo, because the same undoId has to work right after it.
    const Json stale = {{"undoId", (*moved)["undoId"]}, {"expectedRevision", revision_before}};
    auto refused = undo_favorite_drag(favorites_context(host), stale);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, OperationErrorKind::WriteConflict);

    // A null revision asks for no check, as does leaving the member out.
    const Json params = {{"undoId", (*moved)["undoId"]}, {"expectedRevision", nullptr}};
    auto undone = undo_favorite_drag(favorites_context(host), params);
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ((*undone)["selectedIds"], Json::array({"a1", "a3"}));
    EXPECT_EQ((*undone)["createdIds"], Json::array());
    EXPECT_FALSE(undone->contains("undoId"));
    EXPECT_EQ(by_id(), before);
    // The revision is again the one from before the move, so it depends on what is stored and not
    // on how many changes were made.
    EXPECT_EQ((*undone)["revision"], revision_before);
    const std::vector<HostEvent> events = status.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].payload["upsertIds"], Json::array({"A", "C", "a1", "a3"}));

    // Sending the finished undo again repeats its answer instead of failing, so a caller that
    // missed the first answer can ask again.
    auto again = undo_favorite_drag(favorites_context(host), params);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, *undone);

    // The second drag takes over the undo: the first drag's undoId is refused from then on, even
    // though its own undo was never used.
    auto first = drag({.items = {"b1"}, .source = "B", .target = "C"});
    auto second = drag({.items = {"a2"}, .source = "A", .target = "C"});
    ASSERT_TRUE(first.has_value() && second.has_value());
    auto replaced =
        undo_favorite_drag(favorites_context(host), Json{{"undoId", (*first)["undoId"]}});
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().message, "This can no longer be undone.");
    // A missing, an empty and a numeric undoId get the same message.
    for (const Json& bad : {Json::object(), Json{{"undoId", ""}}, Json{{"undoId", 5}}}) {
        auto missing = undo_favorite_drag(favorites_context(host), bad);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().message, "undoId is required.");
    }
}

TEST_F(FavoriteDrag, ACopiedFolderGetsNewRowsAndTheSourceStaysAsItWas) {
    const auto before = by_id();
    // S is named first, but the plan follows A's list, where a1 stands before S. The new ids
    // therefore come as a1, S and then s1, the child right after its folder.
    auto copied = drag({.items = {"S", "a1"}, .source = "A", .target = "C", .copy = true});
    ASSERT_TRUE(copied.has_value()) << copied.error().message;
    const Json& created = (*copied)["createdIds"];
    ASSERT_EQ(created.size(), 3U);  // S, s1, a1 in plan order: a1 first in A's list
    for (const Json& id : created) {
        EXPECT_TRUE(is_hex_id(id));
    }
    const std::string new_a1 = created[0].get<std::string>();
    const std::string new_s = created[1].get<std::string>();
    const std::string new_s1 = created[2].get<std::string>();
    // The copies made directly in the target are selected; s1's copy lies inside the new S and is
    // left out.
    EXPECT_EQ((*copied)["selectedIds"], Json::array({new_a1, new_s}));
    EXPECT_EQ(children("C"), (Ids{new_a1, new_s}));
    EXPECT_EQ(record(new_s).children, Ids{new_s1});
    EXPECT_EQ(record(new_s1).parent_id, new_s);
    EXPECT_EQ(record(new_s).parent_id, "C");
    auto after = by_id();
    // C is skipped because its child list gained the copies. The other old rows, the copied ones
    // included, must be equal in every compared field.
    for (const auto& [id, record] : before) {
        if (id != "C") {
            EXPECT_EQ(after.at(id), record) << id;
        }
    }

    auto undone =
        undo_favorite_drag(favorites_context(host), Json{{"undoId", (*copied)["undoId"]}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(by_id(), before);
    // The events were not drained after the copy, so the list may still begin with the copy's own;
    // the undo's event is the last one.
    const std::vector<HostEvent> events = status.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload["ids"], created) << "the undo removes the copies";
}

TEST_F(FavoriteDrag, HistoryItemsBecomeFavoritesOfTheTargetAndUndoRemovesThem) {
    ClipRecord clip = new_text_clip(std::string("from history"), std::string("editor"));
    ASSERT_TRUE(insert_clip_item_row(*host.store->lock(), clip, true).has_value());
    // A history drag leaves the source null, because naming a folder for it is refused. The clip
    // id is sent twice on purpose.
    auto added = drag({.items = {clip.id, clip.id}, .target = "C", .kind = "history"});
    ASSERT_TRUE(added.has_value()) << added.error().message;
    ASSERT_EQ((*added)["createdIds"].size(), 1U) << "a repeated id is taken once";
    const std::string id = (*added)["createdIds"][0].get<std::string>();
    // The new favorite has its own id and keeps the clip's id beside it.
    EXPECT_EQ(record(id).source_clip_id, clip.id);
    EXPECT_EQ(record(id).parent_id, "C");
    EXPECT_EQ(children("C"), Ids{id});

    auto undone = undo_favorite_drag(favorites_context(host), Json{{"undoId", (*added)["undoId"]}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    // The favorites this drop made are gone after the undo, so there is nothing left to select.
    EXPECT_EQ((*undone)["selectedIds"], Json::array());
    EXPECT_EQ(by_id().count(id), 0U);
    EXPECT_TRUE(children("C").empty());
}

TEST_F(FavoriteDrag, AnUnreadableFavorConfigIsReportedAndNeverOverwritten) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // Has to come before the config is broken: request reads the revision, and that read fails on
    // an unreadable config.
    const Json params = request({.items = {"C"}, .anchor = "A", .placement = "before"});
    // Cut off inside the array, so it cannot be parsed as JSON.
    write_config_text("{\"RootChildren\": [");
    auto refused = apply_favorite_drag(favorites_context(host), params);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message.starts_with("配置 " + config_path().string() +
                                                    " JSON 无效，未使用默认值："))
        << refused.error().message;
    // The revision covers the top-level order, so reading it needs the config and reports the same
    // error as the drop.
    auto revision = read_favorite_drag_revision(favorites_context(host));
    ASSERT_FALSE(revision.has_value());
    EXPECT_EQ(revision.error().message, refused.error().message);
    // Compares the raw text, which would differ if the failed drop had written a default or
    // repaired config.
    EXPECT_EQ(test::read_test_file(config_path()), "{\"RootChildren\": [");
}

TEST_F(FavoriteDrag, ATopLevelOrderEditedMeanwhileStopsTheCommit) {
    // Carries the revision of the order A, B, C. Rewriting the file alone makes it stale, with no
    // row changed, so the revision has to cover the config file as well as the store.
    const Json params = request({.items = {"C"}, .anchor = "A", .placement = "before"});
    const auto before = by_id();
    // Another window's change of the order arrives between the revision read and the drop: the
    // revision check refuses it first.
    write_roots({"B", "A", "C"});
    auto refused = apply_favorite_drag(favorites_context(host), params);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, OperationErrorKind::WriteConflict);
    // The other window's order stays; the drop's C, A, B must not replace it.
    EXPECT_EQ(saved_roots(), (Ids{"B", "A", "C"}));
    EXPECT_EQ(by_id(), before);
}

// The undo params: a text id of at least one character; the revision only when it is a text.
TEST(DragUndoRequestReading, TheIdIsRequiredAndTheRevisionIsTakenOnlyAsText) {
    struct Case {
        Json params;
        std::optional<std::string> undo_id;  // none: refused
        std::optional<std::string> revision;
    };
    // The id is not trimmed, so a single space counts as one, unlike a drag's operation number,
    // where blanks are refused. An empty revision is still text and is kept as "", which differs
    // from none; a number or null reads as none and is not an error.
    const std::vector<Case> cases = {
        {Json{{"undoId", "u1"}}, "u1", std::nullopt},
        {Json{{"undoId", "u1"}, {"expectedRevision", "r"}}, "u1", "r"},
        {Json{{"undoId", "u1"}, {"expectedRevision", ""}}, "u1", ""},
        {Json{{"undoId", "u1"}, {"expectedRevision", 5}}, "u1", std::nullopt},
        {Json{{"undoId", "u1"}, {"expectedRevision", nullptr}}, "u1", std::nullopt},
        {Json{{"undoId", " "}}, " ", std::nullopt},
        {Json{{"undoId", ""}}, std::nullopt, std::nullopt},
        {Json{{"undoId", nullptr}}, std::nullopt, std::nullopt},
        {Json::array({"u1"}), std::nullopt, std::nullopt},
        {Json("u1"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the params to a failure message, since the checks below would not say which case
        // they belong to.
        SCOPED_TRACE(dump_json_compact(c.params));
        auto read = read_drag_undo_request(c.params);
        if (!c.undo_id) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), "undoId is required.");
            // A refused read holds no value, so the checks on its members must be skipped.
            continue;
        }
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->undo_id, *c.undo_id);
        EXPECT_EQ(read->expected_revision, c.revision);
    }
}

}  // namespace
}  // namespace qm
