/*
 * Hands hand-built clipboard snapshots to the functions that turn a snapshot into a clip record,
 * and checks the kind, body, hash and image file that come out. The source process in the context
 * picks the order in which representations are tried; build_capture_item walks that order, while
 * build_item_for_representation builds the one named by its digit. Image files are written under a
 * temporary folder, and the launcher's answers come from fake services the context refers to.
 * Tests copy the shared context before changing a setting, so the fixture's defaults hold unless a
 * test says otherwise.
 */
#include "core/clipboard/capture/capture_item.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/util/hash.h"
#include "platform/api/clipboard.h"

#include "tests/core/clipboard/capture/capture_fakes.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::png_bytes;

// gtest builds a new fixture for each test, so files, fake answers and context changes do not
// carry over from one test to the next.
class CaptureItems : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::FakeCaptureServices services;
    // Declared after folder and services because its initializer uses both; moving it above them
    // would read members not yet constructed. It refers to services instead of copying them, so an
    // answer a test sets later is still seen, also through copies of the context. The source is
    // notepad.exe, both flags are off and the text expression is empty.
    CaptureContext context{folder / "Image" / "Temp", "notepad.exe", false, false, "", services};

    // Works on a copy, so one test can build the same snapshot as if from several programs while
    // the fixture's context keeps notepad.exe.
    CaptureContext from(std::string source) {
        CaptureContext c = context;
        c.source_process = std::move(source);
        return c;
    }
};

// Wraps a fragment the way CF_HTML does. The offsets in the header stay zero and point nowhere
// useful, so what marks the fragment is the pair of comment markers. Without a URL the SourceURL
// line is left out entirely, which differs from a line with an empty value.
std::string cf_html(std::string_view fragment, std::string_view source_url = {}) {
    std::string header = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n";
    if (!source_url.empty()) {
        header += "SourceURL:" + std::string(source_url) + "\r\n";
    }
    return header + "<html><body><!--StartFragment-->" + std::string(fragment) +
           "<!--EndFragment--></body></html>";
}

// Each character of the order stands for one representation, tried from left to right: '4' is the
// image and '3' the file list, as the tests below use them. '2' appears just in the rows where
// steps are recorded. So chrome.exe with steps gives "43012": image first, then files, with '2'
// last.
TEST(CaptureOrder, FollowsTheSourceProcess) {
    // The names show how a process is matched: letter case and surrounding spaces do not matter,
    // and " qq " matches without its .exe suffix. One suffix at most is dropped, so
    // "chrome.exe.exe" is no browser and gets the default "0134", as does a program outside the
    // known groups such as brave.exe.
    const struct {
        std::string_view process;
        bool steps;
        std::string_view order;
    } cases[] = {
        {"weixin.exe", true, "40123"},
        {"WXWork.EXE", false, "4013"},
        {" qq ", false, "4013"},
        {"chrome.exe", true, "43012"},
        {"360chromex.exe", false, "4301"},
        {"firefox.exe", false, "4301"},
        {"notepad.exe", true, "01234"},
        {"", false, "0134"},
        {"chrome.exe.exe", false, "0134"},
        {"chromium.exe", false, "4301"},
        {"firefox-esr.exe", false, "4301"},
        {"brave.exe", false, "0134"},
    };
    for (const auto& c : cases) {
        // A non-fatal check, so one wrong row does not hide the rows after it; the process name
        // tells which row failed.
        EXPECT_EQ(capture_order_for_process(c.process, c.steps), c.order) << c.process;
    }
}

