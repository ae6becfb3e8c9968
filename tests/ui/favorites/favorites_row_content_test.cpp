// The rich content of favorites rows: the file names of a summary, the texts a row shows, which
// rows have rich content and what it is, and the build of their resources from real files: an
// image favorite's stored picture, file entries with their states and previews, messenger
// pictures, and the 32 MiB bound.

#include "ui/favorites/favorites_row_content.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/model/clip_kind.h"
#include "core/util/image/rgba_image.h"
#include "core/util/text.h"
#include "tests/support/image_store_host.h"
#include "tests/support/temp_folder.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/content/content_budget.h"
#include "ui/favorites/favorites_view.h"

namespace qm {
namespace row_content_test {

namespace fs = std::filesystem;

// The page's own readers of a row's category and shown title.
FavoriteRowReaders test_readers() {
    return favorite_row_readers();
}

// Leaves the other fields at their defaults, so a test adds file paths or segments itself when it
// needs them.
FavorItemDto row_of(std::string_view id, std::string_view kind, std::string_view title = {},
                    std::string_view summary = {}) {
    FavorItemDto row;
    row.id = std::string(id);
    row.kind = std::string(kind);
    row.title = std::string(title);
    row.summary = std::string(summary);
    return row;
}

// is_folder is set apart from the kind. The default summary is a placeholder that
// favorite_row_summary hides, so such a folder shows no summary unless a test gives one.
FavorItemDto folder_of(std::string_view id, std::string_view title,
                       std::string_view summary = "【收藏夹】") {
    FavorItemDto row = row_of(id, "Favorites", title, summary);
    row.is_folder = true;
    return row;
}

// Runs the iterator to its end and then asks once more, so every test that uses this also checks
// that the end is final.
std::vector<std::string> pieces_of(std::string_view text) {
    std::vector<std::string> out;
    FileNamePieces pieces{text};
    while (auto piece = next_file_name_piece(pieces))
        out.push_back(*piece);
    EXPECT_FALSE(next_file_name_piece(pieces)) << "an ended iterator stays ended";
    return out;
}

// PNG bytes of a `width` x `height` picture: one colour, or (noisy) pixels that do not
// compress, so that the file is about as large as its pixels.
std::string png_of(std::uint32_t width, std::uint32_t height, bool noisy = false) {
    RgbaImage image{width, height, {}};
    // Four bytes for each pixel. The width is widened first, so the product is computed as
    // std::size_t and not in 32 bits.
    image.pixels.resize(std::size_t{width} * height * 4);
    // A fixed start value makes the noisy pictures the same in every run, and so their file sizes
    // too.
    std::uint32_t state = 0x9E3779B9u;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (noisy) {
            // A linear congruential step; the unsigned arithmetic wraps modulo 2^32 by definition.
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods and would compress.
            image.pixels[i] = static_cast<char>(state >> 24);
        } else {
            // Every fourth byte is the alpha, set to opaque; the other three are equal, which
            // gives a plain grey.
            image.pixels[i] = (i % 4 == 3) ? '\xFF' : '\x40';
        }
    }
    auto png = png_from_rgba(image);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. After a
    // failure the caller gets an empty string.
    EXPECT_TRUE(png.has_value());
    return png.value_or(std::string());
}

// Counts the entries that hold a picture. The size of the map would not do, because a key can be
// present with a null image.
std::size_t pictures_in(const std::map<std::string, ContentImage, std::less<>>& images) {
    std::size_t count = 0;
    for (const auto& [key, image] : images)
        count += image.image ? 1 : 0;
    return count;
}

// The job the warm-up would hand out for the row.
FavoriteRowContentJob job_for(const FavorItemDto& row) {
    const FavoriteRowReaders readers = test_readers();
    FavoriteRowContentJob job;
    job.row = row;
    job.build.key = row.id;
    // A row without rich content gets a default model, so the job can be built for any row.
    job.build.content = build_favorite_rich_content(row, readers).value_or(ItemContentModel{});
    job.build.appearance_key = "#111111";
    // Set for rows in the image category alone. It asks the build for the favorite's own stored
    // picture, kept under kFavoritePrimaryImageKey and not under a path.
    job.primary_image = readers.category(row) == kFavoriteRowImages;
    return job;
}

// ----- file names of a summary

TEST(FavoriteFileNamePieces, BlankEmptyAndPlaceholderPiecesAreSkipped) {
    // Pieces are split at commas and trimmed at both ends, so the blank inside "b c.png" stays.
    // The blank piece, the empty one and the bare placeholder are dropped, which leaves two of
    // five.
    EXPECT_EQ(pieces_of("   ,,文件,  /home/me/a.txt ,\t/home/me/b c.png  "),
              (std::vector<std::string>{"/home/me/a.txt", "/home/me/b c.png"}));
    EXPECT_EQ(pieces_of("/only/one"), (std::vector<std::string>{"/only/one"}));
    EXPECT_EQ(pieces_of("/a,"), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(pieces_of(",/a"), (std::vector<std::string>{"/a"}));
    // A piece is dropped when the whole of it is the placeholder; one that merely begins with the
    // same characters is kept.
    EXPECT_EQ(pieces_of(" 文件 ,文件夹"), (std::vector<std::string>{"文件夹"}));
    EXPECT_TRUE(pieces_of("").empty());
    EXPECT_TRUE(pieces_of(" , , ").empty());
}

// ----- the texts of a row

TEST(FavoriteRowTexts, PlaceholderSummariesShowNothingAndFoldersHideTheirName) {
    const FavoriteRowReaders readers = test_readers();
    for (const std::string_view placeholder :
         {"【收藏夹】", "【图片】", "【文件】", "【文本】", "【链接】", "[Folder]"}) {
        EXPECT_EQ(favorite_row_summary(row_of("a", "Text", "t", placeholder), readers), "")
            << placeholder;
    }
    // The bare folder word is hidden for a folder but is ordinary text for a Text row, where it is
    // just trimmed.
    EXPECT_EQ(favorite_row_summary(folder_of("f", "Work", " 收藏夹 "), readers), "");
    EXPECT_EQ(favorite_row_summary(row_of("a", "Text", "t", " 收藏夹 "), readers), "收藏夹");
    // The leading marker belongs to the stored text, not to what a row shows, so it is stripped
    // and the rest kept.
    EXPECT_EQ(favorite_row_summary(row_of("a", "Text", "t", "[favorites-add:7] body"), readers),
              "body");
}

TEST(FavoriteRowTexts, TitleFallsBackToSummaryThenRawSummaryWithWhiteSpaceCollapsed) {
    const FavoriteRowReaders readers = test_readers();
    EXPECT_EQ(favorite_row_title_text(row_of("a", "Text", "  two\n\n words  ", "s"), readers),
              "two words");
    EXPECT_EQ(favorite_row_title_text(row_of("a", "Text", "[favorites-add:7]Shown", "s"), readers),
              "Shown");
    // The title is empty once its marker is stripped, so the summary takes its place, with the tab
    // turned into a space.
    EXPECT_EQ(
        favorite_row_title_text(row_of("a", "Text", "[favorites-add:7]", "the\tbody"), readers),
        "the body");
    // A text favorite's name cut from its longer text ends with an ellipsis; a name of its own,
    // the whole text or another kind's name does not.
    const struct {
        const char* kind;
        const char* title;
        const char* summary;
        const char* shown;
    } names[] = {
        {"Text", "Another very long favorite at", "Another very long favorite at the end",
         "Another very long favorite at…"},
        {"Html", "two  words", "two words and more", "two words…"},
        {"Text", "short", "short", "short"},
        {"Text", "Renamed", "Another text", "Renamed"},
        {"Link", "Site", "Site\r\nhttps://example.com", "Site"},
    };
    // The cut is found after white space is collapsed: "two  words" becomes "two words", which
    // begins the longer "two words and more", so the ellipsis is added. "short" equals its whole
    // text, "Renamed" does not begin its text, and "Site" does begin its summary but is a Link.
    for (const auto& name : names) {
        EXPECT_EQ(favorite_row_title_text(row_of("a", name.kind, name.title, name.summary), readers),
                  name.shown)
            << name.kind << " " << name.title;
    }
    // A placeholder summary is no summary, but still better than nothing.
    EXPECT_EQ(favorite_row_title_text(row_of("a", "Image", "", "【图片】"), readers), "【图片】");
}

// ----- which rows have rich content

TEST(FavoriteRichContent, FoldersTextsAndLinksHaveNoneFilesImagesAndMessengerTextHaveSome) {
    const FavoriteRowReaders readers = test_readers();
    EXPECT_FALSE(build_favorite_rich_content(folder_of("f", "Work"), readers));
    EXPECT_FALSE(build_favorite_rich_content(row_of("t", "Text", "hello"), readers));
    EXPECT_FALSE(build_favorite_rich_content(row_of("h", "Html", "hello"), readers));
    EXPECT_FALSE(build_favorite_rich_content(row_of("l", "Link", "site"), readers));
    EXPECT_FALSE(build_favorite_rich_content(row_of("c", "Cmd", "【命令】"), readers));

    // An image row is described by its title; its picture is the build's.
    const auto image = build_favorite_rich_content(
        row_of("i", "Image", "[favorites-add:7] holiday  photo", "/data/Image/a.png"), readers);
    ASSERT_TRUE(image);
    const auto* linked = std::get_if<LinkedText>(&*image);
    ASSERT_NE(linked, nullptr);
    // The marker is gone and the double blank collapsed; the path in the summary does not reach
    // the text.
    EXPECT_EQ(linked->text, "holiday photo");
}

TEST(FavoriteRichContent, FileRowsListTheirPathsOrTheNamesOfTheirSummary) {
    const FavoriteRowReaders readers = test_readers();
    // The summary has two names of its own, so if it were read in spite of the stored paths, the
    // entries checked below would differ.
    FavorItemDto listed = row_of("f", "File", "two files", "ignored,summary");
    // Blank paths are dropped and the others trimmed, so four stored paths become two entries.
    listed.file_paths = {"  /home/me/a.txt ", "", "   ", "/home/me/b.png"};
    const auto files = build_favorite_rich_content(listed, readers);
    ASSERT_TRUE(files);
    const auto* model = std::get_if<FileListModel>(&*files);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->entries.size(), 2u);
    EXPECT_EQ(model->entries[0].path, "/home/me/a.txt");
    EXPECT_EQ(model->entries[1].path, "/home/me/b.png");
    // The test writes no such file, so the entry counts as an image by its path and not by its
    // contents.
    EXPECT_TRUE(model->entries[1].is_image);
    EXPECT_EQ(model->text.text, "two files");

    // No stored paths: the summary's names, for files and directories alike.
    for (const std::string_view kind : {"File", "Directory"}) {
        // The blank around the names, the placeholder and the empty piece all go, leaving two of
        // four pieces.
        const FavorItemDto from_summary = row_of("d", kind, "", " /srv/one , 文件 ,, /srv/two ");
        EXPECT_EQ(favorite_row_file_paths(from_summary, readers),
                  (std::vector<std::string>{"/srv/one", "/srv/two"}))
            << kind;
        const auto content = build_favorite_rich_content(from_summary, readers);
        ASSERT_TRUE(content);
        EXPECT_EQ(std::get<FileListModel>(*content).entries.size(), 2u) << kind;
    }
    // Other rows never read paths out of their text.
    EXPECT_TRUE(favorite_row_file_paths(row_of("t", "Text", "", "/a,/b"), readers).empty());
}

TEST(FavoriteRichContent, MessengerRowsShowTheirSegmentsUnlessNoneShowsAnything) {
    const FavoriteRowReaders readers = test_readers();
    FavorItemDto rich = row_of("q", "QQRichText", "chat");
    // One segment of each sort: text with blanks around it, a local picture with an upper-case
    // extension, a remote picture, and a placeholder without a text.
    rich.im_rich_segments = {Json::parse(R"({"kind":"text","text":"  hi  "})"),
                             Json::parse(R"({"kind":"image","path":"/pics/a.PNG"})"),
                             Json::parse(R"({"kind":"image","path":"https://x.test/b.png"})"),
                             Json::parse(R"({"kind":"placeholder"})")};
    const auto content = build_favorite_rich_content(rich, readers);
    ASSERT_TRUE(content);
    const auto* model = std::get_if<RichSegmentsModel>(&*content);
    ASSERT_NE(model, nullptr);
    // Segments that cannot be shown in full still keep their place, so the indexes below match
    // those of the stored segments.
    ASSERT_EQ(model->segments.size(), 4u);
    EXPECT_EQ(model->segments[0].text, "hi");
    EXPECT_EQ(model->segments[1].path, std::optional<std::string>("/pics/a.PNG"));
    // A web address is not a local path, so the segment stays without one and the build has no
    // file to load for it.
    EXPECT_EQ(model->segments[2].path, std::nullopt);
    // The reader's own name of an emoticon, in the UI language.
    EXPECT_EQ(model->segments[3].text, process_ui_text("[表情]", "[Emoji]"));

    // Segments that are all blank text: the row shows its title like any text row.
    FavorItemDto blank = row_of("q", "QQRichText", "chat");
    blank.im_rich_segments = {Json::parse(R"({"kind":"text","text":"   "})")};
    // The stored list is not empty here; what counts is whether a segment shows anything, and
    // blank text does not.
    EXPECT_FALSE(build_favorite_rich_content(blank, readers));
    EXPECT_TRUE(std::holds_alternative<LinkedText>(favorite_row_text_content(blank, readers)));
}

TEST(FavoriteRichContent, FolderTextContentNamesTheFolder) {
    const FavoriteRowReaders readers = test_readers();
    const ItemContentModel named =
        favorite_row_text_content(folder_of("f", "[favorites-add:7] Work"), readers);
    EXPECT_EQ(std::get<LinkedText>(named).text, "Work");
    // With neither title nor summary the folder still gets a name. The test sets no UI language,
    // so the name in either language is accepted.
    const ItemContentModel unnamed = favorite_row_text_content(folder_of("f", "", ""), readers);
    const std::string text = std::get<LinkedText>(unnamed).text;
    EXPECT_TRUE(text == "收藏夹" || text == "Folder") << text;
}

// ----- the build

class FavoriteRowContentBuild : public ::testing::Test {
protected:
    // Returns the path it was given, so that a test can write a file and name it in one statement.
    fs::path write_file(const fs::path& path, std::string_view bytes) {
        test::write_test_file(path, bytes);
        return path;
    }

    // GoogleTest makes a new fixture for each test, so the favorites added in one test are not in
    // the store of another.
    test::ImageStoreHost store;
};

TEST_F(FavoriteRowContentBuild, AnImageFavoriteGetsItsStoredPictureScaledToFit) {
    const fs::path picture = write_file(store.layout().images / "wide.png", png_of(2048, 1024));
    store.add_favorite("img", ClipKind::ImageClipItem, picture.string());

    // The row carries no path, just the id "img"; the build has to find the picture through the
    // host, from the favorite added above.
    const ContentResources built = build_favorite_row_content(
        *core_favorites_host(store.host), job_for(row_of("img", "Image", "wide")));
    ASSERT_EQ(built.images.size(), 1u);
    const auto found = built.images.find(kFavoritePrimaryImageKey);
    ASSERT_NE(found, built.images.end());
    ASSERT_NE(found->second.image, nullptr);
    // The natural size is the picture's; what is kept is scaled down to fit 1024 x 640.
    EXPECT_FLOAT_EQ(found->second.width, 2048);
    EXPECT_FLOAT_EQ(found->second.height, 1024);
    // A view into memory owned by the image, so `built` has to stay alive while the bytes are
    // decoded.
    const std::span<const std::uint8_t> kept = found->second.image->bytes();
    const auto pixels =
        rgba_from_image(std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size()),
                        kMaxDecodedImageSide);
    ASSERT_TRUE(pixels.has_value());
    // The smaller of 1024 / 2048 = 0.5 and 640 / 1024 = 0.625 is the scale, so 2048 x 1024 becomes
    // 1024 x 512 and keeps its proportions.
    EXPECT_EQ(pixels->width, 1024u);
    EXPECT_EQ(pixels->height, 512u);
    // An image row lists no file entries, so no path is looked up for it.
    EXPECT_TRUE(built.path_states.empty());
}

// Four ways to fail: the file does not exist, its bytes are no picture, it lies outside the
// store's image folders, or the id is not in the store. None of them ends the build.
TEST_F(FavoriteRowContentBuild, AnImageThatCannotBeReadLeavesTheKeyWithoutPicture) {
    const fs::path gone = store.layout().images / "gone.png";
    store.add_favorite("gone", ClipKind::ImageClipItem, gone.string());
    const fs::path broken = write_file(store.layout().images / "broken.png", "not a picture");
    store.add_favorite("broken", ClipKind::ImageClipItem, broken.string());
    // Outside the image folders: never read, however good the picture.
    const fs::path outside = write_file(store.folder / "outside.png", png_of(8, 8));
    store.add_favorite("outside", ClipKind::ImageClipItem, outside.string());

    for (const std::string_view id : {"gone", "broken", "outside", "unknown-id"}) {
        const ContentResources built = build_favorite_row_content(
            *core_favorites_host(store.host), job_for(row_of(id, "Image", "x")));
        const auto found = built.images.find(kFavoritePrimaryImageKey);
        // The key is there even after a failure, so its presence does not mean there is a picture;
        // whoever reads the map has to check the image pointer as well.
        ASSERT_NE(found, built.images.end()) << id;
        EXPECT_EQ(found->second.image, nullptr) << id;
    }
}

TEST_F(FavoriteRowContentBuild, FileEntriesGetTheirStatesAndImagePreviews) {
    const fs::path text = write_file(store.folder / "files" / "notes.txt", "twelve bytes");
    const fs::path picture = write_file(store.folder / "files" / "shot.png", png_of(40, 30));
    const fs::path missing = store.folder / "files" / "missing.png";
    FavorItemDto row = row_of("files", "File", "three files");
    row.file_paths = {text.string(), picture.string(), missing.string()};

    const ContentResources built =
        build_favorite_row_content(*core_favorites_host(store.host), job_for(row));
    ASSERT_EQ(built.path_states.size(), 3u);
    // "twelve bytes" is 12 characters long, which is the size expected in the state.
    EXPECT_EQ(built.path_states.at(text.string()), (PathMeta{12, true}));
    // A missing file gets a state that says so but no entry among the images, unlike the primary
    // picture, whose key is left with a null image.
    EXPECT_TRUE(built.path_states.at(missing.string()).is_missing());
    ASSERT_TRUE(built.images.contains(picture.string()));
    EXPECT_NE(built.images.at(picture.string()).image, nullptr);
    EXPECT_FLOAT_EQ(built.images.at(picture.string()).width, 40);
    EXPECT_FALSE(built.images.contains(missing.string()));
    // The row is not in the image category, so its job does not ask for a primary picture.
    EXPECT_FALSE(built.images.contains(kFavoritePrimaryImageKey));
}

TEST_F(FavoriteRowContentBuild, MessengerPicturesAreLoadedFromTheirLocalPaths) {
    const fs::path picture = write_file(store.folder / "chat" / "face.png", png_of(16, 16));
    FavorItemDto row = row_of("chat", "QQRichText", "chat");
    // The local path is put in as a Json value and not pasted into the parsed text, so characters
    // such as backslashes need no escaping.
    row.im_rich_segments = {Json::parse(R"({"kind":"text","text":"look"})"),
                            Json{{"kind", "image"}, {"path", picture.string()}},
                            Json::parse(R"({"kind":"image","path":"https://x.test/remote.png"})")};

    const ContentResources built =
        build_favorite_row_content(*core_favorites_host(store.host), job_for(row));
    // Three segments but one entry: the text has no picture, and the remote one leaves no key at
    // all.
    ASSERT_EQ(built.images.size(), 1u);
    ASSERT_TRUE(built.images.contains(picture.string()));
    EXPECT_NE(built.images.at(picture.string()).image, nullptr);
}

TEST_F(FavoriteRowContentBuild, LargePicturesAreKeptWithin32MiB) {
    // Each preview of a noisy 1024 x 640 picture counts about 8 MB (its file and twice its
    // pixels); six of them do not fit.
    FavorItemDto row = row_of("big", "File", "big pictures");
    // Noise keeps the file about as large as its 1024 x 640 x 4 = 2,621,440 bytes of pixels.
    // Counted with twice the pixels that is about 7.9 million bytes a picture, so four come to
    // about 31.5 million, under the 33,554,432 of 32 MiB, and a fifth would go over.
    const std::string noisy = png_of(1024, 640, true);
    for (int i = 0; i < 6; ++i)
        row.file_paths.push_back(
            write_file(store.folder / "big" / ("p" + std::to_string(i) + ".png"), noisy).string());

    const ContentResources built =
        build_favorite_row_content(*core_favorites_host(store.host), job_for(row));
    EXPECT_LE(estimate_content_bytes(built), kContentByteBudget);
    // The bound drops pictures, not states: all six files still have theirs.
    EXPECT_EQ(built.path_states.size(), 6u);
    const std::size_t kept = pictures_in(built.images);
    // Loose limits on purpose of the estimate: at least one picture has to be kept, so an empty
    // result does not pass, and not all six, so the bound must have taken effect.
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 6u);
}

}  // namespace row_content_test
}  // namespace qm
