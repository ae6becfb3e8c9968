/*
 * Checks how an image address taken from hover content ends as a file on disk or as an exact
 * refusal text. Rows and picture files are first put into a temporary image host, then
 * resolve_hover_image_path gets that host, a port and the address, and its path is compared with
 * the one the row holds. The id decoder is also tested alone, on a bare path segment. The last
 * tests cover the file key, which takes a resolved path and a theme flag and refuses files above a
 * size budget. Results are value-or-error objects, so a test first asserts which side it has and
 * then reads it.
 */
#include "ui/native_popup/hover_image_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/service/item_images.h"
#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/open_paths/local_image_file.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"
#include "core/util/text.h"
#include "tests/support/image_store_host.h"
#include "tests/support/temp_folder.h"
#include "ui/app/window_hosts/core_hover_host.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;
using test::write_test_file;

// The shared image host; its image clips and favorites point at files in the root's Image
// folder, written with a content of their own.
class ImageHost : public test::ImageStoreHost {
public:
    // Writes the picture, then stores a row naming it, and returns the very string the row holds,
    // so a test can compare a resolved path with it directly. The base call must stay qualified:
    // this two-argument overload hides the base method of the same name.
    std::string add_clip(const std::string& id, const std::string& file_name) {
        // The name is joined with the path operator, so it has to be relative; an absolute one
        // would replace the Image folder instead of going under it.
        const fs::path file = host.layout->images / file_name;
        write_test_file(file, "picture of " + id);
        ImageStoreHost::add_clip(id, ClipKind::ImageClipItem, file.string());
        return file.string();
    }

    // Works like add_clip but stores a favorite. The differing file text keeps the two kinds apart
    // on disk, while the file names must differ too, since both kinds share one folder.
    std::string add_favorite(const std::string& id, const std::string& file_name) {
        const fs::path file = host.layout->images / file_name;
        write_test_file(file, "favorite picture of " + id);
        ImageStoreHost::add_favorite(id, ClipKind::ImageClipItem, file.string());
        return file.string();
    }
};

