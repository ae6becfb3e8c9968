#include "core/model/favor_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/model/clip_text_forms.h"
#include "core/util/json.h"
#include "tests/core/model/model_fixtures.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using ::testing::HasSubstr;

using test::kMay1st083015;

FavorRecord full_favorite() {
    FavorRecord record;
    record.storage_revision = "rev";
    record.id = "fav1";
    record.parent_id = "folder1";
    record.is_folder = false;
    record.name = "Name \"quoted\"";
    record.kind = ClipKind::HtmlClipItem;
    record.body_text = "line\nnext";
    record.file_paths = {"/a", "C:\\b"};
    record.image_path = "/img.png";
    record.children = {"c1", "c2"};
    record.create_time = Instant{kMay1st083015, 0};
    record.update_time = Instant{kMay1st083015, 250'000'000};
    record.source_clip_id = "clip1";
    record.html_data = "<i>x</i>";
    record.html_source_url = "https://example.org/";
    record.qq_rich_text = "<rich/>";
    record.source_process_name = "chrome.exe";
    record.sub_index = -3;
    record.icon = "star";
    record.execute_param = "--p";
    return record;
}

constexpr std::string_view kFullFavoriteText =
    R"({"id":"fav1","parentId":"folder1","isFolder":false,"name":"Name \"quoted\"",)"
    R"("kind":"HtmlClipItem","bodyText":"line\nnext","filePaths":["/a","C:\\b"],)"
    R"("imagePath":"/img.png","children":["c1","c2"],"createTime":"2024-05-01T08:30:15Z",)"
    R"("updateTime":"2024-05-01T08:30:15.250Z","sourceClipId":"clip1","htmlData":"<i>x</i>",)"
    R"("htmlSourceUrl":"https://example.org/","qqRichText":"<rich/>",)"
    R"("sourceProcessName":"chrome.exe","subIndex":-3,"icon":"star","executeParam":"--p"})";

FavorRecord top_level_folder() {
    FavorRecord record;
    record.id = "f";
    record.is_folder = true;
    record.name = "Folder";
    record.create_time = Instant{kMay1st083015, 0};
    record.update_time = Instant{kMay1st083015, 0};
    return record;
}

constexpr std::string_view kTopLevelFolderText =
    R"({"id":"f","parentId":null,"isFolder":true,"name":"Folder","kind":"TextClipItem",)"
    R"("bodyText":null,"filePaths":[],"imagePath":null,"children":[],)"
    R"("createTime":"2024-05-01T08:30:15Z","updateTime":"2024-05-01T08:30:15Z",)"
    R"("sourceClipId":null,"htmlData":null,"htmlSourceUrl":null,"qqRichText":null,)"
    R"("sourceProcessName":"","subIndex":0,"icon":"","executeParam":""})";

Json folder_object() {
    return parse_json_strict(kTopLevelFolderText).value();
}

FavorRecord read_favorite_ok(std::string_view text) {
    auto record = deserialize_favor_record(text);
    EXPECT_TRUE(record.has_value()) << text << "\n" << (record ? "" : record.error().detail);
    return record.value_or(FavorRecord{});
}

std::string read_favorite_error(std::string_view text) {
    auto record = deserialize_favor_record(text);
    EXPECT_FALSE(record.has_value()) << text;
    if (record) {
        return {};
    }
    EXPECT_EQ(record.error().kind, CoreErrorKind::Json);
    return record.error().detail;
}

TEST(FavorRecord, WritesEveryMemberInOrder) {
    EXPECT_EQ(serialize_favor_record(full_favorite()).value(), kFullFavoriteText);
}

TEST(FavorRecord, TopLevelFolderWritesNullsEmptyArraysAndItsStoredKind) {
    EXPECT_EQ(serialize_favor_record(top_level_folder()).value(), kTopLevelFolderText);
}

TEST(FavorRecord, RoundTripsEveryFieldButStorageRevision) {
    FavorRecord record = full_favorite();
    FavorRecord read = read_favorite_ok(serialize_favor_record(record).value());
    record.storage_revision.reset();
    EXPECT_EQ(read, record);
    EXPECT_EQ(read_favorite_ok(kTopLevelFolderText), top_level_folder());

    Json object = folder_object();
    object["storageRevision"] = "r9";
    EXPECT_EQ(read_favorite_ok(dump_json_compact(object)).storage_revision, "r9");
}

TEST(FavorRecord, MissingRequiredMemberFailsNamingIt) {
    for (const char* key :
         {"id", "isFolder", "name", "kind", "filePaths", "children", "createTime"}) {
        Json object = folder_object();
        object.erase(key);
        EXPECT_EQ(read_favorite_error(dump_json_compact(object)),
                  "missing field `" + std::string(key) + "`");
    }
}

TEST(FavorRecord, AbsentOptionalMembersTakeTheirDefaults) {
    Json object = folder_object();
    for (const char* key :
         {"parentId", "bodyText", "imagePath", "sourceClipId", "htmlData", "htmlSourceUrl",
          "qqRichText", "sourceProcessName", "subIndex", "icon", "executeParam"}) {
        object.erase(key);
    }
    EXPECT_EQ(read_favorite_ok(dump_json_compact(object)), top_level_folder());
}