// One snapshot, two sources. Chrome's order starts with '4', so the picture wins; notepad's order
// leaves '4' to the end, so the HTML is reached first.
TEST_F(CaptureItems, TheSourceDecidesWhichRepresentationWins) {
    ClipboardSnapshot browser_copy;
    browser_copy.image_png = png_bytes();
    // Set apart from the bytes: the flag says that the clipboard offered an image, which can be
    // true even when no usable bytes were obtained.
    browser_copy.image_format_present = true;
    browser_copy.html = cf_html("<b>hi</b>");
    browser_copy.text = "hi";

    const auto from_chrome = build_capture_item(browser_copy, from("chrome.exe"));
    ASSERT_TRUE(from_chrome);
    EXPECT_EQ(from_chrome->kind, ClipKind::ImageClipItem);
    EXPECT_EQ(from_chrome->source_process_name, "chrome.exe");

    const auto from_notepad = build_capture_item(browser_copy, from("notepad.exe"));
    ASSERT_TRUE(from_notepad);
    EXPECT_EQ(from_notepad->kind, ClipKind::HtmlClipItem);
    EXPECT_EQ(from_notepad->body_text, "hi");
    // The record keeps the complete CF_HTML payload, header and markers included, while the body
    // holds the plain text beside it.
    EXPECT_EQ(from_notepad->html_data, browser_copy.html);
    EXPECT_EQ(from_notepad->source_process_name, "notepad.exe");

    ClipboardSnapshot messenger_copy;
    messenger_copy.wechat_rich_edit =
        "<WeChatRichEditFormat><EditElement type=\"0\"><![CDATA[hey]]></EditElement>"
        "</WeChatRichEditFormat>";
    // The image flag is left unset here, so the bytes alone must be enough for an image item. The
    // messenger order starts with '4', which puts the picture ahead of the messenger's own rich
    // format.
    messenger_copy.image_png = png_bytes();
    messenger_copy.text = "hey";
    const auto from_weixin = build_capture_item(messenger_copy, from("weixin.exe"));
    ASSERT_TRUE(from_weixin);
    EXPECT_EQ(from_weixin->kind, ClipKind::ImageClipItem);
}

