/*
 * Checks which clipboard entries an item turns into, in which order and with which bytes. The
 * item's kind, the paste options, the target process and, for images, the file size decide which
 * forms are written. Most tests are tables run through run_cases, which compares the whole entry
 * list or the error, so an extra, missing or reordered entry fails. The conversions come in
 * through the context: the marking ones leave a trace such as STD(a) or DIB:13, and the failing
 * ones show what is still written when a conversion gives nothing. Paths are tested against real
 * files in a temporary folder.
 */
#include "core/clipboard/write/item_payloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/model/launcher_action_data.h"
#include "core/util/uri_list.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using test::file_drop_of;
using test::wide_nul;
using test::with_nul;

using Entries = std::vector<ClipboardEntry>;

// Holds no NUL byte, so a string made from the plain literal keeps all eight bytes.
const std::string kPngSignature = "\x89PNG\r\n\x1A\n";

// A 1 x 1 red BMP file (24 bits, bottom-up), which the image decoders read.
std::string one_pixel_bmp() {
    // The 58 is the size of the whole file: 14 bytes of file header, 40 of info header and one row
    // of 4. The pixels start at 14 + 40 = 54, and the row is three colour bytes padded to a
    // multiple of four.
    return test::bytes({'B', 'M', 58,  0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,         // file header
                        40,  0,   0,   0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0,  // info header
                        0,   0,   0,   0, 4, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,
                        0,   0,   0,   0, 0, 0, 0, 0,  // rest of it
                        0,   0,   255, 0});            // B G R + pad
}

ClipRecord record(ClipKind kind) {
    ClipRecord item;
    item.id = "i1";
    item.kind = kind;
    // This name comes back inside the converted messenger data, as in "qq<qq.exe>...", so a change
    // here changes the bytes expected there.
    item.source_process_name = "qq.exe";
    return item;
}

// No body and an empty body are different inputs: without one the trimmed title is written, while
// an empty body is written as it is.
ClipRecord text_item(std::optional<std::string> body) {
    ClipRecord item = record(ClipKind::TextClipItem);
    item.body_text = std::move(body);
    return item;
}

// Real files for one test, with sizes on both sides of the bitmap limit. The PNG and JPEG files
// are a signature with filler behind it, which does as long as nothing decodes them; the BMP is a
// complete picture because one test has it turned into a PNG.
struct Files {
    // Has to stay the first member, since the initialisers below build their paths from it.
    test::TempFolder folder;
    std::string small_png = (folder / "shot.png").string();
    std::string upper_png = (folder / "SHOT2.PNG").string();
    std::string at_limit = (folder / "limit.png").string();
    std::string below_limit = (folder / "below.png").string();
    std::string bmp = (folder / "pixel.bmp").string();
    std::string large_jpeg = (folder / "large.jpg").string();
    std::string notes = (folder / "notes.txt").string();
    // Quotes, an ampersand and angle brackets are allowed in a Linux file name, but they have to
    // be escaped in XML and in a URI, so this name tests both.
    std::string odd = (folder / "a&b \"c\" <d>.gif").string();
    // The constructor does not create this one, so the path stays without a file.
    std::string missing = (folder / "gone.png").string();

    Files() {
        test::write_test_file(small_png, kPngSignature + "small");
        test::write_test_file(upper_png, kPngSignature + "upper");
        std::string big = kPngSignature;
        // Pads the signature up to the limit itself, a size that already counts as large.
        big.resize(kBitmapImageSizeLimit, 'x');
        test::write_test_file(at_limit, big);
        // Cutting one byte gives the largest size that still gets a bitmap.
        big.resize(kBitmapImageSizeLimit - 1);
        test::write_test_file(below_limit, big);
        test::write_test_file(bmp, one_pixel_bmp());
        std::string jpeg = "\xFF\xD8\xFF";
        // As large as the PNG at the limit but of another type, which separates the rule on size
        // from the rule on type.
        jpeg.resize(kBitmapImageSizeLimit, 'x');
        test::write_test_file(large_jpeg, jpeg);
        test::write_test_file(notes, "notes");
        test::write_test_file(odd, "GIF89a");
    }
};

