#include "core/favorites/service/favorite_adding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/favorites/service/favorite_launcher_calls.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/model/tables/clip_table.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/store/store_execution.h"
#include "core/util/text.h"
#include "core/util/uuid.h"
#include "tests/core/favorites/adding/adding_test_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::Ids;

Ids created_ids(const Json& reply) {
    return reply.at("createdIds").get<Ids>();
}

// --- The folder of new favorites ---

class ParentCheck : public test::AddingHost {
protected:
    void SetUp() override { open_host(false); }
};

TEST_F(ParentCheck, NoneBlankAndTheOrphanPageMeanNoFolderAndRootAndNonFoldersAreRefused) {
    struct Case {
        std::optional<std::string> id;
        OperationResult<std::optional<std::string>> expected;
    };
    using Found = std::optional<std::string>;
    const Case cases[] = {
        {std::nullopt, Found()},
        {" \t ", Found()},
        {" __oru:detached-orphans ", Found()},
        {" f ", Found("f")},
        {"root", std::unexpected(OperationError::failed(std::string(kRootParentRefusal)))},
        {" RoOt ", std::unexpected(OperationError::failed(std::string(kRootParentRefusal)))},
        {" missing ",
         std::unexpected(OperationError::not_found("Favorite folder not found: missing"))},
        {"a", std::unexpected(OperationError::not_found("Favorite folder not found: a"))},
        {"F", std::unexpected(OperationError::not_found("Favorite folder not found: F"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(require_favor_parent_folder(favorites_context(host), as_view(c.id)), c.expected)
            << c.id.value_or("(none)");
    }
}

TEST_F(ParentCheck, ARefusedFolderStoresNothingAndQueuesNoEvent) {
    const std::size_t before = favorite_count();
    for (const char* parent : {"ROOT", "a", "missing"}) {
        EXPECT_FALSE(add_favor_text_items(favorites_context(host),
                                          Json{{"parentId", parent}, {"text", "t"}}));
        EXPECT_FALSE(add_favor_paths(favorites_context(host),
                                     Json{{"parentId", parent}, {"paths", {"/tmp"}}}));
        EXPECT_FALSE(create_favor_folder(favorites_context(host),
                                         Json{{"parentId", "a"}, {"title", "new"}}));
    }
    EXPECT_EQ(favorite_count(), before);
    EXPECT_TRUE(events().empty());
}

// --- Insert positions and batches, on both stores ---

using AddingBatches = test::AddingOnEachStore;

TEST_P(AddingBatches, ThreeTextsTakeConsecutivePlacesAtTheRequestedPosition) {
    struct Case {
        Json position;  // members merged into the request
        Ids expected;   // the folder's children, t1..t3 for the new ones
    };
    const Case cases[] = {
        {Json{{"insertIndex", 1}}, {"a", "t1", "t2", "t3", "b"}},
        {Json{{"insertIndex", 0}}, {"t1", "t2", "t3", "a", "b"}},
        {Json{{"insertIndex", 99}}, {"a", "b", "t1", "t2", "t3"}},
        {Json{{"insertIndex", -5}}, {"a", "b", "t1", "t2", "t3"}},
        {Json{{"insertIndex", "1"}}, {"a", "b", "t1", "t2", "t3"}},
        {Json{{"insertIndex", 2.5}}, {"a", "b", "t1", "t2", "t3"}},
        {Json::object(), {"a", "b", "t1", "t2", "t3"}},
        {Json{{"InsertIndex", 1}}, {"a", "t1", "t2", "t3", "b"}},
        {Json{{"insertIndex", nullptr}, {"InsertIndex", 0}}, {"a", "b", "t1", "t2", "t3"}},
        // 2^32 + 1 keeps its low 32 bits.
        {Json{{"insertIndex", 4294967297LL}}, {"a", "t1", "t2", "t3", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.dump());
        open_host(GetParam());
        Json request{{"parentId", "f"}, {"text", "t1\nt2\nt3"}, {"lineByLine", true}};
        request.update(c.position);
        auto reply = add_favor_text_items(favorites_context(host), request);
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        const Ids created = created_ids(*reply);
        ASSERT_EQ(created.size(), 3U);
        Ids expected;
        for (const std::string& id : c.expected) {
            expected.push_back(id[0] == 't' ? created[id[1] - '1'] : id);
        }
        EXPECT_EQ(children_of("f"), expected);
        EXPECT_EQ(changed_ids(), created);
        for (const std::string& id : created) {
            EXPECT_EQ(read(id)->parent_id, "f");
            if (GetParam()) {
                EXPECT_TRUE(has_document(id)) << id;
            }
        }
    }
}

TEST_P(AddingBatches, ARecordWhoseParentIsNotAFolderFailsTheWholeBatch) {
    FavorRecord first = build_text_favor_record("one", std::string("f"));
    FavorRecord second = build_text_favor_record("two", std::string("a"));
    const std::vector<FavorRecord> batch = {first, second};
    const std::size_t before = favorite_count();

    const auto added = add_favor_records(favorites_context(host), batch, -1);

    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().kind, OperationErrorKind::NotFound);
    EXPECT_EQ(favorite_count(), before);
    EXPECT_FALSE(read(first.id).has_value());
    EXPECT_EQ(children_of("f"), (Ids{"a", "b"}));
    EXPECT_TRUE(events().empty());
}

TEST_P(AddingBatches, AnEmptyBatchSucceedsWithoutAnEvent) {
    EXPECT_TRUE(add_favor_records(favorites_context(host), {}, 0).has_value());
    EXPECT_TRUE(events().empty());
}

TEST_P(AddingBatches, OneByOneAtAPositionKeepsTheOrderAndTheLargestPositionStays) {
    std::int32_t index = 0;
    const FavorRecord first = build_text_favor_record("one", std::string("f"));
    const FavorRecord second = build_text_favor_record("two", std::string("f"));
    ASSERT_TRUE(add_favor_record_at(favorites_context(host), first, index).has_value());
    ASSERT_TRUE(add_favor_record_at(favorites_context(host), second, index).has_value());
    EXPECT_EQ(index, 2);
    EXPECT_EQ(children_of("f"), (Ids{first.id, second.id, "a", "b"}));

    std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    ASSERT_TRUE(add_favor_record_at(favorites_context(host),
                                    build_text_favor_record("three", std::nullopt), largest));
    EXPECT_EQ(largest, std::numeric_limits<std::int32_t>::max());
    std::int32_t negative = -1;
    ASSERT_TRUE(add_favor_record_at(favorites_context(host),
                                    build_text_favor_record("four", std::nullopt), negative));
    EXPECT_EQ(negative, -1);

    std::int32_t failing = 3;
    EXPECT_FALSE(add_favor_record_at(favorites_context(host),
                                     build_text_favor_record("five", std::string("x")), failing));
    EXPECT_EQ(failing, 3);
}

INSTANTIATE_TEST_SUITE_P(Stores, AddingBatches, ::testing::Bool(), test::store_kind_name);

TEST_F(ParentCheck, TheDefaultPositionComesFromTheSettingOnlyWithoutAnIndex) {
    host.state->lock()->global_config.favor.default_insert_pos = InsertPosition::End;
    EXPECT_EQ(read_insert_index(favorites_context(host), Json::object()),
              (Json{{"insertIndex", -1}}));
    EXPECT_EQ(read_insert_index(favorites_context(host), Json{{"InsertIndex", 3}}),
              (Json{{"InsertIndex", 3}}));
    EXPECT_EQ(read_insert_index(favorites_context(host), Json{{"insertIndex", "x"}}),
              (Json{{"insertIndex", "x"}}));
    host.state->lock()->global_config.favor.default_insert_pos = InsertPosition::Start;
    EXPECT_EQ(read_insert_index(favorites_context(host), Json()), (Json{{"insertIndex", 0}}));
    EXPECT_EQ(read_insert_index(favorites_context(host), Json{{"parentId", "f"}}),
              (Json{{"parentId", "f"}, {"insertIndex", 0}}));
}

// --- Paths ---

class AddingPaths : public test::AddingHost {
protected:
    void SetUp() override {
        open_host(false);
        std::filesystem::create_directories(files);
        std::ofstream(files / "a.txt") << "a";
    }
    const std::filesystem::path files = folder() / "files";
};

TEST_F(AddingPaths, PathsEqualButForCaseAndSpacesGiveOneFavoriteAndNonTextsAreSkipped) {
    const std::string path = (files / "a.txt").string();
    const std::string upper = " " + (files / "A.TXT").string() + " ";
    auto reply = add_favor_paths(
        favorites_context(host),
        Json{{"parentId", "f"}, {"paths", Json::array({path, upper, 5, "", "  "})}});

    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ((*reply)["ok"], true);
    EXPECT_EQ((*reply)["count"], 1);
    const Ids created = created_ids(*reply);
    ASSERT_EQ(created.size(), 1U);
    const FavorRecord record = *read(created[0]);
    EXPECT_EQ(record.kind, ClipKind::FileClipItem);
    EXPECT_EQ(record.name, "a.txt");
    EXPECT_EQ(record.file_paths, Ids{path});
    EXPECT_EQ(record.body_text, path);
    EXPECT_FALSE(record.is_folder);
    EXPECT_EQ(children_of("f"), (Ids{"a", "b", created[0]}));
    EXPECT_EQ(changed_ids(), created);
}

TEST_F(AddingPaths, RecordsByWhatThePathNames) {
    const std::string missing = "/no/such/place/" + std::string(60, 'q');
    struct Case {
        std::string path;
        ClipKind kind;
        std::string name;
        Ids file_paths;
    };
    const Case cases[] = {
        {files.string(), ClipKind::FileClipItem, "files", {files.string()}},
        {files.string() + "/", ClipKind::FileClipItem, "files", {files.string() + "/"}},
        {"/", ClipKind::FileClipItem, "/", {"/"}},
        {missing, ClipKind::TextClipItem, missing.substr(0, 40), {}},
        {"C:\\Users", ClipKind::TextClipItem, "C:\\Users", {}},
    };
    for (const Case& c : cases) {
        const FavorRecord record = build_path_favor_record(c.path, std::nullopt);
        EXPECT_EQ(record.kind, c.kind) << c.path;
        EXPECT_EQ(record.name, c.name) << c.path;
        EXPECT_EQ(record.file_paths, c.file_paths) << c.path;
        EXPECT_EQ(record.body_text, c.path);
        EXPECT_EQ(record.id.size(), 32U);
        EXPECT_EQ(record.sub_index, 0);
        EXPECT_TRUE(record.children.empty());
    }
}

TEST_F(AddingPaths, AtMostFiftyPathsAreAddedAndNothingForNoPaths) {
    Json paths = Json::array();
    for (int i = 0; i < 60; ++i) {
        paths.push_back("/nowhere/p" + std::to_string(i));
    }
    auto reply = add_favor_paths(favorites_context(host), Json{{"paths", paths}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ((*reply)["count"], 50);
    const Ids created = created_ids(*reply);
    ASSERT_EQ(created.size(), 50U);
    EXPECT_EQ(read(created[49])->body_text, "/nowhere/p49");
    EXPECT_FALSE(read(created[0])->parent_id.has_value());
    // Fifty ids are more than a change event lists: it asks for a reload instead.
    const std::vector<HostEvent> queued = events();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].name, "favoritesChanged");

    auto none = add_favor_paths(favorites_context(host), Json{{"paths", Json::array({"", 3})}});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->dump(), R"({"ok":false,"count":0,"createdIds":[]})");
    EXPECT_TRUE(events().empty());
}

// --- Texts ---

class AddingTexts : public test::AddingHost {
protected:
    void SetUp() override { open_host(false); }

    std::vector<std::string> bodies(const Json& reply) {
        std::vector<std::string> texts;
        for (const std::string& id : created_ids(reply)) {
            texts.push_back(read(id)->body_text.value_or("(none)"));
        }
        return texts;
    }
};

TEST_F(AddingTexts, TextsByLineWholeOrFromItems) {
    struct Case {
        Json request;
        std::vector<std::string> expected;
    };
    const std::string lines = "a\r\n\r\nb  \n  c";
    const Case cases[] = {
        {Json{{"text", lines}, {"lineByLine", true}}, {"a", "b", "c"}},
        {Json{{"text", lines}, {"lineByLine", false}}, {lines}},
        {Json{{"text", " " + lines + " "}, {"lineByLine", "yes"}}, {lines}},
        {Json{{"text", " \n "}, {"lineByLine", true}}, {}},
        {Json{{"text", "   "}}, {}},
        {Json{{"items", Json::array({Json{{"text", " x "}}, Json{{"text", ""}}, Json::object(),
                                     "bare", Json{{"text", 4}}})}},
         {" x ", ""}},
        {Json{{"text", 5}, {"items", Json::array({Json{{"text", "y"}}})}}, {"y"}},
        {Json::array({"text"}), {}},
    };
    for (const Case& c : cases) {
        auto reply = add_favor_text_items(favorites_context(host), c.request);
        ASSERT_TRUE(reply.has_value()) << c.request.dump() << ": " << reply.error().message;
        EXPECT_EQ(bodies(*reply), c.expected) << c.request.dump();
        EXPECT_EQ((*reply)["ok"], !c.expected.empty());
        EXPECT_EQ(events().size(), c.expected.empty() ? 0U : 1U) << c.request.dump();
    }
}

TEST_F(AddingTexts, ATextIsNamedAfterItsFirstFortyCharacters) {
    const std::string forty = std::string(39, 'x') + "é";
    const std::string fifty = std::string(40, 'y') + std::string(10, 'z');
    const std::string wide = "中" + std::string(45, 'w');
    EXPECT_EQ(build_text_favor_record(forty, std::nullopt).name, forty);
    EXPECT_EQ(build_text_favor_record(fifty, std::nullopt).name, std::string(40, 'y'));
    EXPECT_EQ(build_text_favor_record(wide, std::nullopt).name, "中" + std::string(39, 'w'));
    const FavorRecord record = build_text_favor_record(fifty, std::nullopt);
    EXPECT_EQ(record.body_text, fifty);
    EXPECT_EQ(record.kind, ClipKind::TextClipItem);
    EXPECT_EQ(record.icon, "");
    EXPECT_FALSE(record.parent_id.has_value());
}

// --- Links ---

TEST_F(AddingTexts, ALinkGivenIsNamedAfterItselfWithoutATitle) {
    auto reply = add_favor_browser_link(
        favorites_context(host),
        Json{{"favorId", "f"}, {"url", " https://example.org/a "}, {"insertIndex", 0}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const Ids children = children_of("f");
    ASSERT_EQ(children.size(), 3U);
    const FavorRecord record = *read(children[0]);
    EXPECT_EQ(record.kind, ClipKind::LinkClipItem);
    EXPECT_EQ(record.name, "https://example.org/a");
    EXPECT_EQ(record.body_text, "https://example.org/a");
    EXPECT_EQ((*reply)["id"], record.id);
    EXPECT_TRUE(launcher->calls.empty());
    EXPECT_EQ(changed_ids(), Ids{record.id});
}

TEST_F(AddingTexts, WithoutALinkTheLauncherIsAskedForTheCurrentTab) {
    const std::string no_tab = open_tabs_unavailable_text();
    struct Case {
        std::optional<Expected<Json, std::string>> answer;
        std::optional<std::string> error;  // none: a favorite named "Title"
    };
    const Case cases[] = {
        {Json{{"Url", " https://e.org "}, {"Title", " Title "}, {"Icon", "i"}}, std::nullopt},
        {std::nullopt, no_tab},
        {Json{{"title", "no link"}}, no_tab},
        {std::unexpected(std::string("Ulvoran RPC 连接已断开。")), "Ulvoran RPC 连接已断开。"},
    };
    for (const Case& c : cases) {
        launcher->answer = c.answer;
        launcher->calls.clear();
        auto reply = add_favor_browser_link(favorites_context(host),
                                            Json{{"parentId", "f"}, {"url", "   "}});
        if (c.error) {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().message, *c.error);
            EXPECT_TRUE(events().empty());
            continue;
        }
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        EXPECT_EQ(launcher->calls, (std::vector<std::string>{"ulvoran.getCurrentBrowserTab"}));
        const FavorRecord record = *read((*reply)["id"].get<std::string>());
        EXPECT_EQ(record.name, "Title");
        EXPECT_EQ(record.body_text, "https://e.org");
        EXPECT_EQ(record.icon, "i");
        EXPECT_EQ(record.parent_id, "f");
        (void)events();
    }
}

// --- History items and folders, on both stores ---

using AddingItems = test::AddingOnEachStore;

TEST_P(AddingItems, FavoritingAHistoryItemTwiceGivesTwoParentlessCopies) {
    ClipRecord clip = new_text_clip("  ", "editor");
    clip.id = "c1";
    clip.body_text = "body of the clip";
    clip.title = std::nullopt;
    const std::vector<ClipRecord> clips = {clip};
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), clips).has_value());

    Ids made;
    for (const Json& request : {Json{{"id", "c1"}}, Json{{"itemId", "c1"}}}) {
        auto reply = add_clip_to_favorites(favorites_context(host), request);
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        EXPECT_EQ(reply->dump(), R"({"ok":true})");
        const Ids changed = changed_ids();
        ASSERT_EQ(changed.size(), 1U);
        made.push_back(changed[0]);
    }
    ASSERT_NE(made[0], made[1]);
    for (const std::string& id : made) {
        const FavorRecord record = *read(id);
        EXPECT_EQ(record.source_clip_id, "c1");
        EXPECT_FALSE(record.parent_id.has_value());
        EXPECT_EQ(record.body_text, "body of the clip");
        EXPECT_FALSE(record.name.empty());
        EXPECT_LE(record.name.size(), 80U * 4);
        if (GetParam()) {
            EXPECT_TRUE(has_document(id));
        }
    }

    EXPECT_EQ(add_clip_to_favorites(favorites_context(host), Json{{"id", "nope"}}).error(),
              OperationError::not_found("Item not found."));
    EXPECT_EQ(add_clip_to_favorites(favorites_context(host), Json::object()).error().message,
              "endId is required.");
    EXPECT_TRUE(events().empty());
}