// The rows run with notepad.exe as source, so the order is "0134", or "01234" when steps are
// recorded. Files still win over text and HTML beside them, although '3' comes after '0' and '1'.
// HTML without text beside it takes its body from the markup: "<p>one <b>two</b></p>" gives "one
// two", and markup that shows no text gives no record.
TEST_F(CaptureItems, KindsOfCopies) {
    // An empty kind means that no record may come out, and the body is then not looked at.
    // Malformed markup and false header offsets must not lose the item: the text beside the HTML
    // still becomes its body.
    const struct {
        std::string name;
        ClipboardSnapshot snapshot;
        bool record_steps;
        std::optional<ClipKind> kind;
        std::optional<std::string> body;
    } cases[] = {
        {"plain text", {.text = "hello"}, false, ClipKind::TextClipItem, "hello"},
        {"files",
         {.files = {"/a/x.txt", "/b/y.txt"}},
         false,
         ClipKind::FileClipItem,
         "/a/x.txt\n/b/y.txt"},
        {"files with their names as text beside them",
         {.files = {"/a/x.txt", "/b/y.txt"}, .text = "/a/x.txt\n/b/y.txt"},
         false,
         ClipKind::FileClipItem,
         "/a/x.txt\n/b/y.txt"},
        {"files with html beside them",
         {.files = {"/a/x.txt"}, .html = cf_html("<a>x.txt</a>"), .text = "x.txt"},
         false,
         ClipKind::FileClipItem,
         "/a/x.txt"},
        {"launcher action",
         {.action_item = R"({"Id":"go"})"},
         false,
         ClipKind::ActionClipItem,
         R"({"Id":"go"})"},
        {"text comes before the action elsewhere",
         {.text = "t", .action_item = R"({"Id":"go"})"},
         false,
         ClipKind::TextClipItem,
         "t"},
        {"empty action placeholder",
         {.text = "t", .action_item = ""},
         false,
         ClipKind::TextClipItem,
         "t"},
        {"steps recorded", {.action_steps = "s1"}, true, ClipKind::StepClipItem, "s1"},
        {"steps only with no text, not recorded",
         {.action_steps = "s1"},
         false,
         std::nullopt,
         std::nullopt},
        {"steps not recorded",
         {.text = "t", .action_steps = "s1"},
         false,
         ClipKind::TextClipItem,
         "t"},
        {"html without text beside it keeps the text of its markup",
         {.html = cf_html("<p>one <b>two</b></p>")},
         false,
         ClipKind::HtmlClipItem,
         "one two"},
        {"html whose markup shows no text",
         {.html = cf_html("<img src=\"x.png\">")},
         false,
         std::nullopt,
         std::nullopt},
        {"excluded", {.text = "secret", .excluded = true}, false, std::nullopt, std::nullopt},
        {"nothing", {}, false, std::nullopt, std::nullopt},
        {"malformed html",
         {.html = "<b><i>unclosed <<<>>", .text = "unclosed"},
         false,
         ClipKind::HtmlClipItem,
         "unclosed"},
        {"lying CF_HTML offsets",
         {.html = "Version:0.9\r\nStartHTML:999999\r\nEndHTML:-5\r\nStartFragment:abc\r\n"
                  "EndFragment:2\r\n<p>x</p>",
          .text = "x"},
         false,
         ClipKind::HtmlClipItem,
         "x"},
        {"truncated png falls back to text",
         {.text = "caption", .image_png = png_bytes().substr(0, 40), .image_format_present = true},
         false,
         ClipKind::TextClipItem,
         "caption"},
    };
    for (const auto& c : cases) {
        // A new copy per row, so that record_steps set for one row does not reach the next.
        CaptureContext ctx = context;
        ctx.record_steps = c.record_steps;
        const auto record = build_capture_item(c.snapshot, ctx);
        // Fatal on purpose: past this line a record implies an expected kind, which makes the
        // dereference of c.kind below valid.
        ASSERT_EQ(record.has_value(), c.kind.has_value()) << c.name;
        if (record) {
            EXPECT_EQ(record->kind, *c.kind) << c.name;
            EXPECT_EQ(record->body_text, c.body) << c.name;
            EXPECT_EQ(record->source_process_name, "notepad.exe") << c.name;
            EXPECT_EQ(record->id.size(), 32u) << c.name;
        }
    }
}

// The hash follows what the item consists of: the list of paths for files, the text for a text,
// the PNG bytes for an image.
TEST_F(CaptureItems, HashesByKind) {
    ClipboardSnapshot files{.files = {"/a", "/b"}};
    EXPECT_EQ(build_capture_item(files, context)->content_hash,
              file_list_content_hash({"/a", "/b"}));
    ClipboardSnapshot text{.text = "abc"};
    EXPECT_EQ(build_capture_item(text, context)->content_hash, text_content_hash("abc"));
    ClipboardSnapshot image{.image_png = png_bytes(), .image_format_present = true};
    // Asks for the image alone by its digit, so the result does not depend on the source's order.
    const auto record = build_item_for_representation(image, context, '4');
    ASSERT_TRUE(record);
    // The hash covers the bytes and not the path, so the same picture saved under two file names
    // has one hash.
    EXPECT_EQ(record->content_hash, sha256_hex(png_bytes()));
    EXPECT_EQ(record->perceptual_hash, "phash");
    // Body_text is optional, and this comparison fails when it holds no value: an image has an
    // empty body, not a missing one.
    EXPECT_EQ(record->body_text, "");
    ASSERT_TRUE(record->image_path);
    // The record carries a path; the picture itself lives in the file, which must hold the copied
    // bytes unchanged.
    EXPECT_EQ(test::read_test_file(*record->image_path), png_bytes());
    EXPECT_EQ(std::filesystem::path(*record->image_path).parent_path(), context.image_folder);
}