// Takes a path that is already escaped, so the expected text is written out by the test and does
// not rely on the escaping it checks.
std::string element_for(std::string_view escaped_path) {
    return "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"1\" filepath=\"" +
           std::string(escaped_path) + "\"></EditElement></QQRichEditFormat>";
}

// The marking conversions make it visible in the bytes which conversion ran. Tests of a failing
// conversion build their context by hand instead.
ItemPayloadContext context_for(std::string target, bool headless = false) {
    return ItemPayloadContext{headless, std::move(target), test::marking_conversions()};
}

// Reduces a payload to its entries and passes an error through unchanged, so one expected value
// can stand for either result.
Expected<Entries, std::string> entries_of(Expected<EncodedClipboardPayload, std::string> built) {
    if (!built) {
        return std::unexpected(built.error());
    }
    return built->entries;
}

struct ItemCase {
    std::string name;
    ClipRecord item;
    PasteTextOptions options;
    std::string target;
    // Either the full entry list in order or the exact error text.
    Expected<Entries, std::string> expected;
};

void run_cases(const std::vector<ItemCase>& cases) {
    for (const ItemCase& c : cases) {
        // EXPECT lets the remaining cases run after a failure, and the streamed name tells which
        // one it was.
        EXPECT_EQ(
            entries_of(build_item_clipboard_payload(c.item, c.options, context_for(c.target))),
            c.expected)
            << c.name;
    }
}

TEST(ItemPayloads, TextLikeKinds) {
    ClipRecord titled_text = text_item(std::nullopt);
    titled_text.title = "  Title  ";
    ClipRecord link = record(ClipKind::LinkClipItem);
    link.title = "Docs";
    link.body_text = "https://x.test";
    ClipRecord link_no_body = record(ClipKind::LinkClipItem);
    link_no_body.title = "Docs";
    ClipRecord link_no_title = record(ClipKind::LinkClipItem);
    link_no_title.body_text = "https://x.test";
    ClipRecord command = record(ClipKind::CmdClipItem);
    command.body_text = "make";
    ClipRecord action = record(ClipKind::ActionClipItem);
    action.body_text = R"({"Id":"act-1","Title":"Run"})";
    ClipRecord action_with_parameter = action;
    // Only the part before the line break is used: the title "Run" and this parameter give
    // "Run:fast".
    action_with_parameter.execute_param = "fast\nthen slow";
    ClipRecord untitled_action = record(ClipKind::ActionClipItem);
    untitled_action.body_text = R"({"Id":"act-2"})";

    const PasteTextOptions none;
    // In order the flags ask for plain text, standard text and an added new line, as the cases
    // below show.
    const PasteTextOptions new_line{false, false, true};
    const PasteTextOptions standard{false, true, false};
    const PasteTextOptions plain{true, false, false};
    // The new line is added only where the text does not already end in one: "a" becomes "a\n" and
    // "a\n" stays. The link, command and action cases are given the same option and come out
    // without it, so it applies to text items and not to them.
    run_cases({
        {"text", text_item("hi"), none, "", Entries{{"CF_UNICODETEXT", wide_nul("hi")}}},
        {"empty body still written", text_item(""), none, "",
         Entries{{"CF_UNICODETEXT", wide_nul("")}}},
        {"plain text does not change a text item", text_item("hi"), plain, "",
         Entries{{"CF_UNICODETEXT", wide_nul("hi")}}},
        {"no body: the trimmed title", titled_text, none, "",
         Entries{{"CF_UNICODETEXT", wide_nul("Title")}}},
        {"new line appended", text_item("a"), new_line, "",
         Entries{{"CF_UNICODETEXT", wide_nul("a\n")}}},
        {"ending in LF left alone", text_item("a\n"), new_line, "",
         Entries{{"CF_UNICODETEXT", wide_nul("a\n")}}},
        {"empty text becomes LF", text_item(""), new_line, "",
         Entries{{"CF_UNICODETEXT", wide_nul("\n")}}},
        {"standard text applied", text_item("a"), standard, "",
         Entries{{"CF_UNICODETEXT", wide_nul("STD(a)")}}},
        {"link with title", link, new_line, "",
         Entries{{"CF_UNICODETEXT", wide_nul("Docs\nhttps://x.test")}}},
        {"link with title and no body", link_no_body, none, "",
         Entries{{"CF_UNICODETEXT", wide_nul("Docs\n")}}},
        {"link without title", link_no_title, none, "",
         Entries{{"CF_UNICODETEXT", wide_nul("https://x.test")}}},
        {"command ignores the paste options", command, new_line, "",
         Entries{{"CF_UNICODETEXT", wide_nul("make")}}},
        {"command without body", record(ClipKind::CmdClipItem), none, "",
         Entries{{"CF_UNICODETEXT", wide_nul("")}}},
        {"action writes the title its row shows", action, new_line, "",
         Entries{{"CF_UNICODETEXT", wide_nul("Run")}}},
        {"action writes its parameter's first line after the title", action_with_parameter, none,
         "", Entries{{"CF_UNICODETEXT", wide_nul("Run:fast")}}},
        {"action without a title writes its launcher id", untitled_action, none, "",
         Entries{{"CF_UNICODETEXT", wide_nul("act-2")}}},
    });
}

