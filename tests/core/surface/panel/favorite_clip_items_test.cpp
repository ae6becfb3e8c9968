// A favorite as the clip its paste or copy uses.

#include "core/favorites/conversions/favorite_clip_items.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

FavorRecord text_favorite() {
    FavorRecord favorite;
    favorite.id = "fav-1";
    favorite.parent_id = "folder";
    favorite.name = "A name";
    favorite.kind = ClipKind::HtmlClipItem;
    favorite.body_text = "body";
    favorite.html_data = "<b>body</b>";
    favorite.html_source_url = "https://example.org";
    favorite.file_paths = {"/a"};
    favorite.source_process_name = "browser";
    favorite.create_time = Instant{1714550950, 5};
    favorite.update_time = Instant{1714550999, 0};
    favorite.sub_index = 3;
    favorite.execute_param = "{\"x\":1}";
    return favorite;
}

TEST(FavoriteAsClipItem, CarriesTheContentAndNoUsage) {
    const ClipRecord clip = favorite_as_clip_item(text_favorite()).value();
    EXPECT_EQ(clip.id, "fav-1");
    EXPECT_EQ(clip.kind, ClipKind::HtmlClipItem);
    EXPECT_EQ(clip.title, std::optional<std::string>("A name"));
    EXPECT_EQ(clip.body_text, std::optional<std::string>("body"));
    EXPECT_EQ(clip.html_data, std::optional<std::string>("<b>body</b>"));
    EXPECT_EQ(clip.html_source_url, std::optional<std::string>("https://example.org"));
    EXPECT_EQ(clip.file_paths, std::vector<std::string>{"/a"});
    EXPECT_EQ(clip.source_process_name, "browser");
    EXPECT_EQ(clip.content_hash, text_content_hash("body"));
    EXPECT_EQ(clip.execute_param, "{\"x\":1}");
    EXPECT_EQ(clip.create_time, (Instant{1714550950, 5}));
    EXPECT_EQ(clip.update_time, (Instant{1714550999, 0}));
    EXPECT_EQ(clip.sub_index, 3);
    EXPECT_EQ(clip.usage_count, 0);
    EXPECT_FALSE(clip.last_access);
    EXPECT_FALSE(clip.is_top);
    EXPECT_FALSE(clip.storage_revision);
}

TEST(FavoriteAsClipItem, HashesThePathsWithoutABodyAndNamesTheSource) {
    FavorRecord favorite = text_favorite();
    favorite.kind = ClipKind::FileClipItem;
    favorite.body_text.reset();
    favorite.source_process_name.clear();
    const ClipRecord clip = favorite_as_clip_item(favorite).value();
    EXPECT_EQ(clip.content_hash, file_list_content_hash({"/a"}));
    EXPECT_EQ(clip.source_process_name, "favor");
    // An empty body still counts as a text.
    favorite.body_text = "";
    EXPECT_EQ(favorite_as_clip_item(favorite)->content_hash, text_content_hash(""));
}

TEST(FavoriteAsClipItem, FoldersAndFavoriteEntriesAreNotClips) {
    FavorRecord folder = text_favorite();
    folder.is_folder = true;
    FavorRecord entry = text_favorite();
    entry.kind = ClipKind::FavoriteClipItem;
    for (const FavorRecord& favorite : {folder, entry}) {
        const auto clip = favorite_as_clip_item(favorite);
        ASSERT_FALSE(clip);
        EXPECT_EQ(clip.error(), "Favorite not found.");
    }
}

}  // namespace
}  // namespace qm