TEST_P(AddingItems, AHistoryItemGoesIntoTheFolderItsParentIdNames) {
    ClipRecord clip = new_text_clip("copied", "editor");
    clip.id = "c1";
    const std::vector<ClipRecord> clips = {clip};
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), clips).has_value());

    ASSERT_TRUE(
        add_clip_to_favorites(favorites_context(host), Json{{"id", "c1"}, {"parentId", " f "}})
            .has_value());
    const Ids into = changed_ids();
    ASSERT_EQ(into.size(), 1U);
    EXPECT_EQ(read(into[0])->parent_id, "f");
    EXPECT_EQ(children_of("f"), (Ids{"a", "b", into[0]}));

    // A null or blank parent is the top level; a parent that is no folder refuses the copy.
    for (const Json& parent : {Json(nullptr), Json("  ")}) {
        ASSERT_TRUE(add_clip_to_favorites(favorites_context(host),
                                          Json{{"id", "c1"}, {"parentId", parent}}));
        const Ids top = changed_ids();
        ASSERT_EQ(top.size(), 1U);
        EXPECT_FALSE(read(top[0])->parent_id.has_value()) << parent.dump();
    }
    EXPECT_EQ(add_clip_to_favorites(favorites_context(host), Json{{"id", "c1"}, {"parentId", "x"}})
                  .error(),
              OperationError::not_found("Favorite folder not found: x"));
    EXPECT_TRUE(events().empty());
}