TEST(ItemPayloads, StandardTextFailureKeepsTheText) {
    const ItemPayloadContext failing{false, "", test::failing_conversions()};
    // Standard text and the new line are both asked for. The failed conversion leaves "a" as it
    // was and reports no error, and the later step still runs on it, which gives "a\n".
    const auto built = build_item_clipboard_payload(text_item("a"), {false, true, true}, failing);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->entries, (Entries{{"CF_UNICODETEXT", wide_nul("a\n")}}));
}

TEST(ItemPayloads, HtmlAndMessengerItems) {
    // Made with the production builder, so these cases check whether and where the block is
    // written and not the offsets inside it.
    const std::string cf_html = build_cf_html("<b>x</b>", std::string_view("https://a.test"));
    ClipRecord html = record(ClipKind::HtmlClipItem);
    html.body_text = "x";
    html.html_data = "<b>x</b>";
    html.html_source_url = "https://a.test";
    ClipRecord stored_cf_html = html;
    // Begins with a CF_HTML header, so it has to go out as stored; building a block around it
    // would put one header inside another.
    stored_cf_html.html_data = "Version:0.9\r\nStartHTML:-1\r\n<b>kept as stored</b>";
    ClipRecord empty_html = html;
    empty_html.html_data = "";
    ClipRecord rich = record(ClipKind::QQRichTextItem);
    rich.body_text = "x";
    rich.html_data = "<b>x</b>";
    rich.html_source_url = "https://a.test";
    rich.qq_rich_text = "<QQRichEditFormat/>";
    ClipRecord rich_only = rich;
    // Without HTML data there is no HTML entry, which leaves the text and the messenger form in
    // the cases that use this item.
    rich_only.html_data.reset();

    const PasteTextOptions none;
    const PasteTextOptions plain{true, false, false};
    const ClipboardEntry text{"CF_UNICODETEXT", wide_nul("x")};
    // The target chooses the messenger format: QQ gets one format, while WeChat and WeCom share
    // the other. The conversion is told the family and the source process, hence "wechat<qq.exe>"
    // before the data. Asking for plain text removes the HTML and messenger entries even for a
    // messenger target.
    run_cases({
        {"html for Word: text and HTML only", html, none, "WINWORD.EXE",
         Entries{text, {"HTML Format", with_nul(cf_html)}}},
        {"stored CF_HTML goes out unchanged", stored_cf_html, none, "",
         Entries{text, {"HTML Format", with_nul(*stored_cf_html.html_data)}}},
        {"empty HTML left out", empty_html, none, "", Entries{text}},
        {"html as plain text", html, plain, "", Entries{text}},
        {"messenger item for a QQ target", rich, none, "QQ.exe",
         Entries{text,
                 {"HTML Format", with_nul(cf_html)},
                 {"QQ_Unicode_RichEdit_Format", with_nul("qq<qq.exe><QQRichEditFormat/>")}}},
        {"messenger item for WeChat", rich_only, none, "WeChat.exe",
         Entries{text, {"WeChat_RichEdit_Format", with_nul("wechat<qq.exe><QQRichEditFormat/>")}}},
        {"messenger item for WeCom", rich_only, none, "C:\\Program Files\\WXWork.exe",
         Entries{text, {"WeChat_RichEdit_Format", with_nul("wechat<qq.exe><QQRichEditFormat/>")}}},
        {"messenger item as plain text", rich, plain, "WeChat.exe", Entries{text}},
    });
}

