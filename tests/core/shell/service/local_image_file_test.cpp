/*
 * Checks how a text becomes the bytes of a local picture. The pure text steps come first: which
 * extensions count and how one is cut from a name. The resolving tests then use real files in a
 * temporary folder, where a text has to pass trimming, URL decoding, the extension rule and the
 * checks on the file itself. Loading comes last and applies the same refusals before it reads.
 */
#include "core/shell/open_paths/local_image_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;
using test::write_test_file;

// One leading dot is dropped and case is ignored, but blanks are not trimmed: "png " is refused,
// and so is "..png" with its second dot.
TEST(NormalizeImageExtension, AcceptsTheSixTypesInAnyCaseWithOrWithoutDot) {
    for (const char* accepted : {"png", ".png", "PNG", ".JPG", "jpeg", ".Gif", "bmp", "WEBP"}) {
        EXPECT_TRUE(normalize_image_extension(accepted)) << accepted;
    }
    for (const char* refused : {"", ".", "png ", " png", "..png", "tiff", ".svg", "jpg.txt"}) {
        EXPECT_FALSE(normalize_image_extension(refused)) << refused;
    }
}

TEST(PathExtension, IsTheTextAfterTheLastDotOfTheName) {
    // The extension comes back as written, so "photo.png " gives "png ", which
    // normalize_image_extension refuses. A name whose only dot is its first character has no
    // extension, while "name." has an empty one. The last case ends in the byte 0xFF, which is not
    // valid UTF-8, and gives nothing.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a/b/photo.PNG", "PNG"},
        {"archive.tar.gz", "gz"},
        {"photo.png ", "png "},
        {".png", std::nullopt},
        {"/a/image", std::nullopt},
        {"/a/b.png/..", std::nullopt},
        {"C:\\Pictures\\shot.Jpg", "Jpg"},
        {"name.", ""},
        {std::string("bad.\xff", 5), std::nullopt},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(path_extension(path), extension) << path;
    }
}

// The one rule for local image paths, whoever names them: what reaches a file and which files
// count as pictures.
TEST(ResolveLocalImageFile, AcceptsAbsolutePicturePathsAndFileUrls) {
    TempFolder folder;
    const fs::path picture = folder / "dir with space" / "pic ü.PNG";
    write_test_file(picture, "png bytes");
    const std::string path = picture.string();
    std::string encoded = path;
    // Each replacement leaves the position on the new "%20", which holds no blank, so the next
    // search moves on and the loop ends.
    for (std::size_t at = 0; (at = encoded.find(' ', at)) != std::string::npos;) {
        encoded.replace(at, 1, "%20");
    }
    const fs::path linked = folder / "linked.jpg";
    fs::create_symlink(picture, linked);

    // The link case expects the link's own path: the text is folded, but a link is not replaced by
    // its target.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {path, path},
        {"  " + path + "\n", path},
        {"file://" + encoded, path},
        {"FILE://localhost" + encoded, path},
        {"file:" + encoded, path},
        {(folder / "dir with space" / "." / ".." / "dir with space" / "pic ü.PNG").string(), path},
        {linked.string(), linked.string()},  // a link is followed to its picture
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(resolve_local_image_file(text), expected) << text;
    }
}

TEST(ResolveLocalImageFile, RefusesWhatIsNoLocalPictureFile) {
    TempFolder folder;
    const fs::path picture = folder / "a.png";
    write_test_file(picture, "png bytes");
    write_test_file(folder / "notes.txt", "png bytes");
    write_test_file(folder / "picture", "png bytes");
    write_test_file(folder / "empty.png", "");
    fs::create_directories(folder / "folder.png");
    const fs::path pipe = folder / "pipe.png";
    // A plain open of a pipe for reading waits for a writer, so a check that opened this file
    // first would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "device.png");
    const fs::path over = folder / "over.png";
    write_test_file(over, "");
    // Growing the empty file sets its length without writing any content.
    fs::resize_file(over, kLocalImageMaxBytes + 1);

    // The NUL case gives the length 5 to keep the zero byte; cut off at that byte, the text would
    // be the path of a valid picture. The encoded slash would likewise decode to the existing
    // a.png.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a text file with picture bytes", (folder / "notes.txt").string()},
        {"a name without extension", (folder / "picture").string()},
        {"an empty picture file", (folder / "empty.png").string()},
        {"a folder with a picture's name", (folder / "folder.png").string()},
        {"a named pipe", pipe.string()},
        {"a link to a device", (folder / "device.png").string()},
        {"a missing file", (folder / "gone.png").string()},
        {"a file over the limit", over.string()},
        {"a relative path", "a.png"},
        {"a path relative to the working folder", "./a.png"},
        {"a blank text", "  "},
        {"a device path", "\\\\.\\C:\\a.png"},
        {"a global root path", "\\\\?\\GLOBALROOT\\Device\\a.png"},
        {"a NUL inside the path", picture.string() + std::string("\0.png", 5)},
        {"a file URL of another host", "file://elsewhere" + picture.string()},
        {"a file URL with an encoded slash", "file://" + folder.path().string() + "%2Fa.png"},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_EQ(resolve_local_image_file(text), std::nullopt) << what << ": " << text;
    }
}

TEST(ResolveLocalImageFile, TheLimitIsFiftyMebibytesInclusive) {
    TempFolder folder;
    const fs::path limit = folder / "limit.webp";
    write_test_file(limit, "");
    fs::resize_file(limit, kLocalImageMaxBytes);
    // The file holds nothing but zero bytes, so its acceptance shows that name and size decide,
    // not picture content.
    EXPECT_EQ(resolve_local_image_file(limit.string()), limit.string());
    fs::resize_file(limit, kLocalImageMaxBytes + 1);
    EXPECT_EQ(resolve_local_image_file(limit.string()), std::nullopt);
}

TEST(LoadLocalImageBytes, ReadsTheResolvedFileWithTheTypeOfItsExtension) {
    TempFolder folder;
    const fs::path picture = folder / "Shot.JPEG";
    write_test_file(picture, "jpeg bytes");
    const auto loaded = load_local_image_bytes(" file://" + picture.string() + " ");
    ASSERT_TRUE(loaded.has_value());
    // The content is no real JPEG: the type follows from the extension, in whatever case it is
    // written.
    EXPECT_EQ(loaded->mime_type, "image/jpeg");
    EXPECT_EQ(std::string(loaded->bytes.begin(), loaded->bytes.end()), "jpeg bytes");

    // Every call reads the file anew.
    write_test_file(picture, "other jpeg bytes");
    const auto again = load_local_image_bytes(picture.string());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(std::string(again->bytes.begin(), again->bytes.end()), "other jpeg bytes");

    // A bare name is refused although the test folder holds a file of that name.
    EXPECT_FALSE(load_local_image_bytes("Shot.JPEG").has_value());
}

}  // namespace
}  // namespace qm
