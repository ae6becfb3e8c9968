// The "Add text" job of the favorites window against a host with a real store: one favorite
// per line through the favorites service, or one history item copied into the favorites; both
// into the folder the window shows.
#include "ui/native/favorite_text_entry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

class FavoriteTextEntryJob : public ::testing::Test {
protected:
    void SetUp() override {
        set_process_ui_language(UiLanguageCode::English);
        host_.fakes.favorites->on_add_favor_text_items = [this](const Json& params) {
            text_items_.push_back(params);
            return Expected<Json, std::string>(
                Json{{"ok", true}, {"createdIds", Json::array({"f1", "f2"})}});
        };
        host_.fakes.favorites->on_add_clip_to_favorites = [this](const Json& params) {
            copies_.push_back(params);
            return Expected<Json, std::string>(Json{{"ok", true}, {"favoriteId", "fav-1"}});
        };
        host_.fakes.favorites->on_require_favor_parent_folder = [](std::string_view id) {
            if (id == "gone")
                return Expected<void, std::string>(
                    std::unexpected(std::string("Favorite folder not found: gone")));
            return Expected<void, std::string>();
        };
    }
    void TearDown() override { set_process_ui_language(UiLanguageCode::System); }

    test::ClipItemTestHost host_;
    std::vector<Json> text_items_;
    std::vector<Json> copies_;
};

TEST_F(FavoriteTextEntryJob, OnePerLineGoesToTheShownFolderOrNull) {
    auto reply = add_favorite_text_job({"alpha\nbeta", "folder-1", true}, host_.core);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, (Json{{"ok", true}, {"createdIds", Json::array({"f1", "f2"})}}));
    auto no_folder = add_favorite_text_job({"gamma", std::nullopt, true}, host_.core);
    ASSERT_TRUE(no_folder.has_value());
    ASSERT_EQ(text_items_.size(), 2u);
    EXPECT_EQ(text_items_[0].dump(),
              R"({"parentId":"folder-1","text":"alpha\nbeta","lineByLine":true})");
    EXPECT_EQ(text_items_[1].dump(), R"({"parentId":null,"text":"gamma","lineByLine":true})");
    // Nothing went into the history.
    EXPECT_TRUE(host_.history().empty());
    EXPECT_TRUE(copies_.empty());

    host_.fakes.favorites->on_add_favor_text_items = [](const Json&) {
        return Expected<Json, std::string>(std::unexpected(std::string("Invalid parent folder.")));
    };
    auto failed = add_favorite_text_job({"x", "gone", true}, host_.core);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Invalid parent folder.");
}

TEST_F(FavoriteTextEntryJob, TheWholeTextBecomesOneHistoryItemCopiedIntoTheShownFolder) {
    auto reply = add_favorite_text_job({"line one\nline two", "folder-1", false}, host_.core);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, (Json{{"ok", true}, {"favoriteId", "fav-1"}}));
    const auto history = host_.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].body_text, "line one\nline two");
    ASSERT_EQ(copies_.size(), 1u);
    EXPECT_EQ(copies_[0], (Json{{"id", history[0].id}, {"parentId", "folder-1"}}));
    EXPECT_TRUE(text_items_.empty());
    // At the top level the copy names no folder.
    ASSERT_TRUE(add_favorite_text_job({"top", std::nullopt, false}, host_.core).has_value());
    ASSERT_EQ(copies_.size(), 2u);
    EXPECT_EQ(copies_[1].at("parentId"), nullptr);

    // A folder that is gone refuses the text before it reaches the history.
    auto gone = add_favorite_text_job({"lost", "gone", false}, host_.core);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), "Favorite folder not found: gone");
    EXPECT_EQ(host_.history().size(), 2u);
    EXPECT_EQ(copies_.size(), 2u);

    // A failed copy passes its error on; the new history item stays.
    host_.fakes.favorites->on_add_clip_to_favorites = [](const Json&) {
        return Expected<Json, std::string>(std::unexpected(std::string("Item not found.")));
    };
    auto failed = add_favorite_text_job({"third", std::nullopt, false}, host_.core);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Item not found.");
    EXPECT_EQ(host_.history().size(), 3u);
}

TEST_F(FavoriteTextEntryJob, NoCreatedItemGivesTheCreationMessageInTheUiLanguage) {
    // An empty text creates no history item: createdIds is missing or empty.
    auto failed = add_favorite_text_job({"", std::nullopt, false}, host_.core);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Could not create a clipboard item.");
    set_process_ui_language(UiLanguageCode::Chinese);
    auto chinese = add_favorite_text_job({"", std::nullopt, false}, host_.core);
    ASSERT_FALSE(chinese.has_value());
    EXPECT_EQ(chinese.error(), "创建剪贴板条目失败");
    EXPECT_TRUE(copies_.empty());
}

}  // namespace
}  // namespace qm