TEST(ItemPayloads, FailedRichConversionWritesTheStoredText) {
    ClipRecord rich = record(ClipKind::QQRichTextItem);
    rich.body_text = "x";
    rich.qq_rich_text = "<QQRichEditFormat/>";
    // tim.exe is served with the QQ format too. As the conversion fails, the stored data is
    // written without the "qq<...>" mark; the entry is not dropped.
    const ItemPayloadContext failing{false, "tim.exe", test::failing_conversions()};
    const auto built = build_item_clipboard_payload(rich, {}, failing);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->entries,
              (Entries{{"CF_UNICODETEXT", wide_nul("x")},
                       {"QQ_Unicode_RichEdit_Format", with_nul("<QQRichEditFormat/>")}}));
}

TEST(ItemPayloads, ImagesByTargetAndSize) {
    Files files;
    // Takes the path as given and leaves the file alone, so the same helper serves for a file that
    // does not exist.
    const auto image = [](const std::string& path) {
        ClipRecord item = record(ClipKind::ImageClipItem);
        item.image_path = path;
        return item;
    };
    const std::string small_bytes = kPngSignature + "small";
    // The marking conversion reports how many bytes it was given, here 8 for the signature + 5 for
    // "small" = 13, which shows that the whole file reached it.
    const std::string dib_small = "DIB:" + std::to_string(small_bytes.size());
    const std::string dib_below = "DIB:" + std::to_string(kBitmapImageSizeLimit - 1);
    std::string below_bytes = kPngSignature;
    // Rebuilds the content that Files wrote, so the PNG entry is compared byte for byte with what
    // is on disk.
    below_bytes.resize(kBitmapImageSizeLimit - 1, 'x');
    std::string limit_bytes = kPngSignature;
    limit_bytes.resize(kBitmapImageSizeLimit, 'x');

    // The target is looked at before the size. Word and the file manager get the file and WeChat
    // gets its element, while an ordinary target is split by size: below the limit it gets bitmap,
    // PNG and file; at the limit the bitmap is gone, and the PNG stays only if the file is one
    // already. A missing file is an error and not an empty payload.
    run_cases({
        {"ordinary target: bitmap, PNG, file",
         image(files.small_png),
         {},
         "gimp",
         Entries{{"CF_DIB", dib_small},
                 {"PNG", small_bytes},
                 {"CF_HDROP", file_drop_of({files.small_png})}}},
        {"Word gets the file only",
         image(files.small_png),
         {},
         "WINWORD.EXE",
         Entries{{"CF_HDROP", file_drop_of({files.small_png})}}},
        {"file manager gets the file only",
         image(files.small_png),
         {},
         "explorer.exe",
         Entries{{"CF_HDROP", file_drop_of({files.small_png})}}},
        {"WeChat gets the messenger element only",
         image(files.small_png),
         {},
         "WeChat.exe",
         Entries{{"QQ_Unicode_RichEdit_Format", with_nul(element_for(files.small_png))}}},
        {"exactly 2 MiB: the PNG unchanged and the file, no bitmap",
         image(files.at_limit),
         {},
         "gimp",
         Entries{{"PNG", limit_bytes}, {"CF_HDROP", file_drop_of({files.at_limit})}}},
        {"a large image of another type: the file only, nothing converted",
         image(files.large_jpeg),
         {},
         "gimp",
         Entries{{"CF_HDROP", file_drop_of({files.large_jpeg})}}},
        {"Word gets a large image as the file only",
         image(files.at_limit),
         {},
         "WINWORD.EXE",
         Entries{{"CF_HDROP", file_drop_of({files.at_limit})}}},
        {"one byte less: bitmap, PNG, file",
         image(files.below_limit),
         {},
         "gimp",
         Entries{{"CF_DIB", dib_below},
                 {"PNG", below_bytes},
                 {"CF_HDROP", file_drop_of({files.below_limit})}}},
        {"missing image",
         image(files.missing),
         {},
         "",
         std::unexpected(std::string("Image file not found."))},
        {"image without a path",
         record(ClipKind::ImageClipItem),
         {},
         "",
         std::unexpected(std::string("Image file not found."))},
    });
}

