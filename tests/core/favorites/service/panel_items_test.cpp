/*
 * Takes the favorite panel's operations from their Json parameters to their effects: reading the
 * source window handle, reordering children, and invoking, copying or pasting an item. A folder's
 * order is stored in its own record, while the top-level order goes to FavorConfig.json and to the
 * host's cached configuration. A drag journal left pending has to be settled before that file is
 * used, which the journal tests follow through reads, reorders and showing the panel. The invoke
 * tests use an in-memory desktop, so a copy is seen on its clipboard and a paste in its sent
 * input.
 */
#include "core/favorites/panel/service/items/panel_items.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/drag/drag_state.h"
#include "core/favorites/service/favorite_copy_paste.h"
#include "core/favorites/service/favorite_drag.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/input/service/desktop_paste_input.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/favorites/service/panel_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/fake_window_facts.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::named_favorite;
using test::saved_root_children;
using test::wide_nul;

// Values of an unusable type, empty text and a lone sign pass on to the next key, so "" and "+"
// lead to sourceHandle "8" and give 8. Other malformed text ends the search: "12a4" gives 0
// although sourceHandle holds 9.
TEST(PanelSourceHandle, KeysInOrderWithTheirPassRules) {
    struct Case {
        Json params;
        std::int64_t handle;
    };
    // The twenty-digit text is beyond the largest 64-bit signed value, 9223372036854775807, and
    // yields 0 rather than a wrapped or clamped number. Parameters that are null or lack all the
    // keys also yield 0.
    const std::vector<Case> cases{
        {Json{{"sourceWindowHandle", "1234"}}, 1234},
        {Json{{"sourceWindowHandle", 1234}}, 1234},
        {Json{{"sourceWindowHandle", "+77"}}, 77},
        {Json{{"sourceWindowHandle", "-5"}}, -5},
        {Json{{"sourceWindowHandle", "12a4"}, {"sourceHandle", 9}}, 0},
        {Json{{"SourceWindowHandle", 2.5}, {"sourceHandle", 9}}, 9},
        {Json{{"sourceWindowHandle", ""}, {"SourceWindowHandle", "+"}, {"sourceHandle", "8"}}, 8},
        {Json{{"sourceWindowHandle", nullptr}, {"SourceWindowHandle", true}, {"sourceHandle", 7}},
         7},
        {Json{{"sourceHandle", "99999999999999999999"}}, 0},
        {Json::object(), 0},
        {Json(nullptr), 0},
    };
    // EXPECT lets the loop continue, so one run reports all the cases that differ.
    for (const Case& c : cases) {
        EXPECT_EQ(read_source_window_handle(c.params), c.handle) << c.params.dump();
    }
}

// A folder f with children a, b, c, d and two panel roots.
class PanelReorder : public ::testing::Test {
protected:
    test::PanelTestHost t;