// The limit is inclusive, and a text beyond it is refused as a whole instead of being cut. Length
// counts in UTF-16 units, not in characters or UTF-8 bytes: over_by_pair has exactly
// kMaxCapturedTextUnits characters, but its last one takes two units, so it comes to (limit - 1) +
// 2 = limit + 1 and is refused.
TEST_F(CaptureItems, TheTextLimitIs102400Utf16Units) {
    const std::string at_limit(kMaxCapturedTextUnits, 'a');
    const std::string over = at_limit + "a";
    // A character beyond U+FFFF counts two units.
    const std::string over_by_pair =
        std::string(kMaxCapturedTextUnits - 1, 'a') + "\xF0\x9F\x98\x80";
    EXPECT_TRUE(build_capture_item({.text = at_limit}, context));
    EXPECT_FALSE(build_capture_item({.text = over}, context));
    EXPECT_FALSE(build_capture_item({.text = over_by_pair}, context));
    // The markup is tiny, but the long text beside it still rules the copy out; HTML is no way
    // round the limit.
    EXPECT_FALSE(build_capture_item({.html = cf_html("<p>a</p>"), .text = over}, context));
}

TEST_F(CaptureItems, AThirtyMebibyteTextIsNotCaptured) {
    // 30 << 20 is 31,457,280 characters of one unit each, far beyond the limit.
    ClipboardSnapshot huge{.text = std::string(30u << 20, 'x')};
    EXPECT_FALSE(build_capture_item(huge, context));
    // The same snapshot with a file list gives a file item, so an oversized text must not veto the
    // representations that do not need it.
    huge.files = {"/still/here"};
    const auto record = build_capture_item(huge, context);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, ClipKind::FileClipItem);
}

// By default a blank text is an ordinary text and keeps its three spaces untrimmed. With
// ignore_white_space set it gives no record at all.
TEST_F(CaptureItems, WhiteSpaceRule) {
    ClipboardSnapshot spaces{.text = "   "};
    const auto kept = build_capture_item(spaces, context);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body_text, "   ");
    CaptureContext ignoring = context;
    ignoring.ignore_white_space = true;
    EXPECT_FALSE(build_capture_item(spaces, ignoring));
}

// The fake finds its answer by expression and text joined with '|', so expression "upper" on "abc"
// looks up "upper|abc" and yields "ABC". An empty answer counts as no answer and leaves "abc" in
// place.
TEST_F(CaptureItems, TheTextExpressionReplacesTheTextOnlyWithAText) {
    services.expression_results = {{"upper|abc", "ABC"}, {"empty|abc", ""}};
    CaptureContext upper = context;
    upper.text_expression = "upper";
    const auto changed = build_capture_item({.text = "abc"}, upper);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->body_text, "ABC");
    // The hash is taken after the expression has run, so it matches the body that is stored and
    // not the text that was copied.
    EXPECT_EQ(changed->content_hash, text_content_hash("ABC"));

    CaptureContext empty = context;
    empty.text_expression = "empty";
    EXPECT_EQ(build_capture_item({.text = "abc"}, empty)->body_text, "abc");

    // Without the launcher the record stays as it is.
    const UnavailableCaptureServices unavailable;
    // The context refers to these services, so they must be declared before it and outlive it.
    CaptureContext no_launcher{context.image_folder, "x.exe", false, false, "upper", unavailable};
    EXPECT_EQ(build_capture_item({.text = "abc"}, no_launcher)->body_text, "abc");
}

// The URL given in the snapshot comes first, then the SourceURL line of the CF_HTML header, then
// none.
TEST_F(CaptureItems, HtmlSourceUrlComesFromTheBrowserThenTheHeader) {
    ClipboardSnapshot copy{.html = cf_html("<b>x</b>", "https://header.example/"), .text = "x"};
    EXPECT_EQ(build_capture_item(copy, context)->html_source_url, "https://header.example/");
    copy.source_url = "https://browser.example/";
    EXPECT_EQ(build_capture_item(copy, context)->html_source_url, "https://browser.example/");
    // A URL scheme must start with a letter, so this value is rejected. It then counts as missing,
    // and the header's URL is used instead of the copy losing its source.
    copy.source_url = "1bad:scheme";
    EXPECT_EQ(build_capture_item(copy, context)->html_source_url, "https://header.example/");
    // No header and no separate URL: the field stays without a value instead of holding an empty
    // string.
    ClipboardSnapshot bare{.html = "<b>x</b>", .text = "x"};
    EXPECT_EQ(build_capture_item(bare, context)->html_source_url, std::nullopt);
}