TEST(ItemPayloads, ImageOfAnotherTypeAlsoGoesOutAsPng) {
    Files files;
    ClipRecord item = record(ClipKind::ImageClipItem);
    item.image_path = files.bmp;
    const ItemPayloadContext failing{false, "gimp", test::failing_conversions()};
    const auto built = build_item_clipboard_payload(item, {}, failing);
    ASSERT_TRUE(built) << built.error();
    // The bitmap conversion failed (left out, not an error); the PNG form is still there.
    ASSERT_EQ(built->entries.size(), 2u);
    EXPECT_EQ(built->entries[0].format, "PNG");
    // Only the signature is compared, because these bytes come from a real encoder and their exact
    // form may vary.
    EXPECT_TRUE(built->entries[0].bytes.starts_with(kPngSignature));
    // The file entry names the stored BMP, not a PNG made from it.
    EXPECT_EQ(built->entries[1], (ClipboardEntry{"CF_HDROP", file_drop_of({files.bmp})}));
}

TEST(ItemPayloads, FileItems) {
    Files files;
    const auto file_item = [](std::vector<std::string> paths) {
        ClipRecord item = record(ClipKind::FileClipItem);
        item.file_paths = std::move(paths);
        return item;
    };
    const std::string upper_bytes = kPngSignature + "upper";
    // Missing paths are dropped first, and what is left decides the form. SHOT2.PNG with a missing
    // path is one image and gets all three entries, while two images that exist stay a plain file
    // list. If nothing is left, the result is an error.
    run_cases({
        {"one existing path ending in .PNG is an image",
         file_item({files.upper_png, files.missing}),
         {},
         "gimp",
         Entries{{"CF_DIB", "DIB:" + std::to_string(upper_bytes.size())},
                 {"PNG", upper_bytes},
                 {"CF_HDROP", file_drop_of({files.upper_png})}}},
        {"only the existing path is listed",
         file_item({files.missing, files.notes}),
         {},
         "",
         Entries{{"CF_HDROP", file_drop_of({files.notes})}}},
        {"two images are a file list",
         file_item({files.small_png, files.upper_png}),
         {},
         "",
         Entries{{"CF_HDROP", file_drop_of({files.small_png, files.upper_png})}}},
        {"nothing exists",
         file_item({files.missing}),
         {},
         "",
         std::unexpected(std::string("No existing files to copy."))},
    });
}