    // Creation times and names both put the top-level folders in the order f, g, h, which is the
    // starting order the tests count on.
    void SetUp() override {
        t.insert(named_favorite("f", std::nullopt, true, "F", {"a", "b", "c", "d"}, 1'000));
        t.insert(named_favorite("g", std::nullopt, true, "G", {}, 2'000));
        t.insert(named_favorite("h", std::nullopt, true, "H", {}, 3'000));
        // The four children share one creation time, so an order among them has to come from the
        // children list of f.
        for (const char* id : {"a", "b", "c", "d"}) {
            t.insert(named_favorite(id, "f", false, id, {}, 4'000));
        }
        (void)t.status.events();
    }
};

// From [c, x, 3, a, c] the unknown x, the number 3 and the second c are dropped, leaving [c, a].
// The children not named, b and d, follow in their old order.
TEST_F(PanelReorder, AFolderTakesTheKnownIdsFirstAndKeepsTheRest) {
    const Instant updated = t.read("f").update_time;
    const auto done = reorder_panel_children(
        favorites_context(t.host),
        Json{{"folderId", "f"}, {"orderedChildIds", Json::array({"c", "x", 3, "a", "c"})}});
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(done->dump(), R"({"ok":true})");
    EXPECT_EQ(t.read("f").children, (Ids{"c", "a", "b", "d"}));
    // Reordering does not count as an edit of the folder, so its update time must stay.
    EXPECT_EQ(t.read("f").update_time, updated);
    // One event, naming the folder alone and none of the moved children.
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"f"}}));
}

TEST_F(PanelReorder, Refusals) {
    struct Case {
        Json params;
        std::string message;
    };
    // Only a missing folderId and an unknown folder have texts of their own. The general text
    // covers an empty or absent list, a list without a single child of the folder (g exists, but
    // at the top level) and a target that is no folder. "ROOT" means the top level in any letter
    // case, where a and b are not found because they live in f.
    const std::vector<Case> cases{
        {Json{{"orderedChildIds", Json::array({"a"})}}, "folderId is required."},
        {Json{{"folderId", "f"}, {"orderedChildIds", Json::array()}}, "Operation failed."},
        {Json{{"folderId", "f"}}, "Operation failed."},
        {Json{{"folderId", "__oru:detached-orphans"}, {"orderedChildIds", Json::array({"a"})}},
         "Operation failed."},
        {Json{{"folderId", "f"}, {"orderedChildIds", Json::array({"x", "g"})}},
         "Operation failed."},
        {Json{{"folderId", "a"}, {"orderedChildIds", Json::array({"a"})}}, "Operation failed."},
        {Json{{"folderId", "nope"}, {"orderedChildIds", Json::array({"a"})}},
         "Panel folder not found."},
        {Json{{"folderId", "ROOT"}, {"orderedChildIds", Json::array({"a", "b"})}},
         "Operation failed."},
    };
    for (const Case& c : cases) {
        const auto done = reorder_panel_children(favorites_context(t.host), c.params);
        ASSERT_FALSE(done.has_value()) << c.params.dump();
        EXPECT_EQ(done.error().message, c.message) << c.params.dump();
    }
    EXPECT_EQ(t.read("f").children, (Ids{"a", "b", "c", "d"}));
    // SetUp writes no config file, so even the refused top-level request must not have created
    // one.
    EXPECT_FALSE(std::filesystem::exists(t.favor_config_path()));
    EXPECT_TRUE(t.favorites_changed().empty());
}

// a is not at the top level and the second h is a duplicate, so [h, a, h] comes down to [h]; f and
// g follow in their previous order. The config file did not exist before and is created by the
// call.
TEST_F(PanelReorder, TheTopLevelIsWrittenToFavorConfigAndCached) {
    const auto done = reorder_panel_children(
        favorites_context(t.host),
        Json{{"folderId", "Root"}, {"orderedChildIds", Json::array({"h", "a", "h"})}});
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(saved_root_children(t.favor_config_text()), (Ids{"h", "f", "g"}));
    // The cached order has to match the file, otherwise code that reads the cached configuration
    // would still see the old order.
    EXPECT_EQ(t.cached_root_order(), (Ids{"h", "f", "g"}));
    // The event names every id asked for, the ignored ones too.
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"h", "a", "h"}}));
}

// Replacing a file that cannot be parsed would destroy whatever it holds, so the call fails before
// writing. The cached order and the events stay empty too, as nothing was changed.
TEST_F(PanelReorder, AnUnreadableFavorConfigFailsTheTopLevelReorderAndStaysAsItIs) {
    t.write_favor_config("not json at all");
    const auto done =
        reorder_panel_children(favorites_context(t.host),
                               Json{{"folderId", "root"}, {"orderedChildIds", Json::array({"g"})}});
    ASSERT_FALSE(done.has_value());
    EXPECT_FALSE(done.error().message.empty());
    EXPECT_EQ(t.favor_config_text(), "not json at all");
    EXPECT_TRUE(t.cached_root_order().empty());
    EXPECT_TRUE(t.favorites_changed().empty());
}