TEST_P(AddingItems, FoldersGoToTheTopLevelForRootOrBlankAndIntoAFolderAtItsPosition) {
    struct Case {
        Json request;
        std::optional<std::string> parent;
        std::string name;
    };
    const Case cases[] = {
        {Json{{"title", " New "}, {"parentId", "ROOT"}}, std::nullopt, "New"},
        {Json{{"name", "by name"}, {"parentId", "   "}}, std::nullopt, "by name"},
        {Json{{"title", 7}, {"name", "ignored"}}, std::nullopt, ""},
        {Json{{"parentId", "__oru:detached-orphans"}}, std::nullopt, ""},
        {Json{{"title", "inside"}, {"parentId", " f "}, {"insertIndex", 2.5}}, "f", "inside"},
    };
    for (const Case& c : cases) {
        auto reply = create_favor_folder(favorites_context(host), c.request);
        ASSERT_TRUE(reply.has_value()) << c.request.dump() << ": " << reply.error().message;
        const std::string id = (*reply)["id"].get<std::string>();
        const FavorRecord folder = *read(id);
        EXPECT_TRUE(folder.is_folder);
        EXPECT_EQ(folder.parent_id, c.parent) << c.request.dump();
        EXPECT_EQ(folder.name, c.name);
        EXPECT_EQ(changed_ids(), Ids{id});
        if (c.parent) {
            EXPECT_EQ(children_of("f"), (Ids{"a", "b", id}));
        }
        if (GetParam()) {
            EXPECT_TRUE(has_document(id));
        }
    }
    EXPECT_EQ(create_favor_folder(favorites_context(host), Json{{"parentId", "x"}}).error(),
              OperationError::not_found("Favorite folder not found: x"));
}