// A cut is the file list file managers read as one to move: "cut" on the first line, the
// existing paths as URIs, and the same list as text/uri-list.
TEST(ItemPayloads, CutFilesAreOfferedAsACut) {
    Files files;
    // The missing path is left out of both forms, and the other two keep their order.
    const auto cut = build_cut_files_payload({files.missing, files.notes, files.odd}, false);
    ASSERT_TRUE(cut) << cut.error();
    // The lines are joined by LF with none after the last URI, so a consumer that splits on LF
    // finds no empty path at the end.
    EXPECT_EQ(cut->entries, (Entries{{"x-special/gnome-copied-files",
                                      "cut\n" + file_uri(files.notes) + "\n" + file_uri(files.odd)},
                                     {"text/uri-list", file_uri_list({files.notes, files.odd})}}));
    EXPECT_EQ(build_cut_files_payload({files.missing}, false),
              std::unexpected(std::string("No existing files to copy.")));
    // The flag asks for a headless build, which succeeds with no entries although the file exists.
    EXPECT_TRUE(build_cut_files_payload({files.notes}, true)->entries.empty());
}

TEST(ItemPayloads, StepsActionsAndFavorites) {
    ClipRecord steps = record(ClipKind::StepClipItem);
    steps.body_text = "[1]";
    ClipRecord bad_action = record(ClipKind::ActionClipItem);
    bad_action.body_text = "{not json";
    // The expected error is asked of the parser itself, so the case below does not depend on its
    // wording. The assertion makes sure there is an error to read.
    const auto parse_error = parse_launcher_action_id("{not json");
    ASSERT_FALSE(parse_error);
    // Steps without data and a favorite are refused, unlike a command without a body, which writes
    // an empty text. The steps go out under their own format alone, with no plain text beside
    // them.
    run_cases({
        {"steps: the step data only",
         steps,
         {},
         "",
         Entries{{"ulvoran-action-steps", wide_nul("[1]")}}},
        {"steps without data",
         record(ClipKind::StepClipItem),
         {},
         "",
         std::unexpected(std::string("No clipboard data to copy."))},
        {"favorite",
         record(ClipKind::FavoriteClipItem),
         {},
         "",
         std::unexpected(std::string("No clipboard data to copy."))},
        {"action data that does not parse",
         bad_action,
         {},
         "",
         std::unexpected(parse_error.error())},
    });
}

TEST(ItemPayloads, HeadlessBuildsNothingButStillRefusesBadActionData) {
    Files files;
    ClipRecord image = record(ClipKind::ImageClipItem);
    image.image_path = files.missing;
    ClipRecord action = record(ClipKind::ActionClipItem);
    action.body_text = "";
    // Outside headless mode the missing image and the favorite are errors. Here they succeed with
    // an empty payload, so a caller cannot take success as proof that the item could be copied.
    for (const ClipRecord& item : {text_item("x"), image, record(ClipKind::FavoriteClipItem),
                                   record(ClipKind::FileClipItem)}) {
        const auto built = build_item_clipboard_payload(item, {}, context_for("", true));
        ASSERT_TRUE(built) << clip_kind_name(item.kind);
        EXPECT_TRUE(built->entries.empty()) << clip_kind_name(item.kind);
    }
    // The action data is still parsed in headless mode, so a broken item is reported there too.
    EXPECT_FALSE(build_item_clipboard_payload(action, {}, context_for("", true)));
    EXPECT_TRUE(build_text_clipboard_payload("x", true)->entries.empty());
    EXPECT_TRUE(build_text_and_files_payload("", {}, true)->entries.empty());
}