TEST(FavorRecord, MissingUpdateTimeReadsAsTheTimeOfReading) {
    Json object = folder_object();
    object.erase("updateTime");
    const Instant before = now_utc();
    const FavorRecord record = read_favorite_ok(dump_json_compact(object));
    const Instant after = now_utc();
    EXPECT_LE(before, record.update_time);
    EXPECT_LE(record.update_time, after);
}

TEST(FavorRecord, ANewRecordHasItsOwnIdTheKindTheFolderAndOneTime) {
    const Instant before = now_utc();
    const FavorRecord first = new_favor_record(ClipKind::LinkClipItem, std::string("folder"));
    const FavorRecord second = new_favor_record(ClipKind::FavoriteClipItem, std::nullopt);
    const Instant after = now_utc();
    EXPECT_FALSE(first.id.empty());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.kind, ClipKind::LinkClipItem);
    EXPECT_EQ(first.parent_id, std::optional<std::string>("folder"));
    EXPECT_EQ(second.parent_id, std::nullopt);
    EXPECT_FALSE(first.is_folder);
    EXPECT_LE(before, first.create_time);
    EXPECT_LE(second.create_time, after);
    EXPECT_EQ(first.update_time, first.create_time);
    EXPECT_EQ(first.name, "");
    EXPECT_EQ(first.body_text, std::nullopt);
}

TEST(FavorRecord, RejectsValuesOfTheWrongType) {
    const std::pair<const char*, const char*> cases[] = {
        {"sourceProcessName", "null"},
        {"icon", "null"},
        {"executeParam", "1"},
        {"name", "null"},
        {"isFolder", "0"},
        {"children", "null"},
        {"children", "[1]"},
        {"subIndex", "1.5"},
        {"subIndex", "2147483648"},
        {"updateTime", "null"},
        {"parentId", "1"},
        {"kind", "\"folder\""},
        {"createTime", "\"2024-05-01T08:30:15\""},
    };
    for (const auto& [key, value] : cases) {
        Json object = folder_object();
        object[key] = parse_json_strict(value).value();
        EXPECT_THAT(read_favorite_error(dump_json_compact(object)),
                    HasSubstr(std::string("`") + key))
            << key << " = " << value;
    }
    std::string twice(kTopLevelFolderText);
    twice.insert(1, R"("name":"again",)");
    EXPECT_THAT(read_favorite_error(twice), HasSubstr("duplicate field `name`"));
    EXPECT_THAT(read_favorite_error("[1"), ::testing::Not(::testing::IsEmpty()));
    EXPECT_THAT(read_favorite_error(std::string(kTopLevelFolderText) + "]"),
                ::testing::Not(::testing::IsEmpty()));
}

TEST(FavorRecord, ReadsThePositionalArrayForm) {
    const FavorRecord record = full_favorite();
    Json values = Json::array({*record.storage_revision});
    const Json object = parse_json_strict(kFullFavoriteText).value();
    for (const auto& [key, value] : object.items()) {
        values.push_back(value);
    }
    ASSERT_EQ(values.size(), 20u);
    EXPECT_EQ(read_favorite_ok(dump_json_compact(values)), record);

    // Through createTime: the rest take their defaults, updateTime the time of reading.
    values.erase(values.begin() + 11, values.end());
    const Instant before = now_utc();
    const FavorRecord shortened = read_favorite_ok(dump_json_compact(values));
    EXPECT_LE(before, shortened.update_time);
    EXPECT_FALSE(shortened.source_clip_id.has_value());
    EXPECT_EQ(shortened.icon, "");

    values.erase(values.begin() + 10);
    EXPECT_EQ(read_favorite_error(dump_json_compact(values)), "missing field `createTime`");
}

TEST(FavorRecord, KindNameOfAFolderIsFavoriteClipItem) {
    FavorRecord folder = top_level_folder();
    EXPECT_EQ(favor_kind_name(folder), "FavoriteClipItem");
    EXPECT_EQ(favor_item_type_name(folder), "Favorites");
    folder.kind = ClipKind::ImageClipItem;
    EXPECT_EQ(favor_item_type_name(folder), "Favorites");

    FavorRecord item = full_favorite();
    for (const ClipKind kind : kAllClipKinds) {
        item.kind = kind;
        EXPECT_EQ(favor_kind_name(item), clip_kind_name(kind));
    }
}

TEST(FavorRecord, ItemTypeNamesByKind) {
    const std::pair<ClipKind, const char*> cases[] = {
        {ClipKind::TextClipItem, "Text"},
        {ClipKind::HtmlClipItem, "Html"},
        {ClipKind::ImageClipItem, "Image"},
        {ClipKind::FileClipItem, "File"},
        {ClipKind::QQRichTextItem, "QQRichText"},
        {ClipKind::LinkClipItem, "Link"},
        {ClipKind::CmdClipItem, "Cmd"},
        {ClipKind::StepClipItem, "UlvoranActionSteps"},
        {ClipKind::ActionClipItem, "UlvoranAction"},
        {ClipKind::FavoriteClipItem, "Favorites"},
    };
    FavorRecord item;
    for (const auto& [kind, name] : cases) {
        item.kind = kind;
        EXPECT_EQ(favor_item_type_name(item), name) << clip_kind_name(kind);
    }
}

