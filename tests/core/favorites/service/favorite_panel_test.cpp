#include "core/favorites/panel/service/favorite_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/records/favor_settings.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/surface/surface_queue.h"
#include "core/util/text.h"
#include "tests/core/favorites/service/panel_test_host.h"
#include "tests/core/store/legacy_fixture.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::named_favorite;
using test::saved_root_children;

constexpr std::uint8_t kShow = kind_byte(SurfaceRequestKind::ShowPanel);
constexpr std::uint8_t kHide = kind_byte(SurfaceRequestKind::HidePanel);

// Three panel roots (B, a and C by name), a sub-folder of B and an item in it, and a detached
// favorite.
class FavoritePanel : public ::testing::Test {
protected:
    test::PanelTestHost t;

    void SetUp() override {
        t.insert(named_favorite("rb", std::nullopt, true, "B", {"sub"}, 1'000));
        t.insert(named_favorite("ra", std::nullopt, true, "a", {}, 2'000));
        t.insert(named_favorite("rc", std::nullopt, true, "C", {}, 3'000));
        t.insert(named_favorite("sub", "rb", true, "Sub", {"leaf"}, 4'000));
        t.insert(named_favorite("leaf", "sub", false, "Leaf", {}, 5'000));
        t.insert(named_favorite("loose", std::nullopt, false, "Loose", {}, 6'000));
        (void)t.status.events();
    }
};

TEST_F(FavoritePanel, RootOrderIsDerivedSavedOnceAndCached) {
    const Ids first = load_panel_root_order(favorites_context(t.host), t.all());
    EXPECT_EQ(first, (Ids{"ra", "rb", "rc"}));
    EXPECT_EQ(saved_root_children(t.favor_config_text()), first);
    EXPECT_EQ(t.cached_root_order(), first);

    // Equal to the saved order: nothing is written (a removed file stays removed).
    std::filesystem::remove(t.favor_config_path());
    EXPECT_EQ(load_panel_root_order(favorites_context(t.host), t.all()), first);
    EXPECT_FALSE(std::filesystem::exists(t.favor_config_path()));

    // A saved order naming a deleted folder and a sub-folder loses them; the rest keep their
    // saved places.
    t.host.state->lock()->global_config.favor.root_children = {"gone", "rc", "sub", "rb"};
    EXPECT_EQ(load_panel_root_order(favorites_context(t.host), t.all()), (Ids{"rc", "rb", "ra"}));
    EXPECT_EQ(saved_root_children(t.favor_config_text()), (Ids{"rc", "rb", "ra"}));
}

TEST_F(FavoritePanel, AnUnreadableFavorConfigIsReportedAndNeverOverwritten) {
    t.write_favor_config("[not an object");
    EXPECT_EQ(load_panel_root_order(favorites_context(t.host), t.all()), (Ids{"ra", "rb", "rc"}));
    EXPECT_EQ(t.favor_config_text(), "[not an object");
    EXPECT_TRUE(t.cached_root_order().empty());
    EXPECT_NE(t.status.log().find("could not save derived panel root order"), std::string::npos);
}

TEST_F(FavoritePanel, ShowPicksTheRootAndTheOpenedFavorite) {
    struct Case {
        Json params;
        std::string favor_id;
        std::string folder_id;
    };
    const std::vector<Case> cases{
        {Json::object(), "ra", "ra"},
        {Json{{"folderId", " leaf "}, {"favorId", "rc"}}, "rb", "leaf"},
        {Json{{"folderId", "missing"}, {"favorId", "rc"}}, "rc", "rc"},
        {Json{{"favorId", "sub"}}, "sub", "sub"},
        {Json{{"favorId", "leaf"}}, "ra", "ra"},
        {Json{{"folderId", "loose"}}, "ra", "ra"},
        {Json{{"favorId", "   "}, {"folderId", 5}}, "ra", "ra"},
    };
    for (const Case& c : cases) {
        const auto shown = show_favor_panel(t.host, c.params);
        ASSERT_TRUE(shown.has_value()) << c.params.dump() << ": " << shown.error().message;
        EXPECT_EQ(shown->dump(), Json({{"ok", true},
                                       {"shown", true},
                                       {"favorId", c.favor_id},
                                       {"folderId", c.folder_id}})
                                     .dump())
            << c.params.dump();
    }
}

TEST_F(FavoritePanel, ShowMarksThePanelShownAndQueuesItsRequestAndRoute) {
    t.insert(named_favorite("a b\xC3\xA9", "rb", true, "odd", {}, 7'000));
    std::vector<std::string> discarded;
    t.status.fakes.surfaces->on_discard_surface_requests = [&](HostState&, std::string_view s) {
        discarded.emplace_back(s);
    };
    t.host.state->lock()->global_config.panel.show_window_location1 = "Center";
    ASSERT_TRUE(show_favor_panel(t.host, Json{{"folderId", "a b\xC3\xA9"}}).has_value());
    {
        auto state = t.host.state->lock();
        EXPECT_TRUE(t.host.panel->lock()->window_visible);
        EXPECT_TRUE(t.host.panel->lock()->shown_without_focus);
        EXPECT_TRUE(t.host.panel->lock()->fake_focus);
        EXPECT_EQ(t.host.panel->lock()->presentation_generation, 1U);
        EXPECT_EQ(t.host.panel->lock()->folder_id, "a b\xC3\xA9");
        EXPECT_EQ(state->last_host_command, "openPanel");
        EXPECT_EQ(state->surface_routes["panel"], "/panel?favorId=a%20b%C3%A9&embed=1");
        EXPECT_EQ(t.host.panel->lock()->pending_location, "Center");
        t.host.panel->lock()->pending_location = "Kept";
    }
    ASSERT_TRUE(show_favor_panel(t.host, Json{{"favorId", "rc"}}).has_value());
    auto state = t.host.state->lock();
    EXPECT_EQ(t.host.panel->lock()->presentation_generation, 2U);
    EXPECT_EQ(t.host.panel->lock()->folder_id, "rc");
    EXPECT_EQ(state->surface_routes["panel"], "/panel?favorId=rc&embed=1");
    EXPECT_EQ(t.host.panel->lock()->pending_location, "Kept");
    EXPECT_EQ(*t.status.surface_requests, (std::vector<std::uint8_t>{kShow, kShow}));
    EXPECT_EQ(discarded, (Ids{"panel", "panel"}));
}

TEST_F(FavoritePanel, ShowWithoutARootOrWithoutAPanelWindowChangesNothing) {
    // No window layer: the request is refused and the panel stays hidden.
    t.status.fakes.surfaces->on_push_surface_request = nullptr;
    const auto refused = show_favor_panel(t.host, Json::object());
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("not available in this process"), std::string::npos);
    EXPECT_FALSE(t.host.panel->lock()->window_visible);
    EXPECT_FALSE(t.host.panel->lock()->folder_id.has_value());

    test::PanelTestHost empty;
    empty.insert(named_favorite("loose", std::nullopt, false, "Loose"));
    const auto missing = show_favor_panel(empty.host, Json::object());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Panel not found.");
    EXPECT_TRUE(empty.status.surface_requests->empty());

    // The verb's show: a toast and "shown": false instead of a failure.
    EXPECT_EQ(show_panel_for_verb(empty.host, "").dump(), R"({"ok":true,"shown":false})");
    bool toast = false;
    for (const HostEvent& event : empty.status.events()) {
        toast = toast || (event.name == "toast" && event.payload.dump().find("The page does not exist") !=
                                                        std::string::npos);
    }
    EXPECT_TRUE(toast);
}

TEST_F(FavoritePanel, HideMarksThePanelHiddenAndKeepsFolderAndRoute) {
    ASSERT_TRUE(show_favor_panel(t.host, Json{{"favorId", "rb"}}).has_value());
    hide_favor_panel(t.host);
    {
        auto state = t.host.state->lock();
        EXPECT_FALSE(t.host.panel->lock()->window_visible);
        EXPECT_FALSE(t.host.panel->lock()->shown_without_focus);
        EXPECT_FALSE(t.host.panel->lock()->fake_focus);
        EXPECT_EQ(t.host.panel->lock()->presentation_generation, 2U);
        EXPECT_EQ(t.host.panel->lock()->folder_id, "rb");
        EXPECT_EQ(state->surface_routes["panel"], "/panel?favorId=rb&embed=1");
    }
    EXPECT_EQ(*t.status.surface_requests, (std::vector<std::uint8_t>{kShow, kHide}));
    // Without a panel window the hide is dropped, the state still changes.
    t.status.fakes.surfaces->on_push_surface_request = nullptr;
    t.host.panel->lock()->window_visible = true;
    hide_favor_panel(t.host);
    EXPECT_FALSE(t.host.panel->lock()->window_visible);
}

TEST_F(FavoritePanel, VerbArgumentsResolveToAFavorite) {
    t.insert(named_favorite("12", "rb", false, "twelve"));
    struct Case {
        std::string argument;
        std::string id;
    };
    // The default folder is the first folder with children: rb.
    for (const Case& c : {Case{"", "rb"}, Case{" 12 ", "12"}, Case{"13", "rb"}, Case{"+", "+"},
                          Case{"-", "-"}, Case{"99999999999", "99999999999"},
                          Case{" name ", "name"}}) {
        EXPECT_EQ(resolve_verb_favorite_id(favorites_context(t.host), c.argument), c.id)
            << c.argument;
    }
    EXPECT_EQ(show_panel_for_verb(t.host, "12")["folderId"], "12");
}

TEST_F(FavoritePanel, MoveRefusals) {
    t.insert(named_favorite("loop-a", "loop-b", true, "la", {}, 8'000));
    t.insert(named_favorite("loop-b", "loop-a", true, "lb", {}, 9'000));
    struct Case {
        Json params;
        std::string message;
    };
    const std::vector<Case> cases{
        {Json{{"targetFolderId", "ra"}}, "itemId is required."},
        {Json{{"itemId", ""}, {"targetFolderId", "ra"}}, "itemId is required."},
        {Json{{"itemId", "leaf"}}, "parentId is required."},
        {Json{{"itemId", "leaf"}, {"targetFolderId", "ROOT"}}, "Operation failed."},
        {Json{{"itemId", "leaf"}, {"parentId", "__oru:detached-orphans"}}, "Operation failed."},
        {Json{{"itemId", "nope"}, {"targetFolderId", "ra"}}, "Panel item not found."},
        {Json{{"itemId", "leaf"}, {"targetFolderId", "nope"}}, "Panel folder not found."},
        {Json{{"itemId", "leaf"}, {"targetFolderId", "loose"}}, "Operation failed."},
        {Json{{"itemId", "rb"}, {"targetFolderId", "rb"}}, "A folder cannot be moved into itself or one of its folders."},
        {Json{{"itemId", "rb"}, {"targetFolderId", "sub"}}, "A folder cannot be moved into itself or one of its folders."},
        {Json{{"itemId", "ra"}, {"targetFolderId", "loop-a"}}, "The target folders form a loop, so nothing can be moved there."},
    };
    const std::vector<FavorRecord> before = t.all();
    for (const Case& c : cases) {
        const auto moved = move_favor_item(favorites_context(t.host), c.params);
        ASSERT_FALSE(moved.has_value()) << c.params.dump();
        EXPECT_EQ(moved.error().message, c.message) << c.params.dump();
    }
    EXPECT_EQ(t.all(), before);
    EXPECT_TRUE(t.favorites_changed().empty());
    // An item (not a folder) may go into a folder whose parent chain loops.
    EXPECT_TRUE(move_favor_item(favorites_context(t.host),
                                Json{{"itemId", "leaf"}, {"targetFolderId", "loop-a"}}));
}

TEST_F(FavoritePanel, MoveWritesOldParentTargetAndItemAndAnnouncesThem) {
    t.insert(named_favorite("x", "ra", false, "x", {}, 8'000));
    t.insert(named_favorite("y", "ra", false, "y", {}, 9'000));
    const FavorRecord leaf_before = t.read("leaf");
    ASSERT_TRUE(move_favor_item(
        favorites_context(t.host),
        Json{{"itemId", "leaf"}, {"targetFolderId", "ra"}, {"beforeItemId", " y "}}));
    EXPECT_EQ(t.read("sub").children, Ids{});
    EXPECT_EQ(t.read("ra").children, (Ids{"x", "leaf", "y"}));
    FavorRecord leaf = t.read("leaf");
    EXPECT_EQ(leaf.parent_id, "ra");
    leaf.parent_id = leaf_before.parent_id;
    EXPECT_EQ(leaf, leaf_before);
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"sub", "ra", "leaf"}}));

    // Within the same folder only the target and the item are written; an unknown anchor
    // appends.
    ASSERT_TRUE(
        move_favor_item(favorites_context(t.host),
                        Json{{"itemId", "leaf"}, {"parentId", "ra"}, {"beforeItemId", "zz"}}));
    EXPECT_EQ(t.read("ra").children, (Ids{"x", "y", "leaf"}));
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"ra", "leaf"}}));
}

TEST_F(FavoritePanel, MovingATopLevelFolderDropsItFromTheSavedRootOrder) {
    ASSERT_EQ(load_panel_root_order(favorites_context(t.host), t.all()), (Ids{"ra", "rb", "rc"}));
    ASSERT_TRUE(move_favor_item(favorites_context(t.host),
                                Json{{"itemId", "rc"}, {"targetFolderId", "sub"}}));
    EXPECT_EQ(saved_root_children(t.favor_config_text()), (Ids{"ra", "rb"}));
    EXPECT_EQ(t.cached_root_order(), (Ids{"ra", "rb"}));
    EXPECT_EQ(t.read("sub").children, (Ids{"leaf", "rc"}));
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"sub", "rc"}}));
}

TEST_F(FavoritePanel, AFormerParentThatIsGoneDoesNotStopTheMove) {
    t.insert(named_favorite("stray", "vanished", false, "stray"));
    ASSERT_TRUE(move_favor_item(favorites_context(t.host),
                                Json{{"itemId", "stray"}, {"targetFolderId", "ra"}}));
    EXPECT_EQ(t.read("ra").children, Ids{"stray"});
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"ra", "stray"}}));
}

TEST(FavoritePanelHelpers, EncodingAndIdReading) {
    EXPECT_EQ(percent_encode_component("aZ09-._~ /?&=\xE4\xB8\xAD"), "aZ09-._~%20%2F%3F%26%3D%E4%B8%AD");
    struct Case {
        Json params;
        std::optional<std::string> id;
    };
    for (const Case& c : {Case{Json{{"parentId", " p "}, {"favorId", "f"}}, "p"},
                          Case{Json{{"parentId", "  "}, {"favorId", "f"}}, std::nullopt},
                          Case{Json{{"parentId", 3}, {"favorId", "f"}}, std::nullopt},
                          Case{Json{{"favorId", " f"}}, "f"}, Case{Json::array({"p"}), std::nullopt},
                          Case{Json::object(), std::nullopt}}) {
        EXPECT_EQ(read_parent_or_favor_id(c.params), c.id) << c.params.dump();
    }
}

class FavoritePanelLegacy : public test::LegacyStoreFixture {};

TEST_F(FavoritePanelLegacy, AMoveRewritesTheOlderEditionsDocumentsInPlace) {
    test::LegacyFile legacy = create_legacy_file();
    legacy.insert_row("favor_item", "f1", test::legacy_favorite_folder_document("f1", "F1", {"a"}),
                      "t1");
    legacy.insert_row("favor_item", "f2", test::legacy_favorite_folder_document("f2", "F2", {}),
                      "t2");
    legacy.insert_row("favor_item", "a", test::legacy_favorite_text_document("a", "A", "x", "f1"),
                      "t3");
    test::PanelTestHost t;
    t.use_store(open_legacy_store());
    (void)t.status.events();
    ASSERT_TRUE(move_favor_item(favorites_context(t.host),
                                Json{{"itemId", "a"}, {"targetFolderId", "f2"}}));
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.ParentId') FROM favor_item WHERE Id='a'"),
              "f2");
    EXPECT_EQ(legacy.value("SELECT json_array_length(json_extract(Data, '$.Children')) FROM "
                           "favor_item WHERE Id='f1'"),
              "0");
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Children[0]') FROM favor_item WHERE "
                           "Id='f2'"),
              "a");
    EXPECT_EQ(t.favorites_changed(), (std::vector<Ids>{{"f1", "f2", "a"}}));
}

}  // namespace
}  // namespace qm
