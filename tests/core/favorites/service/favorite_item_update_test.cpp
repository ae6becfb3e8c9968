#include "core/favorites/service/favorite_item_update.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/host/host_favorites_context.h"
#include "core/model/favor_item_views.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

constexpr const char* kOldActionData = R"({"Id":"act","Title":"Act"})";
constexpr const char* kConflict =
    "The item was changed in another window; nothing was saved. Reload and try again.";

class FavoriteItemUpdate : public ::testing::TestWithParam<test::StoreEdition> {
protected:
    test::FavoritesHost fixture{GetParam()};
    HostCore& host = fixture.host;

    // A stored favorite of the kind (a folder for FavoriteClipItem with `folder`), updated long
    // ago so that a new update time shows.
    FavorRecord add(const std::string& id, ClipKind kind, bool folder = false) {
        FavorRecord record = test::favorite(id, std::nullopt, folder, 1'600'000'000'000);
        record.kind = kind;
        record.name = "old name";
        // An action's body is its launcher data, which the older edition's documents require.
        record.body_text = folder                            ? std::nullopt
                           : kind == ClipKind::ActionClipItem ? std::optional<std::string>(kOldActionData)
                                                              : std::optional<std::string>("old body");
        record.file_paths = kind == ClipKind::FileClipItem ? std::vector<std::string>{"/old"}
                                                          : std::vector<std::string>{};
        if (kind == ClipKind::ImageClipItem) {
            record.image_path = "/pictures/shot.png";
        }
        fixture.insert(record);
        (void)fixture.events();
        return fixture.read(id);
    }
};

TEST_P(FavoriteItemUpdate, EachMemberChangesOnlyTheKindsItFits) {
    struct Case {
        const char* label;
        ClipKind kind;
        bool folder;
        Json params;
        std::string name;
        std::optional<std::string> body;
        std::vector<std::string> files = {};
        std::string execute_param = "";
    };
    const Case cases[] = {
        {"folder takes only the title", ClipKind::FavoriteClipItem, true,
         {{"title", " New "}, {"bodyText", "x"}}, "New", std::nullopt},
        {"entry kind takes only the title", ClipKind::FavoriteClipItem, false,
         {{"title", "T"}, {"bodyText", "x"}}, "T", "old body"},
        {"blank title empties the name", ClipKind::TextClipItem, false, {{"title", "  "}}, "",
         "old body"},
        {"numeric title ignored", ClipKind::TextClipItem, false, {{"title", 5}}, "old name",
         "old body"},
        {"null title hides name", ClipKind::TextClipItem, false,
         {{"title", nullptr}, {"name", "N"}}, "old name", "old body"},
        {"name without title", ClipKind::TextClipItem, false, {{"name", " N "}}, "N",
         "old body"},
        {"body as given", ClipKind::TextClipItem, false, {{"bodyText", " b "}, {"content", "c"}},
         "old name", " b "},
        {"content without body", ClipKind::HtmlClipItem, false, {{"content", "c"}}, "old name",
         "c"},
        {"non-text body hides content", ClipKind::TextClipItem, false,
         {{"bodyText", 1}, {"content", "c"}}, "old name", "old body"},
        {"body ignored on a link", ClipKind::LinkClipItem, false, {{"bodyText", "x"}},
         "old name", "old body"},
        {"link url and title", ClipKind::LinkClipItem, false,
         {{"title", "t"}, {"linkTitle", " lt "}, {"linkUrl", " https://u.test "}}, "lt",
         "https://u.test"},
        {"file paths trimmed", ClipKind::FileClipItem, false,
         {{"filePaths", {" /a b ", "", 3}}}, "old name", "old body", {"/a b"}},
        {"file paths on text ignored", ClipKind::TextClipItem, false, {{"filePaths", {"/x"}}},
         "old name", "old body"},
        {"rich text on text ignored", ClipKind::TextClipItem, false, {{"qqRichText", "<x/>"}},
         "old name", "old body"},
        {"step data", ClipKind::StepClipItem, false, {{"stepData", "s"}, {"command", "c"}},
         "old name", "s"},
        {"command", ClipKind::CmdClipItem, false, {{"command", "ls"}, {"stepData", "s"}},
         "old name", "ls"},
        {"execute parameter", ClipKind::ActionClipItem, false,
         {{"executeParam", "--x"}, {"bodyText", "b"}}, "old name", kOldActionData, {}, "--x"},
        {"nothing on an image", ClipKind::ImageClipItem, false,
         {{"bodyText", "b"}, {"command", "c"}}, "old name", "old body"},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string id = "c" + std::to_string(number++);
        const FavorRecord before = add(id, c.kind, c.folder);
        Json params = c.params;
        params["id"] = id;

        auto detail = update_favor_item(favorites_context(host), params);
        ASSERT_TRUE(detail.has_value()) << c.label << ": " << detail.error().message;
        const FavorRecord after = fixture.read(id);
        EXPECT_EQ(after.name, c.name) << c.label;
        EXPECT_EQ(after.body_text, c.body) << c.label;
        EXPECT_EQ(after.file_paths,
                  c.kind == ClipKind::FileClipItem && c.files.empty() ? before.file_paths : c.files)
            << c.label;
        EXPECT_EQ(after.execute_param, c.execute_param) << c.label;
        EXPECT_GT(after.update_time, before.update_time) << c.label;
        EXPECT_EQ(after.create_time, before.create_time) << c.label;
        EXPECT_EQ(*detail, build_favor_item_detail(after)) << c.label;
    }
}