// A fresh folder under the test root for one test, removed afterwards.
class FavorRecordFiles : public ::testing::Test {
protected:
    test::TempFolder folder_;
    const std::filesystem::path& root_ = folder_.path();
};

TEST_F(FavorRecordFiles, FileFavoriteOfAnExistingFolderIsADirectory) {
    const auto folder = root_ / "a folder";
    const auto file = root_ / "file.txt";
    std::filesystem::create_directory(folder);
    std::ofstream(file) << "x";

    FavorRecord item;
    item.kind = ClipKind::FileClipItem;
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{folder.string()}, "Directory"},
        {{folder.string(), file.string()}, "Directory"},
        {{file.string(), folder.string()}, "File"},
        {{(root_ / "missing").string()}, "File"},
        {{(file / "below a file").string()}, "File"},
        // A NUL would end the path early at the system call, naming the folder.
        {{folder.string() + std::string("\0x", 2)}, "File"},
        {{""}, "File"},
        {{}, "File"},
    };
    for (const auto& [paths, name] : cases) {
        item.file_paths = paths;
        EXPECT_EQ(favor_item_type_name(item), name) << (paths.empty() ? "" : paths.front());
    }

    // The file system is asked each time.
    item.file_paths = {folder.string()};
    std::filesystem::remove(folder);
    EXPECT_EQ(favor_item_type_name(item), "File");
}

ClipRecord sample_clip() {
    ClipRecord clip;
    clip.id = "clip-id";
    clip.kind = ClipKind::HtmlClipItem;
    clip.title = "  Trimmed title \t";
    clip.body_text = "body";
    clip.html_data = "<p>body</p>";
    clip.html_source_url = "https://example.org/";
    clip.qq_rich_text = "<rich/>";
    clip.file_paths = {"/x"};
    clip.image_path = "/i.png";
    clip.source_process_name = "chrome.exe";
    clip.execute_param = "--p";
    clip.description = "not carried";
    clip.content_hash = "not carried";
    clip.perceptual_hash = "not carried";
    clip.is_top = true;
    clip.usage_count = 4;
    clip.sub_index = 9;
    clip.create_time = Instant{kMay1st083015, 0};
    clip.update_time = Instant{kMay1st083015, 0};
    return clip;
}

TEST(FavorRecord, NewFavoriteFromClipCopiesTheContent) {
    const ClipRecord clip = sample_clip();
    const Instant before = now_utc();
    const FavorRecord favorite = new_favorite_from_clip(clip, "folder-9");
    const Instant after = now_utc();

    EXPECT_EQ(favorite.id.size(), 32u);
    EXPECT_NE(favorite.id, clip.id);
    EXPECT_EQ(favorite.source_clip_id, clip.id);
    EXPECT_EQ(favorite.parent_id, "folder-9");
    EXPECT_EQ(favorite.name, "Trimmed title");
    EXPECT_LE(before, favorite.create_time);
    EXPECT_LE(favorite.create_time, favorite.update_time);
    EXPECT_LE(favorite.update_time, after);

    FavorRecord expected;
    expected.id = favorite.id;
    expected.parent_id = "folder-9";
    expected.name = "Trimmed title";
    expected.kind = clip.kind;
    expected.body_text = clip.body_text;
    expected.file_paths = clip.file_paths;
    expected.image_path = clip.image_path;
    expected.create_time = favorite.create_time;
    expected.update_time = favorite.update_time;
    expected.source_clip_id = clip.id;
    expected.html_data = clip.html_data;
    expected.html_source_url = clip.html_source_url;
    expected.qq_rich_text = clip.qq_rich_text;
    expected.source_process_name = clip.source_process_name;
    expected.execute_param = clip.execute_param;
    EXPECT_EQ(favorite, expected);  // no pin, usage, hashes or description; top of no children

    EXPECT_FALSE(new_favorite_from_clip(clip, std::nullopt).parent_id.has_value());
    EXPECT_NE(new_favorite_from_clip(clip, std::nullopt).id, favorite.id);
}

TEST(FavorRecord, UntitledClipGivesItsShortTitleAsName) {
    ClipRecord clip = sample_clip();
    clip.kind = ClipKind::TextClipItem;
    clip.body_text = "  First line of the body  ";
    for (const std::optional<std::string>& title :
         {std::optional<std::string>(), std::optional<std::string>(" \t\u3000")}) {
        clip.title = title;
        const FavorRecord favorite = new_favorite_from_clip(clip, std::nullopt);
        EXPECT_EQ(favorite.name, item_display_title(clip, 80));
        EXPECT_EQ(favorite.name, "First line of the body");
    }
}

}  // namespace
}  // namespace qm
