/*
 * Checks how a stored clip or favorite id becomes image bytes or a file path, and which records
 * are turned away. Tests create files or links under the fixture's layout, add records naming
 * them, then query load_clip_image, load_favorite_image and resolve_item_image_path. The clip and
 * favorite sides are expected to agree, so add_both feeds both and expect_refused_everywhere
 * checks refusals on both. Two tests also call read_item_image_file directly, passing the kind,
 * the path and a flag for being inside the allowed folders. A fixture often serves several cases,
 * so ids within a test differ.
 */
#include "core/host/service/item_images.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"
#include "tests/support/image_store_host.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;
using test::write_test_file;

// The shared image host, with an image clip and an image favorite of one id on one path.
class ImageHost : public test::ImageStoreHost {
public:
    // An image clip and an image favorite, both with the id, on the same stored path.
    void add_both(const std::string& id, const std::string& image_path) {
        // One id in both tables lets a single case drive both loaders and the resolver with
        // is_favorite false and true.
        add_clip(id, ClipKind::ImageClipItem, image_path);
        add_favorite(id, ClipKind::ImageClipItem, image_path);
    }
};

std::string text_of(const fs::path& path) {
    return path.string();
}

// Both byte loaders and the resolver refuse the item with the one refusal text.
void expect_refused_everywhere(const ImageHost& fixture, const std::string& id) {
    // ASSERT_FALSE comes before error() because there is an error to read only when the result
    // holds no value. A failing ASSERT returns from this helper alone, so the calling test goes on
    // with its next case; the streamed id tells which case failed.
    const auto clip = load_clip_image(fixture.host, id);
    ASSERT_FALSE(clip) << id;
    EXPECT_EQ(clip.error(), kNotAnImageText) << id;
    const auto favorite = load_favorite_image(fixture.host, id);
    ASSERT_FALSE(favorite) << id;
    EXPECT_EQ(favorite.error(), kNotAnImageText) << id;
    for (const bool is_favorite : {false, true}) {
        const auto path = resolve_item_image_path(fixture.host, id, is_favorite);
        ASSERT_FALSE(path) << id;
        EXPECT_EQ(path.error(), kNotAnImageText) << id;
    }
}

// The type follows from the extension, not the content: none of these files holds real image data.
// "c.JPEG" shows that letter case is ignored, "nested" that subfolders count as inside, and
// "e.tiff" that an extension without a type of its own is still read, as application/octet-stream.
TEST(ItemImages, AnImageInsideTheImageFoldersIsReadWithTheTypeOfItsExtension) {
    struct Case {
        std::string id;
        fs::path file;
        std::string_view type;
    };
    ImageHost fixture;
    const Case cases[] = {
        {"png", fixture.layout().images / "a.png", "image/png"},
        {"jpg", fixture.layout().images / "b.jpg", "image/jpeg"},
        {"jpeg", fixture.layout().image_temp / "c.JPEG", "image/jpeg"},
        {"gif", fixture.layout().images / "nested" / "d.gif", "image/gif"},
        {"tiff", fixture.layout().images / "e.tiff", "application/octet-stream"},
    };
    for (const Case& item : cases) {
        // The NUL and the 0xff byte make the content neither a C string nor valid UTF-8, so a
        // loader that stops at NUL or repairs text would fail the comparison. The explicit length
        // 2 keeps the NUL in the string.
        const std::string content = "bytes of " + item.id + std::string("\0\xff", 2);
        write_test_file(item.file, content);
        fixture.add_both(item.id, text_of(item.file));

        const ItemImageBytes expected{content, std::string(item.type)};
        const auto clip = load_clip_image(fixture.host, item.id);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a result that holds a value.
        ASSERT_TRUE(clip) << item.id << ": " << clip.error();
        EXPECT_EQ(*clip, expected) << item.id;
        const auto favorite = load_favorite_image(fixture.host, item.id);
        ASSERT_TRUE(favorite) << item.id << ": " << favorite.error();
        EXPECT_EQ(*favorite, expected) << item.id;
        for (const bool is_favorite : {false, true}) {
            const auto path = resolve_item_image_path(fixture.host, item.id, is_favorite);
            ASSERT_TRUE(path) << item.id << ": " << path.error();
            // The extra parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            EXPECT_EQ(*path, (ItemImagePath{text_of(item.file), true})) << item.id;
        }
    }
}