// When the services can import a messenger's HTML, the item becomes rich text with the imported
// XML and text, and the HTML it came from is kept as well.
TEST_F(CaptureItems, MessengerHtmlBecomesRichText) {
    services.imported = ImportedImRich{"<QQRichEditFormat/>", "hello"};
    ClipboardSnapshot copy{.html = cf_html("<img src=x>hello"), .text = "hello"};
    const auto record = build_capture_item(copy, from("qq.exe"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, ClipKind::QQRichTextItem);
    EXPECT_EQ(record->qq_rich_text, "<QQRichEditFormat/>");
    EXPECT_EQ(record->body_text, "hello");
    EXPECT_EQ(record->html_data, copy.html);
    // The "qq:" prefix is part of the hashed text, so a plain text with the same characters as the
    // XML gets a different hash.
    EXPECT_EQ(record->content_hash, text_content_hash("qq:<QQRichEditFormat/>"));
}

// Rich data may arrive with stray text around the XML. The record starts at the root element, and
// its hash is taken from the trimmed form, so the junk has no influence on it.
TEST_F(CaptureItems, MessengerRichEdit) {
    ClipboardSnapshot copy;
    copy.qq_rich_edit =
        "junk before <QQRichEditFormat><Info version=\"1001\"/>"
        "<EditElement type=\"0\"><![CDATA[hi there]]></EditElement>"
        "</QQRichEditFormat> junk after";
    copy.text = "fallback";
    const auto record = build_rich_capture_item(copy, context, 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, ClipKind::QQRichTextItem);
    ASSERT_TRUE(record->qq_rich_text);
    EXPECT_TRUE(record->qq_rich_text->starts_with("<QQRichEditFormat>"));
    EXPECT_EQ(record->content_hash, text_content_hash("qq:" + *record->qq_rich_text));

    // The XML need not be well formed: an unclosed element still gives a rich text item, not the
    // plain text beside it.
    ClipboardSnapshot not_xml{.qq_rich_edit = "<QQRichEditFormat><unclosed", .text = "t"};
    const auto kept = build_rich_capture_item(not_xml, context, 0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind, ClipKind::QQRichTextItem);

    // Blank rich data gives no record even though a text is present; this function does not fall
    // back to the text.
    ClipboardSnapshot blank{.qq_rich_edit = "  ", .text = "t"};
    EXPECT_FALSE(build_rich_capture_item(blank, context, 0));
    // A WeChat value that is present but empty decides the outcome, although the other rich value
    // has content.
    ClipboardSnapshot blank_wechat{.qq_rich_edit = "<x/>", .wechat_rich_edit = ""};
    EXPECT_FALSE(build_rich_capture_item(blank_wechat, context, 0));
}

// The clipboard offers an image but the snapshot has no PNG bytes, so the picture is looked for
// among the copied files. Notes.txt is passed over for its extension, and photo.JPG is the first
// match, letter case aside; other.png is not reached and need not exist.
TEST_F(CaptureItems, AnUndecodableImageIsTakenFromTheFirstCopiedImageFile) {
    test::write_test_file(folder / "src" / "photo.JPG", "jpeg bytes");
    ClipboardSnapshot copy{
        .files = {(folder / "src" / "notes.txt").string(), (folder / "src" / "photo.JPG").string(),
                  (folder / "src" / "other.png").string()},
        .image_format_present = true};
    const auto record = build_item_for_representation(copy, context, '4');
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, ClipKind::ImageClipItem);
    ASSERT_TRUE(record->image_path);
    // The stored name ends in .png whatever the source's extension, while the bytes are copied as
    // they are, without conversion. The hash is that of those same bytes.
    EXPECT_TRUE(record->image_path->ends_with(".png"));
    EXPECT_EQ(test::read_test_file(*record->image_path), "jpeg bytes");
    EXPECT_EQ(record->content_hash, sha256_hex("jpeg bytes"));

    // The first file with an image extension is the one chosen, even if it cannot be read.
    // Gone.png does not exist, so the result is nothing, and the search does not move on to
    // photo.JPG.
    ClipboardSnapshot missing{
        .files = {(folder / "gone.png").string(), (folder / "src" / "photo.JPG").string()},
        .image_format_present = true};
    EXPECT_FALSE(build_item_for_representation(missing, context, '4'));
    // Without an offered image format, a copied picture file is just a file and '4' builds nothing
    // from it.
    ClipboardSnapshot no_image_format{.files = {(folder / "src" / "photo.JPG").string()}};
    EXPECT_FALSE(build_item_for_representation(no_image_format, context, '4'));
}