TEST(ItemPayloads, SeveralItemsMergeIntoTextAndFiles) {
    Files files;
    ClipRecord image = record(ClipKind::ImageClipItem);
    // The spaces have to be trimmed before the path is looked up and compared: the file item below
    // names the same file, and the merged list holds it once.
    image.image_path = " " + files.small_png + " ";
    ClipRecord file = record(ClipKind::FileClipItem);
    // The blank entry in the middle is skipped and does not count as a missing file.
    file.file_paths = {files.small_png, "  ", files.notes};
    ClipRecord empty_text = text_item("");
    ClipRecord link = record(ClipKind::LinkClipItem);
    link.body_text = "https://x.test";
    // Text items give the text, and image and file items give the paths. The link adds nothing
    // although it has a body, and the empty text leaves no blank line. Spaces around " one "
    // survive, while those around a path do not.
    const std::vector<ClipRecord> items = {text_item(" one "), image, empty_text, file, link,
                                           text_item("two\r\nkept")};

    // Joined by LF; a stored text keeps its own line breaks.
    EXPECT_EQ(merge_items_for_clipboard(items),
              (MergedClipboardItems{" one \ntwo\r\nkept", {files.small_png, files.notes}}));
    const auto built = build_payload_for_items(items, {}, context_for(""));
    ASSERT_TRUE(built) << built.error();
    // Text comes first and the files second, each as one entry however many items went in.
    EXPECT_EQ(built->entries,
              (Entries{{"CF_UNICODETEXT", wide_nul(" one \ntwo\r\nkept")},
                       {"CF_HDROP", file_drop_of({files.small_png, files.notes})}}));
}

TEST(ItemPayloads, SeveralItemsFailures) {
    Files files;
    ClipRecord gone_a = record(ClipKind::ImageClipItem);
    gone_a.image_path = files.missing;
    ClipRecord gone_b = record(ClipKind::ImageClipItem);
    // A second path without a file, so the list has two items and takes the merging way.
    gone_b.image_path = files.missing + "2";
    EXPECT_EQ(build_payload_for_items({}, {}, context_for("")).error(), "Operation failed.");
    // Both paths are dropped in the merge and nothing is left, so the error speaks of missing data
    // and not of a missing image.
    EXPECT_EQ(build_payload_for_items({gone_a, gone_b}, {}, context_for("")).error(),
              "No clipboard data to copy.");
    // One item is built as that item, with its own failures.
    EXPECT_EQ(build_payload_for_items({gone_a}, {}, context_for("")).error(),
              "Image file not found.");
}

TEST(ItemPayloads, TextAndFilesKeepOnlyExistingPaths) {
    Files files;
    // The empty text gets no entry of its own when it comes with files, so the file list stands
    // alone.
    const auto built = build_text_and_files_payload("", {files.missing, files.notes}, false);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->entries, (Entries{{"CF_HDROP", file_drop_of({files.notes})}}));
    EXPECT_EQ(build_text_and_files_payload("", {files.missing}, false).error(),
              "No clipboard data to copy.");
    // Here the text is all there is, and an empty one is written as an empty entry instead of
    // being refused.
    EXPECT_EQ(build_text_clipboard_payload("", false)->entries,
              (Entries{{"CF_UNICODETEXT", wide_nul("")}}));
}

TEST(ItemPayloads, GifFile) {
    Files files;
    const auto built = build_gif_file_payload(files.odd);
    ASSERT_TRUE(built);
    // The escaping is written by hand for the file name only, which relies on the temporary
    // folder's own path having no such characters. The file list below keeps the raw path; only
    // the messenger element takes the escaped one.
    const std::string escaped = (files.folder / "a&amp;b &quot;c&quot; &lt;d&gt;.gif").string();
    EXPECT_EQ(built->entries,
              (Entries{{"CF_HDROP", file_drop_of({files.odd})},
                       {"QQ_Unicode_RichEdit_Format", with_nul(element_for(escaped))},
                       {"image/gif", "GIF89a"}}));
    // A file that is no GIF goes as a file alone.
    const auto other = build_gif_file_payload(files.notes);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->entries.size(), 2u);
    EXPECT_EQ(other->entries[0].format, "CF_HDROP");
    EXPECT_EQ(build_gif_file_payload(files.missing).error(), "GIF file not found.");
}