// Untrimmed, the leading blank would make the path relative and the trailing U+3000 and newline
// would become part of the extension. The ideographic space shows that trimming goes beyond ASCII
// blanks, and the resolver must return the trimmed path too.
TEST(ItemImages, BlanksAroundTheStoredPathAreTrimmedBeforeEveryTest) {
    ImageHost fixture;
    const fs::path file = fixture.layout().images / "spaced.png";
    write_test_file(file, "picture");
    fixture.add_both("spaced", " \t" + text_of(file) + "\u3000\n");

    const auto clip = load_clip_image(fixture.host, "spaced");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->bytes, "picture");
    EXPECT_EQ(clip->mime_type, "image/png");
    const auto path = resolve_item_image_path(fixture.host, "spaced", true);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->path, text_of(file));
}

TEST(ItemImages, AnythingButAnExistingImageFileInsideTheImageFoldersIsRefused) {
    ImageHost fixture;
    const DataLayout& layout = fixture.layout();
    // Real files the records could name, all outside the image folders.
    const fs::path desktop_file = fixture.folder / "desktop" / "photo.png";
    write_test_file(desktop_file, "private");
    write_test_file(layout.root / "secret.png", "private");
    write_test_file(layout.configs / "settings.png", "private");
    const fs::path inside = layout.images / "inside.png";
    write_test_file(inside, "picture");
    // A directory with an image extension exists and lies inside the image folder, so only the
    // demand for a file can refuse it.
    fs::create_directories(layout.images / "folder.png");

    struct Case {
        std::string id;
        std::optional<std::string> path;
    };
    // Each case breaks one condition. "climbs-out" begins with the image folder's own text, so a
    // plain prefix comparison would accept it. "nul-byte" continues after the name of the existing
    // inside.png with a NUL and ".x": code that cut the path at the NUL would find a real picture.
    // The length 3 keeps that NUL in the stored path.
    const Case cases[] = {
        {"outside", text_of(desktop_file)},
        {"root-file", text_of(layout.root / "secret.png")},
        {"configs", text_of(layout.configs / "settings.png")},
        // ".." is folded before the test, so it cannot climb out of the folder.
        {"climbs-out", text_of(layout.images) + "/../secret.png"},
        {"relative", "Image/inside.png"},
        {"folder", text_of(layout.images / "folder.png")},
        {"the-folder-itself", text_of(layout.images)},
        {"missing", text_of(layout.images / "gone.png")},
        {"no-path", std::nullopt},
        {"empty", ""},
        {"blank", " \t "},
        {"nul-byte", text_of(inside) + std::string("\0.x", 3)},
    };
    for (const Case& item : cases) {
        // A case without a path is stored here as an empty string; the block below adds a second
        // pair of records under "<id>-none" that really have no path, so both forms are covered.
        fixture.add_both(item.id, item.path.value_or(""));
        if (!item.path) {
            // The record without any stored path at all.
            fixture.add_clip(item.id + "-none", ClipKind::ImageClipItem, std::nullopt);
            fixture.add_favorite(item.id + "-none", ClipKind::ImageClipItem, std::nullopt);
            expect_refused_everywhere(fixture, item.id + "-none");
        }
        expect_refused_everywhere(fixture, item.id);
    }
}

// The file exists, lies inside the image folder and has an image extension, so the record's kind
// is the only ground left for refusing it. The kind's name doubles as the id, which keeps the four
// pairs of records apart.
TEST(ItemImages, OnlyImageItemsAreImagesEvenWhenTheyCarryAnImagePath) {
    ImageHost fixture;
    const fs::path file = fixture.layout().images / "a.png";
    write_test_file(file, "picture");
    for (const ClipKind kind : {ClipKind::TextClipItem, ClipKind::HtmlClipItem,
                                ClipKind::FileClipItem, ClipKind::LinkClipItem}) {
        const std::string id(clip_kind_name(kind));
        fixture.add_clip(id, kind, text_of(file));
        fixture.add_favorite(id, kind, text_of(file));
        expect_refused_everywhere(fixture, id);
    }
}

TEST(ItemImages, ALinkInTheImageFolderCannotHandOutAFileElsewhere) {
    ImageHost fixture;
    const DataLayout& layout = fixture.layout();
    const fs::path secret = fixture.folder / "home" / "secret.png";
    write_test_file(secret, "private");
    // The target comes first and the link second. The stored path lies inside the image folder as
    // text; only following the link shows that the file is elsewhere.
    fs::create_symlink(secret, layout.images / "link.png");
    fs::create_directory_symlink(fixture.folder / "home", layout.images / "linked-folder");
    fixture.add_both("file-link", text_of(layout.images / "link.png"));
    // Here the last path component is a regular file and the link sits one level above it, so
    // looking at the final component alone would not notice it.
    fixture.add_both("folder-link", text_of(layout.images / "linked-folder" / "secret.png"));
    expect_refused_everywhere(fixture, "file-link");
    expect_refused_everywhere(fixture, "folder-link");

    // A link that stays inside the image folders is as good as the file.
    write_test_file(layout.image_temp / "real.png", "picture");
    fs::create_symlink(layout.image_temp / "real.png", layout.images / "inner-link.png");
    fixture.add_both("inner-link", text_of(layout.images / "inner-link.png"));
    const auto clip = load_clip_image(fixture.host, "inner-link");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->bytes, "picture");
}