TEST_F(CaptureItems, ACopiedPictureFileLargerThanAClipboardImageStaysAFile) {
    // Sparse: the size is there without the disk space.
    const auto big = folder / "src" / "poster.png";
    // The file has to exist before resize_file can change its size. One byte above the limit is
    // the smallest size that must be refused.
    test::write_test_file(big, "");
    std::filesystem::resize_file(big, platform::kMaxClipboardFormatBytes + 1);
    ClipboardSnapshot copy{.files = {big.string()}, .image_format_present = true};

    EXPECT_FALSE(build_item_for_representation(copy, context, '4'));
    // The refusal leaves nothing behind: not even the image folder has been created.
    EXPECT_FALSE(std::filesystem::exists(context.image_folder));
    // The refused picture is still available as a file item, so the copy as a whole is not lost.
    const auto files = build_item_for_representation(copy, context, '3');
    ASSERT_TRUE(files);
    EXPECT_EQ(files->kind, ClipKind::FileClipItem);
}

// Saves in quick succession must still get different names. Insert reports false for a path
// already in the set, which would mean that a later picture had replaced an earlier one.
TEST_F(CaptureItems, CaptureImagesNeverOverwriteEachOther) {
    std::set<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        const auto path = save_capture_image(context.image_folder, "image " + std::to_string(i));
        ASSERT_TRUE(path);
        EXPECT_TRUE(paths.insert(path->string()).second);
        EXPECT_EQ(test::read_test_file(*path), "image " + std::to_string(i));
    }
    // A plain file stands where a folder is needed, so the folder cannot be created. The function
    // answers with an empty result that the caller can test.
    test::write_test_file(folder / "blocker", "file where the folder should be");
    EXPECT_FALSE(save_capture_image(folder / "blocker" / "Temp", "x"));
}

// Under umask 022 a plain create would give files 0644 and folders 0755, readable by others. The
// expected 0600 and 0700 therefore have to be set on purpose, also on the parent folder made along
// the way.
TEST_F(CaptureItems, CaptureImagesAreForThisUserAloneWhateverTheUmask) {
    const test::ScopedUmask scoped(022);
    const auto image_folder = folder / "Image" / "Temp";
    const auto path = save_capture_image(image_folder, "png bytes");
    ASSERT_TRUE(path);
    EXPECT_EQ(test::mode_bits(*path), 0600u);
    EXPECT_EQ(test::mode_bits(image_folder), 0700u);
    EXPECT_EQ(test::mode_bits(image_folder.parent_path()), 0700u);
}