TEST(ItemPayloads, ImageFileToDib) {
    Files files;
    const auto conversions = test::marking_conversions();
    // The 5 is the length of "small", the filler behind the signature.
    EXPECT_EQ(
        image_file_to_dib(files.small_png, conversions),
        (Expected<std::string, std::string>("DIB:" + std::to_string(kPngSignature.size() + 5))));
    EXPECT_FALSE(image_file_to_dib(files.missing, conversions));
    // Called directly, the function passes on the conversion's own error text, whereas the item
    // builder leaves the bitmap out and carries on.
    EXPECT_EQ(image_file_to_dib(files.small_png, test::failing_conversions()).error(), "no bitmap");
}

TEST(ItemPayloads, ProcessStems) {
    // Both kinds of slash end the folder part, spaces around the name are trimmed and the result
    // is in lower case. Only the text after the last dot goes, so archive.tar.gz gives
    // archive.tar, and a leading dot starts no extension, so .hidden stays whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"WeChat.exe", "wechat"},
        {"C:\\Program Files\\Tencent\\QQ.exe", "qq"},
        {"/usr/bin/wechat", "wechat"},
        {" Weixin.EXE ", "weixin"},
        {"archive.tar.gz", "archive.tar"},
        {".hidden", ".hidden"},
        {"", ""},
    };
    for (const auto& [name, stem] : cases) {
        EXPECT_EQ(process_stem(name), stem) << name;
    }
    // WXWork counts as WeChat here, which is why the WeCom case among the messenger items gets the
    // WeChat format.
    EXPECT_TRUE(is_wechat_process("WXWork.exe"));
    EXPECT_FALSE(is_wechat_process("qq.exe"));
}

TEST(ItemPayloads, ImageExtensions) {
    // The answer comes from the last part of the name, in any letter case. A name without a dot
    // has no extension even if it reads "png", and in /x/y.png/.. the ending belongs to a folder
    // and does not count.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.png", true}, {"b.JPG", true},        {"c.jpeg", true},       {"d.bmp", true},
        {"e.gif", true}, {"f.WebP", true},       {"g.tiff", false},      {"h", false},
        {"png", false},  {"/x/y.png/..", false}, {"C:\\x\\i.Png", true},
    };
    for (const auto& [name, image] : cases) {
        EXPECT_EQ(has_image_extension(name), image) << name;
    }
}

TEST(ItemPayloads, ImageModes) {
    struct Case {
        std::string target;
        std::uint64_t size;
        ImageClipboardMode mode;
    };
    // A messenger target wins at any size: TIM at four times the limit still gets the element. For
    // other ordinary targets the limit belongs to the large side, so limit - 1 gives the bitmap
    // mode and the limit itself the PNG mode. A stem without .exe, such as weixin, is recognised
    // as well.
    const std::vector<Case> cases = {
        {"QQ.exe", 0, ImageClipboardMode::kMessengerElement},
        {"TIM.exe", kBitmapImageSizeLimit * 4, ImageClipboardMode::kMessengerElement},
        {"weixin", 1, ImageClipboardMode::kMessengerElement},
        {"WINWORD.EXE", 1, ImageClipboardMode::kFileOnly},
        {"POWERPNT.EXE", 1, ImageClipboardMode::kFileOnly},
        {"explorer.exe", 1, ImageClipboardMode::kFileOnly},
        {"gimp", kBitmapImageSizeLimit - 1, ImageClipboardMode::kBitmapAndFile},
        {"gimp", kBitmapImageSizeLimit, ImageClipboardMode::kPngAndFile},
        {"", kBitmapImageSizeLimit * 8, ImageClipboardMode::kPngAndFile},
        {"", 0, ImageClipboardMode::kBitmapAndFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_image_clipboard_mode(c.target, c.size), c.mode)
            << c.target << " " << c.size;
    }
}

}  // namespace
}  // namespace qm