// Opening a FIFO for reading normally blocks until some process opens it for writing. Nobody does
// so here, so a blocking open would hang the test instead of failing it.
TEST(ItemImages, APipeInTheImageFolderIsRefusedWithoutWaitingForAWriter) {
    ImageHost fixture;
    const fs::path pipe = fixture.layout().images / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fixture.add_both("pipe", text_of(pipe));
    expect_refused_everywhere(fixture, "pipe");
    // The direct call passes true for being inside the allowed folders, so the reader itself has
    // to refuse the pipe, without help from the record lookup.
    const auto direct = read_item_image_file(ClipKind::ImageClipItem, pipe, true);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error(), kNotAnImageText);
}

TEST(ItemImages, HostileFileContentIsHandedOverAsStoredAndNeverDecoded) {
    // A PNG whose header claims 2147483647 x 2147483647 pixels and that ends after the header,
    // a truncated JPEG start, junk named .gif and an empty file: the loader hands out the bytes
    // exactly, so none of them can make it allocate a picture or fail on the content.
    const std::string huge_png = std::string("\x89PNG\r\n\x1a\n", 8) +
                                 std::string("\0\0\0\x0dIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff", 16) +
                                 std::string("\x08\x06\0\0\0", 5);
    struct Case {
        std::string id;
        std::string name;
        std::string content;
        std::string_view type;
    };
    // Contents with a NUL are built with an explicit length, since a plain literal would end at
    // the first one. The empty file must load as a success with zero bytes, not as a refusal.
    const Case cases[] = {
        {"huge", "huge.png", huge_png, "image/png"},
        {"truncated", "cut.jpg", std::string("\xff\xd8\xff\xe0\0\x10JF", 8), "image/jpeg"},
        {"junk", "junk.gif", "GIF89a\xff\xff\xff\xff not really", "image/gif"},
        {"empty", "empty.webp", "", "image/webp"},
    };
    ImageHost fixture;
    for (const Case& item : cases) {
        const fs::path file = fixture.layout().images / item.name;
        write_test_file(file, item.content);
        fixture.add_both(item.id, text_of(file));
        // Both loaders return the same type, so one loop can check them; the list lives until the
        // loop ends.
        for (const auto& loaded :
             {load_clip_image(fixture.host, item.id), load_favorite_image(fixture.host, item.id)}) {
            ASSERT_TRUE(loaded) << item.id << ": " << loaded.error();
            EXPECT_EQ(*loaded, (ItemImageBytes{item.content, std::string(item.type)})) << item.id;
        }
    }
}

// The loaders fold an unknown id into the general refusal text, while the resolver passes on "not
// found: " with the id. Callers can therefore tell a missing record from an unsuitable one only
// through the resolver.
TEST(ItemImages, AnUnknownIdIsNoImageForTheLoadersAndTheStoreErrorForTheResolver) {
    ImageHost fixture;
    for (const auto& loaded :
         {load_clip_image(fixture.host, "nobody"), load_favorite_image(fixture.host, "nobody")}) {
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), kNotAnImageText);
    }
    for (const bool is_favorite : {false, true}) {
        const auto path = resolve_item_image_path(fixture.host, "nobody", is_favorite);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error(), "not found: nobody");
    }
    // The history and the favorites are separate: a clip's id is no favorite's.
    const fs::path file = fixture.layout().images / "a.png";
    write_test_file(file, "picture");
    fixture.add_clip("clip-only", ClipKind::ImageClipItem, text_of(file));
    EXPECT_TRUE(load_clip_image(fixture.host, "clip-only"));
    EXPECT_EQ(load_favorite_image(fixture.host, "clip-only").error(), kNotAnImageText);
    EXPECT_EQ(resolve_item_image_path(fixture.host, "clip-only", true).error(),
              "not found: clip-only");
}

TEST(ItemImages, AFailedReadIsTheSystemsErrorText) {
    // A regular file the system refuses to read from its start.
    const auto read = read_item_image_file(ClipKind::ImageClipItem, "/proc/self/mem", true);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Input/output error (os error 5)");
    // The checks come first: the same file outside the allowed folders is no image.
    EXPECT_EQ(read_item_image_file(ClipKind::ImageClipItem, "/proc/self/mem", false).error(),
              kNotAnImageText);
}

}  // namespace
}  // namespace qm