INSTANTIATE_TEST_SUITE_P(Stores, AddingItems, ::testing::Bool(), test::store_kind_name);

TEST_P(AddingItems, AMessengerRichTextItemsImagesAreCopiedIntoTheImageLibrary) {
    const std::filesystem::path source = folder() / "messenger-cache" / "pic.png";
    test::write_test_file(source, test::png_like("picture"));
    const auto rich_of = [](const std::filesystem::path& image) {
        return "<QQRichEditFormat><EditElement type=\"1\" filepath=\"" + image.string() +
               "\"/></QQRichEditFormat>";
    };
    ClipRecord clip = new_text_clip("[图片]", "QQ.exe");
    clip.id = "rich";
    clip.kind = ClipKind::QQRichTextItem;
    clip.qq_rich_text = rich_of(source);
    const std::vector<ClipRecord> clips = {clip};
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), clips).has_value());

    ASSERT_TRUE(add_clip_to_favorites(favorites_context(host), Json{{"id", "rich"}}).has_value());

    const Ids changed = changed_ids();
    ASSERT_EQ(changed.size(), 1U);
    const std::filesystem::path copy = host.layout->images / "pic.png";
    EXPECT_EQ(read(changed[0])->qq_rich_text, rich_of(copy));
    EXPECT_EQ(test::read_test_file(copy), test::png_like("picture"));
    // The history item keeps pointing at the messenger's own file.
    EXPECT_EQ(select_clip_item_by_id(*host.store->lock(), "rich")->qq_rich_text, rich_of(source));
}