// A drag's root-order journal left pending, as after an interrupted drop of g before f whose
// store transaction committed: FavorConfig.json still holds the order before the drop.
class PanelReorderWithJournal : public PanelReorder {
protected:
    // The path comes from the same function that the drag code provides, so the tests need not
    // repeat the file's name.
    std::filesystem::path journal() const {
        return favorite_drag_journal_file(t.host.layout->root);
    }
    // Opening the stream truncates the file, so an earlier journal is replaced and not appended
    // to.
    void write_journal(const std::string& text) const { std::ofstream(journal()) << text; }

    // The base SetUp has to run first, since it stores the folders that the config and the journal
    // name.
    void SetUp() override {
        PanelReorder::SetUp();
        t.write_favor_config(R"({"RootChildren":["f","g","h"]})");
        DragState state;
        // The receipt carries the id "drop", the same as the journal's operation_id. Saved in the
        // store, it stands for the committed transaction of that drop.
        push_drag_receipt(state, "drop", "hash", Json::object());
        ASSERT_TRUE(save_drag_state(*t.host.store->lock(), state).has_value());
        write_journal(kPendingDrop);
    }

    // Reads the order through get_favor_tree instead of the file, which also proves that the tree
    // can be read again: a journal that cannot be settled would make this call fail.
    Ids tree_roots() {
        auto tree = get_favor_tree(favorites_context(t.host));
        EXPECT_TRUE(tree.has_value()) << tree.error().message;
        return tree ? (*tree)["orderedRootItems"].get<Ids>() : Ids{};
    }

    // "before" equals the order SetUp writes to the config file, and "after" has g moved in front
    // of f.
    static constexpr const char* kPendingDrop =
        R"({"operation_id":"drop","before":["f","g","h"],"after":["g","f","h"]})";
};

// Settling first turns [f, g, h] into [g, f, h], and putting h in front then gives [h, g, f]. If
// the journal were ignored, the result would be [h, f, g] and the committed drop would be lost.
TEST_F(PanelReorderWithJournal, ATopLevelReorderSettlesThePendingDropFirst) {
    const auto done =
        reorder_panel_children(favorites_context(t.host),
                               Json{{"folderId", "root"}, {"orderedChildIds", Json::array({"h"})}});
    ASSERT_TRUE(done.has_value()) << done.error().message;
    // The committed drop's order is the one the reorder starts from.
    EXPECT_EQ(saved_root_children(t.favor_config_text()), (Ids{"h", "g", "f"}));
    EXPECT_EQ(t.cached_root_order(), (Ids{"h", "g", "f"}));
    // The journal must be gone once its order is applied; left behind, it would meet an order it
    // does not know at the next read.
    EXPECT_FALSE(std::filesystem::exists(journal()));
    EXPECT_EQ(tree_roots(), (Ids{"h", "g", "f"}));
}

// Showing the panel also writes the root order. Starting from the old [f, g, h] would undo the
// drop, so the saved order has to be the journal's [g, f, h].
TEST_F(PanelReorderWithJournal, ShowingThePanelSettlesItBeforeSavingItsOrder) {
    ASSERT_TRUE(show_favor_panel(t.host, Json::object()).has_value());
    EXPECT_FALSE(std::filesystem::exists(journal()));
    EXPECT_EQ(saved_root_children(t.favor_config_text()), (Ids{"g", "f", "h"}));
    EXPECT_EQ(tree_roots(), (Ids{"g", "f", "h"}));
}