// The ids are chosen for their characters: one holds a slash and one a space, so they can be
// reached only if the address is split into segments before the id is decoded.
TEST(HoverImageSource, ItemAndFavoriteAddressesResolveToTheirStoredFiles) {
    ImageHost fixture;
    const std::string plain = fixture.add_clip("img1", "one.png");
    const std::string slashed = fixture.add_clip("a/b", "two.png");
    const std::string spaced = fixture.add_clip("a b", "three.png");
    const std::string favorite = fixture.add_favorite("fav1", "four.gif");
    struct Case {
        std::string address;
        std::string expected;
    };
    // Scheme, host and port of an absolute address do not matter, nor do the query and fragment;
    // the path decides. Dot segments are folded first, so other/../items/./img1 becomes
    // items/img1. In a%2Fb the escaped slash stays inside one segment and then decodes to the id
    // a/b. Both a%20b and a+b give the id "a b". Backslashes count as slashes, as the URL standard
    // has it for http.
    const Case cases[] = {
        {"/api/clip/items/img1/image", plain},
        {"api/clip/items/img1/image", plain},  // joined to the base without a slash: bad port
        {"https://elsewhere.example:8443/api/clip/items/img1/image", plain},
        {"HTTP://127.0.0.1/api/clip/items/img1/image?x=1#top", plain},
        {"/__quill-stowlark/api/clip/items/img1/image", plain},
        {"/api/clip/other/../items/./img1/image", plain},
        {"/api/clip/items/a%2Fb/image", slashed},
        {"/api/clip/items/a%20b/image", spaced},
        {"/api/clip/items/a+b/image", spaced},
        {"/api/clip/favorites/fav1/image", favorite},
        {"\\api\\clip\\favorites\\fav1\\image", favorite},
    };
    for (const Case& item : cases) {
        const auto resolved =
            resolve_hover_image_path(*core_hover_popup_host(fixture.host), 28965, item.address);
        // The one refused row is recognised by its address, so this string must match the table's;
        // if they drift apart, the row falls through to the success check. With port 28965 the
        // joined text has the port "28965api", which is not a number.
        if (item.address == "api/clip/items/img1/image") {
            ASSERT_FALSE(resolved) << item.address;
            EXPECT_EQ(resolved.error(), "invalid port number");
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, so error() is not read on
        // a result that holds a path.
        ASSERT_TRUE(resolved) << item.address << ": " << resolved.error();
        EXPECT_EQ(*resolved, item.expected) << item.address;
    }
}

// Only one clip and no favorite is stored, so each "not found" row fails on the lookup and not on
// the form of its address.
TEST(HoverImageSource, WrongFormsAreRefusedWithTheirTexts) {
    ImageHost fixture;
    fixture.add_clip("img1", "one.png");
    struct Case {
        std::string address;
        std::string_view error;
    };
    // The error shows how far an address got. A raw slash in a/b makes an extra segment and breaks
    // the route, and so does a trailing slash. A raw & ends the id, so &x leaves it empty, while
    // %26x decodes to the id &x and fails only in the lookup. The clip img1 is not found under
    // favorites, as the two kinds are looked up apart. The parameter name is matched whole: paths
    // is not path. With x in front the port reads "28965x", and with @ the base turns into user
    // info before an empty host.
    const Case cases[] = {
        {"/api/clip/items/a/b/image", kUnsupportedHoverImageText},
        {"/api/clip/items/img1/thumb", kUnsupportedHoverImageText},
        {"/api/clip/pictures/img1/image", kUnsupportedHoverImageText},
        {"/api/clip/items/img1/image/", kUnsupportedHoverImageText},
        {"/api/clip/items/image", kUnsupportedHoverImageText},
        {"mailto:someone@example.com", kUnsupportedHoverImageText},
        // Slashes after a special scheme are skipped: "api" becomes the host.
        {"http:///api/clip/items/img1/image", kUnsupportedHoverImageText},
        {"/api/clip/items/&x/image", kMissingImageIdText},
        {"/api/clip/items/%26x/image", "not found: &x"},
        {"/api/clip/items/unknown/image", "not found: unknown"},
        {"/api/clip/favorites/img1/image", "not found: img1"},
        {"/api/clip/local-image", kMissingImagePathText},
        {"/api/clip/local-image?paths=/x.png&p=1", kMissingImagePathText},
        // An absolute address the parser refuses is tried again after the loopback base, and
        // that second refusal is the answer.
        {"http://127.0.0.1:65536/api/clip/items/img1/image", "invalid domain character"},
        {"http://127.0.0.1:12a/api/clip/items/img1/image", "invalid domain character"},
        {"http://exa mple/api/clip/items/img1/image", "invalid domain character"},
        {"http://1.2.3.256/api/clip/items/img1/image", "invalid domain character"},
        {"http://[::1/api/clip/items/img1/image", "invalid domain character"},
        {":1/api/clip/items/img1/image", "invalid domain character"},
        {"x/api/clip/items/img1/image", "invalid port number"},
        {"@/api/clip/items/img1/image", "empty host"},
    };
    for (const Case& item : cases) {
        const auto resolved =
            resolve_hover_image_path(*core_hover_popup_host(fixture.host), 28965, item.address);
        // ASSERT leaves the whole test at the first address that resolves by mistake, and only
        // then is the path read for the message.
        ASSERT_FALSE(resolved) << item.address << " gave " << *resolved;
        EXPECT_EQ(resolved.error(), item.error) << item.address;
    }
}

// Here the address carries the path itself, so no row is stored and the file on disk decides. A
// present but empty path= gets the unavailable text, unlike a query with no path at all, which has
// its own text in the test above.
TEST(HoverImageSource, LocalImageAddressesNameCheckedFiles) {
    TempFolder folder;
    ImageHost fixture;
    // The name holds a space, a plus, a non-ASCII letter and an upper-case extension, so it
    // survives only if escapes are undone exactly once and the extension is compared without
    // regard to case.
    const fs::path picture = folder / "dir with space" / "pic ü+.PNG";
    write_test_file(picture, "png bytes");
    const fs::path text_file = folder / "notes.txt";
    write_test_file(text_file, "not a picture");
    const fs::path empty = folder / "empty.png";
    write_test_file(empty, "");
    // A folder with a picture's name: the extension alone must not be enough.
    fs::create_directories(folder / "folder.png");
    const std::string picture_path = picture.string();

    struct Case {
        std::string query;
        std::optional<std::string> expected;  // none: "Hover image unavailable"
    };
    // Empty pairs such as && are skipped, and of two path parameters the first wins: /other.png is
    // ignored. Each encoded path is escaped as a whole, so its plus sign arrives as %2B and is not
    // read as a space.
    const Case cases[] = {
        {"path=" + percent_encode_component(picture_path), picture_path},
        {"x=1&path=" + percent_encode_component(picture_path), picture_path},
        {"&&path=" + percent_encode_component(picture_path) + "&path=/other.png", picture_path},
        {"path=" + percent_encode_component(text_file.string()), std::nullopt},
        {"path=" + percent_encode_component(empty.string()), std::nullopt},
        {"path=" + percent_encode_component((folder / "folder.png").string()), std::nullopt},
        {"path=" + percent_encode_component((folder / "missing.png").string()), std::nullopt},
        {"path=relative.png", std::nullopt},
        {"path=", std::nullopt},
        // The local-image route's rule: a file URL names its path, white space around is not
        // part of it, a device path is refused.
        {"path=" + percent_encode_component("file://" + picture_path), picture_path},
        {"path=" + percent_encode_component(" " + picture_path + " "), picture_path},
        {"path=" + percent_encode_component("\\\\.\\C:\\a.png"), std::nullopt},
    };
    for (const Case& item : cases) {
        const std::string address = "/api/clip/local-image?" + item.query;
        const auto resolved =
            resolve_hover_image_path(*core_hover_popup_host(fixture.host), 1, address);
        if (item.expected) {
            ASSERT_TRUE(resolved) << address << ": " << resolved.error();
            EXPECT_EQ(*resolved, *item.expected);
        } else {
            ASSERT_FALSE(resolved) << address;
            // Wrong type, empty, folder, missing, relative and device paths share one text, so
            // this check proves the refusal but not its cause.
            EXPECT_EQ(resolved.error(), kHoverImageUnavailableText) << address;
        }
    }
    // A plus sign in the query is a space; an escaped one is a plus.
    const std::string plus_form = "/api/clip/local-image?path=" +
                                  percent_encode_component((folder / "dir with space").string()) +
                                  "/pic+%C3%BC%2B.PNG";
    // Traced through: pic+ gives "pic " with a space, %C3%BC are the two UTF-8 bytes of ü, and %2B
    // gives the plus, which makes "pic ü+.PNG".
    const auto resolved =
        resolve_hover_image_path(*core_hover_popup_host(fixture.host), 1, plus_form);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, picture_path);
}