TEST_P(AddingItems, ANewTopLevelFolderJoinsTheSavedPanelOrder) {
    std::filesystem::create_directories(host.layout->configs);
    host.state->lock()->global_config.favor.root_children = {"top", "f"};

    auto reply = create_favor_folder(favorites_context(host), Json{{"title", "Panel"}});

    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const std::string id = (*reply)["id"].get<std::string>();
    const Ids order{"top", "f", id};
    EXPECT_EQ(host.state->lock()->global_config.favor.root_children, order);
    const Json saved = Json::parse(test::read_test_file(host.layout->configs / "FavorConfig.json"));
    EXPECT_EQ(saved.at("RootChildren"), Json(order));
    EXPECT_EQ(changed_ids(), Ids{id});

    // A folder inside another leaves the saved order alone.
    ASSERT_TRUE(
        create_favor_folder(favorites_context(host), Json{{"title", "inner"}, {"parentId", "f"}}));
    EXPECT_EQ(host.state->lock()->global_config.favor.root_children, order);
}

class FolderCreation : public test::AddingHost {
protected:
    void SetUp() override { open_host(false); }
};

TEST_F(FolderCreation, AFailedReadOfTheFavoritesAfterANewTopLevelFolderFailsTheCreation) {
    // A stored row the reader refuses: every read of all favorites fails from now on.
    ASSERT_TRUE(
        execute_store_statement_no_params(
            *host.store->lock(), "UPDATE favor_item SET sub_index = 9999999999 WHERE id = 'x'")
            .has_value());

    auto top = create_favor_folder(favorites_context(host), Json{{"title", "Panel"}});
    ASSERT_FALSE(top.has_value());
    EXPECT_NE(top.error().message.find("sub_index"), std::string::npos) << top.error().message;
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(host.state->lock()->global_config.favor.root_children.empty());

    // Inside a folder there is no panel order to bring along, so no read is needed.
    auto inner =
        create_favor_folder(favorites_context(host), Json{{"title", "inner"}, {"parentId", "f"}});
    ASSERT_TRUE(inner.has_value()) << inner.error().message;
    EXPECT_EQ(changed_ids(), Ids{(*inner)["id"].get<std::string>()});
}