TEST_F(PanelReorderWithJournal, AnOrderChangedBehindItsBackNamesBothWaysOutAndEachWorks) {
    // Each round tries one way out. The config and the journal are written anew each time because
    // the first round changes the one and removes the other.
    for (const bool by_reorder : {true, false}) {
        // Another program put a third order into FavorConfig.json.
        t.write_favor_config(R"({"RootChildren":["h","f","g"]})");
        write_journal(kPendingDrop);
        // [h, f, g] is neither the journal's "before" nor its "after", so the drop can be neither
        // applied nor taken as done. The read is refused instead of choosing an order.
        auto refused = get_favor_tree(favorites_context(t.host));
        ASSERT_FALSE(refused.has_value());
        // The message is made of the reason, the ways out and the journal's path, so the user
        // learns which file to remove.
        EXPECT_EQ(refused.error().message, root_order_changed_after_drag_text() +
                                               journal_way_out_text() + journal().string());
        EXPECT_FALSE(read_favorite_drag_revision(favorites_context(t.host)).has_value())
            << "a drag is refused too";

        if (by_reorder) {
            // An explicit top-level reorder is accepted despite the conflict. It starts from the
            // file's current [h, f, g] and moves g to the front, giving [g, h, f]; the drop's
            // order plays no part.
            const auto done = reorder_panel_children(
                favorites_context(t.host),
                Json{{"folderId", "root"}, {"orderedChildIds", Json::array({"g"})}});
            ASSERT_TRUE(done.has_value()) << done.error().message;
            EXPECT_EQ(tree_roots(), (Ids{"g", "h", "f"})) << "the new order on the current one";
        } else {
            // Deleting the journal by hand keeps the order that the file holds now.
            std::filesystem::remove(journal());
            EXPECT_EQ(tree_roots(), (Ids{"h", "f", "g"})) << "the current order kept";
        }
        EXPECT_FALSE(std::filesystem::exists(journal()));
    }
}

TEST_F(PanelReorderWithJournal, ADamagedJournalGivesWayToATopLevelReorderToo) {
    // The journal has no "after" and an empty "before", so no order can be recovered from it.
    write_journal(R"({"operation_id":"drop","before":[]})");
    auto refused = get_favor_tree(favorites_context(t.host));
    ASSERT_FALSE(refused.has_value());
    // Only the end of the message is fixed here: the ways out and the path, while the reason in
    // front may vary with the damage.
    EXPECT_TRUE(refused.error().message.ends_with(journal_way_out_text() + journal().string()))
        << refused.error().message;
    const auto done =
        reorder_panel_children(favorites_context(t.host),
                               Json{{"folderId", "root"}, {"orderedChildIds", Json::array({"h"})}});
    ASSERT_TRUE(done.has_value()) << done.error().message;
    // The reorder starts from the config file's [f, g, h]. The drop's own order is not applied,
    // although its receipt is in the store.
    EXPECT_EQ(tree_roots(), (Ids{"h", "f", "g"}));
}

class PanelReorderLegacy : public test::LegacyStoreFixture {};

// The rows are written before the store is opened on the file. The host first opens a native store
// of its own, which use_store then replaces with the older edition's.
TEST_F(PanelReorderLegacy, AFolderOfTheOlderEditionIsRewrittenInPlace) {
    test::LegacyFile legacy = create_legacy_file();
    legacy.insert_row("favor_item", "f",
                      test::legacy_favorite_folder_document("f", "F", {"a", "b"}), "t1");
    legacy.insert_row("favor_item", "a", test::legacy_favorite_text_document("a", "A", "x", "f"),
                      "t2");
    legacy.insert_row("favor_item", "b", test::legacy_favorite_text_document("b", "B", "y", "f"),
                      "t3");
    test::PanelTestHost t;
    t.use_store(open_legacy_store());
    ASSERT_TRUE(
        reorder_panel_children(favorites_context(t.host),
                               Json{{"folderId", "f"}, {"orderedChildIds", Json::array({"b"})}}));
    // Reads the document with SQL from the older file itself, so the new order is proved to be in
    // place there. b was asked for, and a follows as the remaining child.
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Children') FROM favor_item WHERE Id='f'"),
              R"(["b","a"])");
}

// Window handles in the simulated desktop. They only have to differ from each other and from the
// 777 that tests pass as a source handle, which is no window added by SetUp.
constexpr platform::WindowId kEditor = 500;
constexpr platform::WindowId kHistoryWindow = 101;