// Chrome's order is "4301". The image is tried first, its file cannot be saved, and the walk goes
// on until the text yields a record, so a storage failure costs the picture but not the copy.
TEST_F(CaptureItems, AnUnwritableImageFolderFallsBackToTheNextRepresentation) {
    test::write_test_file(folder / "blocker", "x");
    CaptureContext blocked = context;
    blocked.image_folder = folder / "blocker" / "Temp";
    ClipboardSnapshot copy{.text = "alt", .image_png = png_bytes(), .image_format_present = true};
    // Does what from() does, but starts from the blocked context, since from() copies the
    // fixture's own.
    const auto record = build_capture_item(copy, [&] {
        CaptureContext c = blocked;
        c.source_process = "chrome.exe";
        return c;
    }());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, ClipKind::TextClipItem);
}

// When a fresh image turns out to equal a stored one, its file is surplus and is deleted, unless
// both records name the same file.
TEST_F(CaptureItems, ARemovedDuplicateImageKeepsTheStoredFile) {
    const std::filesystem::path file = folder / "Image" / "Temp" / "a.png";
    test::write_test_file(file, "png");
    ClipRecord fresh = new_text_clip(std::string(), "x.exe");
    fresh.kind = ClipKind::ImageClipItem;
    fresh.image_path = file.string();
    ClipRecord stored = fresh;
    // Differs from the fresh path in letter case alone. That counts as the same file, so deleting
    // it would take the picture away from the stored record.
    stored.image_path = (folder / "Image" / "TEMP" / "A.PNG").string();
    remove_replaced_image_file(fresh, stored);
    EXPECT_TRUE(std::filesystem::exists(file));

    // Now the stored record has a file of its own, so the fresh one goes.
    stored.image_path = (folder / "older.png").string();
    remove_replaced_image_file(fresh, stored);
    EXPECT_FALSE(std::filesystem::exists(file));

    // This record is a text that happens to carry an image path; the file named there must
    // survive.
    ClipRecord text = new_text_clip(std::string("t"), "x.exe");
    text.image_path = (folder / "older.png").string();
    test::write_test_file(folder / "older.png", "keep");
    remove_replaced_image_file(text, stored);
    EXPECT_TRUE(std::filesystem::exists(folder / "older.png"));
}

// The final check on a built record. A text needs a body, and one that is not blank when white
// space is ignored; HTML needs a body too, but the white space setting does not apply to it. Rich
// text passes with either a body or rich data, and files and images pass without a body.
TEST_F(CaptureItems, AcceptanceRules) {
    const struct {
        ClipKind kind;
        std::optional<std::string> body;
        std::optional<std::string> rich;
        bool ignore_white_space;
        bool accepted;
    } cases[] = {
        {ClipKind::TextClipItem, "  ", std::nullopt, false, true},
        {ClipKind::TextClipItem, "  ", std::nullopt, true, false},
        {ClipKind::TextClipItem, "", std::nullopt, false, false},
        {ClipKind::TextClipItem, std::nullopt, std::nullopt, false, false},
        {ClipKind::HtmlClipItem, "", std::nullopt, false, false},
        {ClipKind::HtmlClipItem, " ", std::nullopt, true, true},
        {ClipKind::QQRichTextItem, "", "<x/>", false, true},
        {ClipKind::QQRichTextItem, "b", "", false, true},
        {ClipKind::QQRichTextItem, "", "", false, false},
        {ClipKind::FileClipItem, std::nullopt, std::nullopt, false, true},
        {ClipKind::ImageClipItem, "", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        // Serves as a filled-in starting record; the kind, body and rich data are then overwritten
        // from the row.
        ClipRecord record = new_text_clip(std::string(), "x.exe");
        record.kind = c.kind;
        record.body_text = c.body;
        record.qq_rich_text = c.rich;
        CaptureContext ctx = context;
        ctx.ignore_white_space = c.ignore_white_space;
        EXPECT_EQ(finalize_capture_item(record, ctx), c.accepted)
            << static_cast<int>(c.kind) << " '" << c.body.value_or("<none>") << "'";
    }
}

}  // namespace
}  // namespace qm