// The limit is inclusive: a file of exactly kLocalImageMaxBytes resolves and one byte more is
// refused.
TEST(HoverImageSource, LocalImagesAboveFiftyMebibytesAreRefused) {
    TempFolder folder;
    const fs::path limit = folder / "limit.png";
    const fs::path over = folder / "over.png";
    // The files must exist before resize_file can grow them. The added bytes are zeros, so
    // limit.png is no real picture and still resolves: name and size are judged here, not the
    // image data.
    write_test_file(limit, "");
    write_test_file(over, "");
    fs::resize_file(limit, kLocalImageMaxBytes);
    fs::resize_file(over, kLocalImageMaxBytes + 1);
    ImageHost fixture;
    const auto address = [](const fs::path& file) {
        return "/api/clip/local-image?path=" + percent_encode_component(file.string());
    };
    // Comparing the result with a plain string also covers failure, because a result holding an
    // error equals no value.
    EXPECT_EQ(resolve_hover_image_path(*core_hover_popup_host(fixture.host), 1, address(limit)),
              limit.string());
    const auto refused =
        resolve_hover_image_path(*core_hover_popup_host(fixture.host), 1, address(over));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kHoverImageUnavailableText);
}

TEST(HoverImageSource, IdSegmentsAreFormDecoded) {
    struct Case {
        std::string_view segment;
        std::optional<std::string_view> id;
    };
    // A broken escape such as %zz stays as written, and %FF, which is not valid UTF-8, becomes the
    // three bytes of the replacement character U+FFFD. An equals sign is kept, but a raw & or #
    // ends the id: a&b gives a, and &a gives nothing, which counts as a missing id just like an
    // empty segment.
    const Case cases[] = {
        {"abc", "abc"},       {"a%2Fb", "a/b"},        {"a+b", "a b"},
        {"a%20b", "a b"},     {"a%2Bb", "a+b"},        {"a&b", "a"},
        {"a#b", "a"},         {"%zz", "%zz"},          {"a=b", "a=b"},
        {"%E4%B8%AD", "中"},  {"%FF", "\xEF\xBF\xBD"}, {"", std::nullopt},
        {"&a", std::nullopt},
    };
    for (const Case& item : cases) {
        const auto id = decode_hover_image_id(item.segment);
        if (item.id) {
            ASSERT_TRUE(id) << item.segment;
            EXPECT_EQ(*id, *item.id) << item.segment;
        } else {
            ASSERT_FALSE(id) << item.segment;
            EXPECT_EQ(id.error(), kMissingImageIdText);
        }
    }
}