// Favorites over the in-memory desktop with the real paste input and clipboard paste: an
// editor in front, the history window registered.
class PanelInvoke : public ::testing::Test {
protected:
    test::PanelTestHost t;
    std::shared_ptr<test::ManualInputClock> clock = std::make_shared<test::ManualInputClock>();

    // The editor belongs to a foreign process and the history window to the program's own. The
    // editor is both the desktop's foreground window and the one the host remembers, so the two
    // sources agree on where a paste should go.
    void SetUp() override {
        auto& sim = t.status.desktop;
        sim.add_window({.handle = kEditor, .rect = {0, 0, 10, 10}, .process_id = 4242});
        sim.add_window({.handle = kHistoryWindow,
                        .rect = {0, 0, 10, 10},
                        .process_id = platform::SimDesktop::kOwnProcessId});
        sim.set_foreground(kEditor);
        t.host.state->lock()->history_window = kHistoryWindow;
        t.host.foreground->remember_foreground_window(kEditor);
        // Swaps in the real paste input, with window facts that give the same program name for
        // every process and a callback that does nothing.
        test::replace_service(t.host, &HostServices::paste_input,
                              std::make_shared<const DesktopPasteInput>(
                                  std::make_shared<const test::FakeWindowFacts>(
                                      [](platform::ProcessId) { return std::string("gedit"); }),
                                  [](const HostCore&) {}, clock));
        test::replace_service(t.host, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        t.insert(named_favorite("folder", std::nullopt, true, "Folder", {"text"}, 1'000));
        FavorRecord text = named_favorite("text", "folder", false, "Text", {}, 2'000);
        text.body_text = "favorite text";
        t.insert(text);
        (void)t.status.events();
    }

    // Text missing from the clipboard gives an empty string, whereas a failed read makes value()
    // throw and so fails the test.
    std::string clipboard_text() {
        const auto bytes =
            t.status.desktop.clipboard().read_format(std::string(platform::kUnicodeTextFormat));
        return bytes.value().value_or("");
    }

    // The guard is held to the end of the function, so both actions change under one lock.
    void set_actions(const std::string& folder, const std::string& file) {
        auto state = t.host.state->lock();
        state->global_config.panel.folder_default_click_action = folder;
        state->global_config.panel.file_default_click_action = file;
    }

    // Counts use records by the prefix of their id. The -1 for an empty result keeps a query
    // without an answer from looking like zero uses. The guard from lock() lasts until the query
    // has returned.
    std::int64_t favorite_usage() {
        const auto rows =
            test::query_rows(t.host.store->lock()->handle(),
                             "SELECT count(*) FROM usage_info WHERE id LIKE 'favor_item_%'");
        return rows.empty() ? -1 : std::stoll(rows.front());
    }
};

// An empty action counts as navigating. " cOPY " is trimmed and compared without regard to case,
// so the second call really tries to copy and fails.
TEST_F(PanelInvoke, AFolderNavigatesUnlessItsActionIsCopy) {
    set_actions("", "Open");
    auto reply = invoke_panel_item(t.host, Json{{"favorId", "folder"}, {"itemId", "folder"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->dump(), R"({"action":"navigate","navigateFolderId":"folder"})");

    set_actions(" cOPY ", "Open");
    reply = invoke_panel_item(t.host, Json{{"favorId", "folder"}, {"itemId", "folder"}});
    ASSERT_FALSE(reply.has_value());
    // A folder has no clipboard form.
    EXPECT_EQ(reply.error().message, "Item not found.");
    // The refused copy must not have touched the clipboard.
    EXPECT_EQ(clipboard_text(), "");
}

TEST_F(PanelInvoke, AnItemIsCopiedOrPastedAsItsActionSays) {
    set_actions("Open", "copy");
    auto reply = invoke_panel_item(t.host, Json{{"favorId", "folder"}, {"itemId", "text"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->dump(), R"({"action":"executed","navigateFolderId":null})");
    EXPECT_EQ(clipboard_text(), wide_nul("favorite text"));
    // Copying only fills the clipboard; no key input goes to the desktop.
    EXPECT_TRUE(t.status.desktop.sent_input().empty());

    // Puts foreign text on the clipboard, so that finding the favorite's text afterwards proves
    // that the paste wrote it and that it is not left over from the copy above.
    t.status.desktop.clipboard().copy_from(7, {{"CF_UNICODETEXT", wide_nul("other")}});
    set_actions("Open", "  PASTE ");
    // The handle 777 names no window set up here, yet the paste still goes through and sends one
    // input.
    reply = invoke_panel_item(
        t.host, Json{{"favorId", "folder"}, {"itemId", "text"}, {"sourceWindowHandle", "777"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(clipboard_text(), wide_nul("favorite text"));
    EXPECT_EQ(t.status.desktop.sent_input().size(), 1U);
    // A pasted favorite records no use.
    EXPECT_EQ(favorite_usage(), 0);
}

TEST_F(PanelInvoke, RequiredTextsAndMissingItems) {
    struct Case {
        Json params;
        std::string message;
    };
    // favorId is checked before itemId, and an empty text counts as missing. An id without a
    // favorite has a text of its own.
    for (const Case& c :
         {Case{Json{{"itemId", "text"}}, "favorId is required."},
          Case{Json{{"favorId", ""}, {"itemId", "text"}}, "favorId is required."},
          Case{Json{{"favorId", "folder"}}, "itemId is required."},
          Case{Json{{"favorId", "folder"}, {"itemId", "nope"}}, "Panel item not found."}}) {
        const auto reply = invoke_panel_item(t.host, c.params);
        ASSERT_FALSE(reply.has_value()) << c.params.dump();
        EXPECT_EQ(reply.error().message, c.message);
    }
    const auto missing = invoke_panel_item(t.host, Json{{"favorId", "folder"}, {"itemId", "nope"}});
    // The message alone does not tell callers what kind of failure it was; an unknown item has to
    // be marked NotFound as well.
    EXPECT_EQ(missing.error().kind, OperationErrorKind::NotFound);
}

TEST_F(PanelInvoke, CopyAndPasteOfAFavoriteAnswerTheFailingStepsOwnText) {
    const auto copied = copy_favor_item(t.host, Json{{"id", "text"}});
    ASSERT_TRUE(copied.has_value()) << copied.error().message;
    EXPECT_EQ(clipboard_text(), wide_nul("favorite text"));

    // A folder, which has no clipboard form, and an unknown id get the same answer, in text and in
    // kind.
    for (const Json& params : {Json{{"id", "folder"}}, Json{{"id", "nope"}}}) {
        const auto refused = copy_favor_item(t.host, params);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, "Item not found.");
        EXPECT_EQ(refused.error().kind, OperationErrorKind::NotFound);
    }
    EXPECT_EQ(copy_favor_item(t.host, Json::object()).error().message, "endId is required.");

    // A file favorite whose files are gone: the payload builder's own text.
    FavorRecord file = named_favorite("file", "folder", false, "File");
    // Turns the record into a file favorite without a body, whose single path does not exist, so
    // building the clipboard payload has to fail.
    file.kind = ClipKind::FileClipItem;
    file.body_text.reset();
    file.file_paths = {"/no/such/file.txt"};
    t.insert(file);
    const auto failed = paste_favor_item(t.host, Json{{"id", "file"}, {"sourceHandle", 777}});
    ASSERT_FALSE(failed.has_value());
    // The exact wording is left open; what counts is that the failing step's text is not replaced
    // by the general one.
    EXPECT_NE(failed.error().message, "Operation failed.");
    EXPECT_FALSE(failed.error().message.empty());
    // The failure comes before the paste keys, so the target window receives nothing.
    EXPECT_TRUE(t.status.desktop.sent_input().empty());
}

}  // namespace
}  // namespace qm