TEST_P(FavoriteItemUpdate, AnUpdateOfOnlyTheIdMovesTheTimeAndIsAnnounced) {
    const FavorRecord before = add("f", ClipKind::TextClipItem);
    auto detail = update_favor_item(favorites_context(host), Json{{"itemId", "f"}});
    ASSERT_TRUE(detail.has_value()) << detail.error().message;
    EXPECT_GT(fixture.read("f").update_time, before.update_time);

    const std::vector<HostEvent> events = fixture.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].name, "favoritesChanged");
    EXPECT_EQ(events[0].payload.at("upsertIds"), Json::array({"f"}));
}

TEST_P(FavoriteItemUpdate, AStaleRevisionIsRefusedAndChangesNothing) {
    add("f", ClipKind::TextClipItem);
    const Json read = build_favor_item_detail(fixture.read("f"));
    const Json revision = read.at("revision");

    auto first =
        update_favor_item(favorites_context(host),
                          Json{{"id", "f"}, {"title", "one"}, {"expectedRevision", revision}});
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_NE(first->at("revision"), revision);
    (void)fixture.events();
    const FavorRecord stored = fixture.read("f");

    for (const Json& stale : {revision, Json(""), Json("sha256:0")}) {
        auto second =
            update_favor_item(favorites_context(host),
                              Json{{"id", "f"}, {"title", "two"}, {"expectedRevision", stale}});
        ASSERT_FALSE(second.has_value()) << stale;
        EXPECT_EQ(second.error(), OperationError::write_conflict(kConflict));
    }
    EXPECT_EQ(fixture.read("f"), stored);
    EXPECT_TRUE(fixture.events().empty());

    // A revision that is not a text asks for no check.
    auto unchecked =
        update_favor_item(favorites_context(host), Json{{"id", "f"}, {"expectedRevision", 7}});
    EXPECT_TRUE(unchecked.has_value());
}

TEST_P(FavoriteItemUpdate, RichTextWithAStaleRevisionIsRefusedBeforeAnyCopy) {
    add("q", ClipKind::QQRichTextItem);
    const FavorRecord stored = fixture.read("q");
    auto refused = update_favor_item(
        favorites_context(host),
        Json{{"id", "q"}, {"qqRichText", "<QQRichEditFormat/>"}, {"expectedRevision", "x"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, OperationErrorKind::WriteConflict);
    EXPECT_EQ(fixture.read("q"), stored);
}

TEST_P(FavoriteItemUpdate, AMissingIdOrFavoriteFailsWithoutEvents) {
    struct Case {
        Json params;
        OperationError error;
    };
    const Case cases[] = {
        {Json::object(), OperationError::invalid_params("endId is required.")},
        {Json{{"id", ""}}, OperationError::invalid_params("endId is required.")},
        {Json(nullptr), OperationError::invalid_params("endId is required.")},
        {Json{{"id", "nowhere"}, {"title", "x"}}, OperationError::not_found("Favorite not found.")},
        {Json{{"id", "nowhere"}, {"qqRichText", "<x/>"}},
         OperationError::not_found("Favorite not found.")},
    };
    for (const Case& c : cases) {
        auto answer = update_favor_item(favorites_context(host), c.params);
        ASSERT_FALSE(answer.has_value()) << c.params.dump();
        EXPECT_EQ(answer.error(), c.error) << c.params.dump();
    }
    EXPECT_TRUE(fixture.events().empty());
}

INSTANTIATE_TEST_SUITE_P(Editions, FavoriteItemUpdate,
                         ::testing::Values(test::StoreEdition::Native, test::StoreEdition::Legacy),
                         test::edition_name);

// In the older edition's file the favorite's own document is rewritten in place.
TEST(FavoriteItemUpdateLegacy, TheDocumentOfTheOlderEditionIsRewritten) {
    test::FavoritesHost fixture{test::StoreEdition::Legacy};
    fixture.insert(test::favorite("f", std::nullopt, false));
    auto detail = update_favor_item(favorites_context(fixture.host),
                                    Json{{"id", "f"}, {"title", "Renamed here"}});
    ASSERT_TRUE(detail.has_value()) << detail.error().message;

    test::LegacyFile file(fixture.host.layout->database);
    const std::optional<std::string> document = file.data_of("favor_item", "f");
    ASSERT_TRUE(document.has_value());
    EXPECT_NE(document->find("Renamed here"), std::string::npos) << *document;
}

}  // namespace
}  // namespace qm
