// The LAN composer's rules: the picture-path test, size texts, fitted picture sizes, when Send
// is enabled, recognising a sent composer in the reply, and picked files becoming attachments
// (no duplicates, cancelled picks, dropped cached pictures).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/management/lan_composer/lan_composer.h"

namespace qm::test {
namespace {

using Files = std::vector<std::string>;

// The verdict comes from the text of the path alone: the paths expected to pass are never created
// here. An image extension is not enough, because a path that looks like an address is refused
// even when it ends in .png.
TEST(LanComposer, LocalImagePathsAreKnownByTheirFileName) {
    struct Case {
        const char* path;
        bool image;
    };
    const Case cases[] = {
        {"C:\\Users\\me\\Photo.JPG", true},
        {"/home/me/a.webp", true},
        {"  /home/me/a.PNG  ", true},
        {"/home/me/a.jpeg", true},
        {"/home/me/anim.gif", true},
        {"/home/me/scan.bmp", true},
        {"/home/me/notes.txt", false},
        {"/home/me/a.tif", false},
        {"https://example.invalid/a.png", false},
        {"/odd/path://x.png", false},
        {"data:image/png;base64,AAAA.png", false},
        {"blob:abc.png", false},
        // Trimmed and lower-cased before the scheme tests, as the file-name test is.
        {"  DATA:image/png,x.png", false},
        {"\tBlob:abc.png", false},
        {"photo.PNG\n", true},
        {"/home/me/folder.png/", true},  // the file name is the last folder name
        {"/home/me/folder/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lan_page::is_local_image_path(c.path), c.image) << c.path;
    }
    // Both separators split a path, and trailing ones are dropped first, so "/a/b//" gives "b". A
    // path of separators only would leave nothing, so "///" comes back unchanged rather than as an
    // empty name.
    EXPECT_EQ(lan_path_file_name("C:\\a\\b.png"), "b.png");
    EXPECT_EQ(lan_path_file_name("/a/b//"), "b");
    EXPECT_EQ(lan_path_file_name("plain"), "plain");
    EXPECT_EQ(lan_path_file_name("///"), "///");
}

TEST(LanComposer, ByteSizesAreWrittenWithOneDecimalFromKilobytesOn) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is picked from the exact count before rounding. 1,048,575 bytes is one short of a
    // megabyte, so it stays in KB, where 1023.999 rounds up to "1024.0 KB"; one byte more gives
    // "1.0 MB". Plain bytes carry no decimal.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {5'368'709'120, "5.0 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_lan_byte_size(c.bytes), c.text) << c.bytes;
    }
}

TEST(LanComposer, PicturesAreFittedIntoTheirBoxNeverEnlarged) {
    struct Case {
        std::uint32_t width, height;
        float box_width, box_height;
        float fitted_width, fitted_height;
    };
    // One scale serves both sides: the smallest of 1, box width / width and box height / height.
    // For 4000x3000 in 680x420 the ratios are 0.17 and 0.14, so 0.14 gives 560x420. For 300x100
    // both ratios exceed 1 and the size stays. A zero side yields 0x0, with no division by it
    // reaching the result.
    const Case cases[] = {
        {4000, 3000, 680, 420, 560, 420}, {1000, 200, 680, 420, 680, 136},
        {300, 100, 680, 420, 300, 100},   {560, 90, 280, 180, 280, 45},
        {0, 10, 280, 180, 0, 0},
    };
    for (const Case& c : cases) {
        const LanFittedSize fitted = fit_lan_image(c.width, c.height, c.box_width, c.box_height);
        // Ratios such as 0.14 have no exact float form, so the sizes are compared within a few
        // units of the last place.
        EXPECT_FLOAT_EQ(fitted.width, c.fitted_width) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(fitted.height, c.fitted_height) << c.width << "x" << c.height;
    }
}

TEST(LanComposer, SendIsEnabledForTextOrFilesWhileSharingIsOnAndNothingRuns) {
    struct Case {
        const char* name;
        bool enabled;
        bool busy;
        const char* text;
        Files files;
        bool sendable;
    };
    // Each refused case breaks a single condition and meets the others, so a dropped check shows
    // up by name. The blank text includes U+3000, the wide space of Chinese input, which a trim
    // limited to ASCII would take for content. The busy case has both text and a file and is still
    // refused.
    const Case cases[] = {
        {"text", true, false, "hello", {}, true},
        {"only spaces", true, false, " \t\u3000 ", {}, false},
        {"one file, no text", true, false, "", {"/a.png"}, true},
        {"sharing off", false, false, "hello", {}, false},
        {"an action runs", true, true, "hello", {"/a.png"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lan_composer_sendable(c.enabled, c.busy, c.text, c.files), c.sendable) << c.name;
    }
}

TEST(LanComposer, ASentComposerIsRecognisedOnlyWhileUnchanged) {
    // The text keeps its outer spaces, since a sent composer is compared as typed and not as
    // trimmed.
    const LanComposerSent sent{
        .conversation_id = "c1", .text = " hi ", .paths = {"/a.png", "/b.txt"}, .revision = 4};
    struct Case {
        const char* name;
        std::uint64_t revision;
        const char* text;
        Files files;
        bool composing;
        bool matches;
    };
    // The revision is compared as well as the content: text that was changed and typed back to "
    // hi " has revision 5 against the sent 4 and no longer matches. File order counts too. An
    // unfinished input-method composition blocks the match even when everything else is equal.
    const Case cases[] = {
        {"unchanged", 4, " hi ", {"/a.png", "/b.txt"}, false, true},
        {"typed since", 5, " hi!", {"/a.png", "/b.txt"}, false, false},
        {"same text, newer revision", 5, " hi ", {"/a.png", "/b.txt"}, false, false},
        {"text trimmed differs", 4, "hi", {"/a.png", "/b.txt"}, false, false},
        {"files reordered", 4, " hi ", {"/b.txt", "/a.png"}, false, false},
        {"a file removed", 4, " hi ", {"/a.png"}, false, false},
        {"composition in progress", 4, " hi ", {"/a.png", "/b.txt"}, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composer_matches_sent(c.revision, c.text, c.files, c.composing, sent), c.matches)
            << c.name;
    }

    // The revision moves only when the text differs from the snapshot. Capturing "a" over "a"
    // returns false and leaves 1; capturing "ab" stores it, returns true and moves to 2. The
    // second call relies on the state the first one left.
    std::string snapshot = "a";
    std::uint64_t revision = 1;
    EXPECT_FALSE(capture_composer_text(snapshot, revision, "a"));
    EXPECT_EQ(revision, 1u);
    EXPECT_TRUE(capture_composer_text(snapshot, revision, "ab"));
    EXPECT_EQ(snapshot, "ab");
    EXPECT_EQ(revision, 2u);
}

// A cache that holds a picture entry for every kind of `path`.
void fill_cache(LanImageCache& cache, const std::string& path) {
    // A fixed point in time, used for both the lookup and the result, keeps the entries
    // independent of the real clock.
    const auto start = LanImageCache::Clock::time_point{} + std::chrono::hours(1);
    for (const LanImageKind kind :
         {LanImageKind::Chip, LanImageKind::Attachment, LanImageKind::Preview}) {
        // A lookup hands out a load only when the picture has to be fetched, so on a cache without
        // this path each kind must give one.
        const auto load = cache.lookup(kind, path, "", 1, start).load;
        ASSERT_TRUE(load.has_value());
        // A failed result is enough here: it leaves an entry that contains() reports, and no
        // picture file has to be written or decoded.
        ASSERT_TRUE(cache.apply(*load, LanImageFailed{}, 1, true, start));
    }
}

TEST(LanComposer, PickedFilesBecomeAttachmentsOnceEach) {
    struct Case {
        const char* name;
        const char* reply;
        bool single;
        Files before;
        Files after;
        std::size_t added;
    };
    // The single flag selects the field that is read: "path" for one pick, "paths" for several, so
    // "/ignored" is never attached. Only a real boolean true cancels; the string "true" does not,
    // and its file is added. Entries that are not text, or are empty, are skipped one by one
    // without rejecting the rest of the list.
    const Case cases[] = {
        {"several files", R"({"paths":["/a.png","/b.txt"]})", false, {}, {"/a.png", "/b.txt"}, 2},
        {"the same file twice", R"({"paths":["/a.png","/a.png"]})", false, {}, {"/a.png"}, 1},
        {"already attached",
         R"({"paths":["/a.png","/c.zip"]})",
         false,
         {"/a.png"},
         {"/a.png", "/c.zip"},
         1},
        {"non-text and empty entries skipped",
         R"({"paths":[1,null,"","/d.bin"]})",
         false,
         {},
         {"/d.bin"},
         1},
        {"single pick", R"({"path":"/p.jpg","paths":["/ignored"]})", true, {}, {"/p.jpg"}, 1},
        {"single pick without a path", R"({"path":5})", true, {"/x"}, {"/x"}, 0},
        {"paths not a list", R"({"paths":"/a.png"})", false, {}, {}, 0},
        {"cancelled", R"({"cancelled":true,"paths":["/a.png"]})", false, {"/x"}, {"/x"}, 0},
        {"cancelled not a boolean",
         R"({"cancelled":"true","paths":["/a.png"]})",
         false,
         {},
         {"/a.png"},
         1},
    };
    for (const Case& c : cases) {
        // A fresh cache, revision and open menu for each case, so that no case sees what an
        // earlier one dropped or counted.
        LanImageCache cache;
        fill_cache(cache, "/a.png");
        Files files = c.before;
        std::uint64_t revision = 10;
        bool menu_open = true;
        const Json reply = Json::parse(c.reply);
        EXPECT_EQ(add_picked_attachments(files, revision, menu_open, cache, reply, c.single),
                  c.added)
            << c.name;
        EXPECT_EQ(files, c.after) << c.name;
        // The menu closes for every reply, including a cancelled one.
        EXPECT_FALSE(menu_open) << c.name;
        // The revision follows the reply and not the number of files added: "paths not a list"
        // adds nothing and still moves 10 to 11. Only the cancelled case leaves it at 10. That
        // case is found by its name, so renaming it in the table changes what is expected here.
        const bool cancelled = std::string_view(c.name) == "cancelled";
        EXPECT_EQ(revision, cancelled ? 10u : 11u) << c.name;
        // A newly added file is read again: its cached pictures are gone.
        const bool a_added = c.before.empty() && !c.after.empty() && c.after.front() == "/a.png";
        // An already attached "/a.png" keeps its entry, as does one in a cancelled reply. Only the
        // chip entry is looked at, under a key made of the kind, a colon and the path.
        EXPECT_EQ(cache.contains("chip:/a.png"), !a_added) << c.name;
    }
}

}  // namespace
}  // namespace qm::test