TEST(HoverImageSource, TheKeyFollowsTheThemeAndTheFileContents) {
    TempFolder folder;
    const fs::path file = folder / "a.png";
    write_test_file(file, "12345");
    // A fixed time in the past can be set again later. Without that, every rewrite would also
    // change the modification time, and the effect of the size could not be seen alone.
    const fs::file_time_type first_time = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(file, first_time);

    const auto light = hover_image_file_key(file.string(), false);
    const auto dark = hover_image_file_key(file.string(), true);
    ASSERT_TRUE(light) << light.error();
    ASSERT_TRUE(dark) << dark.error();
    EXPECT_TRUE(light->starts_with("false:" + file.string() + ":5:")) << *light;
    EXPECT_TRUE(dark->starts_with("true:" + file.string() + ":5:")) << *dark;
    // Cuts off "false:" (6 characters) and "true:" (5 characters); the rest, including the part
    // after the size, must be the same for both themes.
    EXPECT_EQ(light->substr(6), dark->substr(5));
    EXPECT_EQ(hover_image_file_key(file.string(), false), light);

    // Same size, another modification time.
    fs::last_write_time(file, first_time + std::chrono::nanoseconds(1500));
    // The shift is only 1.5 microseconds, so the key has to keep a fine time; one cut to whole
    // seconds would nearly always stay the same.
    const auto touched = hover_image_file_key(file.string(), false);
    ASSERT_TRUE(touched);
    EXPECT_NE(*touched, *light);

    // Other size, the time put back.
    write_test_file(file, "123456");
    fs::last_write_time(file, first_time);
    // The time is again the first one, so the size, now 6 instead of 5, is what sets this key
    // apart from the light one.
    const auto grown = hover_image_file_key(file.string(), false);
    ASSERT_TRUE(grown);
    EXPECT_TRUE(grown->starts_with("false:" + file.string() + ":6:")) << *grown;
}

// The budget is inclusive and counts bytes of the file: 67108864, which is 64 * 1024 * 1024,
// passes and shows up in the key, while one byte more fails with a text of its own.
TEST(HoverImageSource, TheKeyEnforcesTheDecodeBudget) {
    TempFolder folder;
    const fs::path at_budget = folder / "at.png";
    const fs::path over_budget = folder / "over.png";
    write_test_file(at_budget, "");
    write_test_file(over_budget, "");
    fs::resize_file(at_budget, kHoverImageDecodeBudget);
    fs::resize_file(over_budget, kHoverImageDecodeBudget + 1);
    const auto passes = hover_image_file_key(at_budget.string(), false);
    ASSERT_TRUE(passes) << passes.error();
    EXPECT_NE(passes->find(":67108864:"), std::string::npos);
    const auto fails = hover_image_file_key(over_budget.string(), false);
    ASSERT_FALSE(fails);
    EXPECT_EQ(fails.error(), kHoverImageOverBudgetText);

    const auto missing = hover_image_file_key((folder / "missing.png").string(), true);
    ASSERT_FALSE(missing);
    // For a missing file the system's own message comes through, not the fixed unavailable text
    // that the resolver gives.
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace qm
