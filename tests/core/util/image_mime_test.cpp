/*
 * Checks the MIME type that image_mime_for_path gives for a path, working from the text of the
 * path. The extension of the last path component decides, in any letter case, and a name without a
 * listed extension gets application/octet-stream. Rows with forward slashes and with backslashes
 * go through the same single comparison.
 */
#include "core/util/image/image_mime.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qm {
namespace {

TEST(ImageMimeForPath, NamesTheTypeByTheExtensionIgnoringLetterCase) {
    struct Case {
        std::string_view path;
        std::string_view type;
    };
    // The last dot of the name counts: a.png.txt ends in txt and falls back, while a.txt.png is a
    // PNG. TIFF and SVG names fall back too, as does a name that ends in its dot.
    const Case cases[] = {
        {"/data/Image/a.png", "image/png"},
        {"/data/Image/a.PNG", "image/png"},
        {"/data/Image/a.jpg", "image/jpeg"},
        {"/data/Image/a.JPeG", "image/jpeg"},
        {"/data/Image/a.webp", "image/webp"},
        {"/data/Image/a.bmp", "image/bmp"},
        {"/data/Image/a.gif", "image/gif"},
        {"/data/Image/a.tiff", "application/octet-stream"},
        {"/data/Image/a.svg", "application/octet-stream"},
        {"/data/Image/a", "application/octet-stream"},
        {"/data/Image/a.png.txt", "application/octet-stream"},
        {"/data/Image/a.txt.png", "image/png"},
        {"/data/Image/a.", "application/octet-stream"},
        // A hidden name has no extension, and a dot in a folder name is not the file's.
        {"/data/Image/.png", "application/octet-stream"},
        {"/data/x.png/picture", "application/octet-stream"},
        {"", "application/octet-stream"},
        // Paths written the Windows way are cut at their backslashes.
        {"C:\\pics\\Photo.JPG", "image/jpeg"},
        {"C:\\pics\\.png", "application/octet-stream"},
        {"C:\\pics\\photo", "application/octet-stream"},
        {"C:\\pics\\photo.tar.gif", "image/gif"},
        {"C:\\pics\\photo.svg", "application/octet-stream"},
        {"C:\\pics.png\\photo", "application/octet-stream"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(image_mime_for_path(item.path), item.type) << item.path;
    }
}

}  // namespace
}  // namespace qm