// --- The launcher's browser methods ---

TEST(LauncherBrowserCall, NoSessionAnAnswerAndAFailingCall) {
    HostCore host = assemble_host_core(HostState{}, 0);
    test::FakeServices fakes;
    fakes.install(host);
    std::vector<std::string> called;
    fakes.launcher_sessions->on_call_launcher_method =
        [&](std::string_view session, std::string_view method, const Json& payload,
            std::chrono::milliseconds limit) -> Expected<Json, std::string> {
        called.push_back(std::string(session) + " " + std::string(method));
        EXPECT_TRUE(payload.is_null());
        EXPECT_EQ(limit, std::chrono::milliseconds(4000));
        if (method == "m.fail") {
            return std::unexpected(std::string("pipe closed"));
        }
        return Json{{"url", "https://e.org"}};
    };

    const auto none = call_launcher_browser_method(host, "m.tab");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), open_tabs_unavailable_text());
    EXPECT_TRUE(called.empty());

    fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>("pipe-2");
    };
    EXPECT_EQ(call_launcher_browser_method(host, "m.tab"), (Json{{"url", "https://e.org"}}));
    const auto failed = call_launcher_browser_method(host, "m.fail");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "pipe closed");
    EXPECT_EQ(called, (std::vector<std::string>{"pipe-2 m.tab", "pipe-2 m.fail"}));
}

}  // namespace
}  // namespace qm
