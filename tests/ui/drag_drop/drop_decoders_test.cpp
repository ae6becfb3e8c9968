/*
 * Feeds raw drag bytes to the decoders and compares what comes out: CF_HTML text, intact PNG
 * pictures, or a refusal with its exact wording. Small helpers build the input images and DIB
 * blocks, and TextPayloads stands in for the capture services with simple rules for payload text
 * and action objects. The first tests call single decoders; later ones fill a NativeDropRecord by
 * hand and pass it to decode_native_drop_record, in some cases after settle_native_drop_record has
 * rewritten a copy in place. The last test takes the longer path, where read_native_drop_record
 * fills the record from a MemoryDropData and decoding follows.
 */
#include "ui/drag_drop/drop_decoders.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/images/png_check.h"
#include "tests/ui/drag_drop/memory_drop_data.h"
#include "ui/drag_drop/drop_formats.h"

namespace qm {
namespace {

using namespace std::string_literals;
using test::utf16le;

// An image file of 3 x 2 pixels in the given Qt format ("PNG", "JPEG", "BMP").
std::string image_file(const char* format) {
    // RGB32 carries no alpha channel, so the same picture can be saved in each of the three
    // formats, JPEG included.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    // The length is passed explicitly because image bytes contain NULs; built from the pointer
    // alone, the string would end at the first of them.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Writes the value little-endian over four existing bytes: 40 becomes 28 00 00 00. The string must
// already reach to `at + 4`, since nothing is appended and no bound is checked.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A CF_DIB block: 40-byte header, 32-bit BI_RGB, 2 x 2 pixels.
std::string small_dib() {
    // 2 x 2 pixels of 4 bytes make the 16 bytes after the header; rows of 32-bit pixels are
    // already multiples of four bytes, so there is no padding to add.
    std::string dib(40 + 16, '\x7F');
    // Zeroing the header first gives the fields not set below a defined value, among them the
    // compression field, where 0 means BI_RGB.
    std::fill(dib.begin(), dib.begin() + 40, '\0');
    put_u32(dib, 0, 40);
    put_u32(dib, 4, 2);
    put_u32(dib, 8, 2);
    // These two fields are 16 bits wide. Setting the low byte is enough, because the high byte at
    // 13 and 15 is already zero.
    dib[12] = 1;   // planes
    dib[14] = 32;  // bits per pixel
    return dib;
}

// Action objects are bytes that begin with "{"; payload text is the bytes up to a NUL.
class TextPayloads final : public CaptureServices {
public:
    // An empty text is a success without a value, not an error. Two NUL bytes therefore come back
    // as nullopt, which is what the refusal of the launcher steps further down rests on.
    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override {
        // Without a NUL, find gives npos and substr keeps the whole view, so terminated and
        // unterminated payloads take the same path.
        bytes = bytes.substr(0, bytes.find('\0'));
        return bytes.empty() ? std::nullopt : std::optional<std::string>(bytes);
    }
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override {
        // Bytes such as "broken" give nullopt here, again without an error; the wording of the
        // refusal then comes from the record decoder and not from this class.
        return bytes.starts_with('{') ? std::optional<std::string>(bytes) : std::nullopt;
    }
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view, std::string_view) const override {
        return std::nullopt;
    }
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view, std::string_view, std::string_view,
        const std::filesystem::path&) const override {
        return std::nullopt;
    }
    Expected<std::string, std::string> html_plain_text(std::string_view) const override {
        return std::string();
    }
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view) const override {
        return std::nullopt;
    }
};

// Returns a readable marker when parsing fails, so that a comparison reports the mismatch instead
// of dereferencing a missing result.
std::string fragment_of(const std::string& document) {
    const auto parsed = parse_cf_html(document);
    return parsed ? parsed->fragment : "(not CF_HTML)";
}

TEST(DropTextDecoders, HtmlBecomesACfHtmlDocument) {
    struct Case {
        std::string bytes;
        std::string fragment;
    };
    const std::string page =
        "<html><body><p>before</p><!--StartFragment--><b>marked</b>"
        "<!--EndFragment--></body></html>";
    // The rows cover UTF-8 with and without its mark, UTF-16 in both byte orders, and
    // little-endian UTF-16 without a mark but with a two-byte terminator. The `s` suffix matters
    // where NULs are embedded: a plain literal would end at the first one, leaving the big-endian
    // row with just FE FF.
    const std::vector<Case> cases = {
        {"<b>bold</b>", "<b>bold</b>"},
        {"<b>bold</b>\0trailing"s, "<b>bold</b>"},
        {"\xEF\xBB\xBF<b>bold</b>", "<b>bold</b>"},
        {"\xFF\xFE" + utf16le(u"<b>caf\u00e9</b>"), "<b>caf\xC3\xA9</b>"},
        {utf16le(u"<b>bold</b>") + std::string(2, '\0'), "<b>bold</b>"},
        {"\xFE\xFF\0<\0b\0>\0b\0o\0l\0d\0<\0/\0b\0>"s, "<b>bold</b>"},
        // A page's own fragment markers keep their fragment.
        {page, "<b>marked</b>"},
        // A CF_HTML document handed over as it is gets one header, not a second.
        {build_cf_html("<i>inner</i>", std::nullopt), "<i>inner</i>"},
    };
    for (const Case& c : cases) {
        const auto html = decode_registered_text_drop(DropTextFormat::Html, c.bytes);
        ASSERT_TRUE(html) << html.error();
        // The result has two layers, an Expected around an optional. Both must hold before
        // `**html` may be used below.
        ASSERT_TRUE(*html);
        EXPECT_TRUE(is_cf_html(**html)) << **html;
        EXPECT_EQ(fragment_of(**html), c.fragment) << **html;
        // The search starts at index 1 to step over a "Version:" that opens the document at index
        // 0. A further hit would mean that a finished CF_HTML document had been wrapped once more.
        EXPECT_EQ(html->value().find("Version:", 1), std::string::npos) << **html;
    }
}

TEST(DropTextDecoders, RefusesEmptyAndOversizedFormats) {
    struct Case {
        DropTextFormat format;
        std::string bytes;
        std::string error;
    };
    const std::string size(kDropFormatSizeText);
    // Two refusals are told apart here. Zero bytes, or one byte over the limit, give the size
    // text; bytes within the limit that hold nothing but NULs give the format's own "Empty" text.
    // A byte-order mark followed by one NUL unit counts as empty too.
    const std::vector<Case> cases = {
        {DropTextFormat::Html, std::string(4, '\0'), "Empty HTML drag format."},
        {DropTextFormat::Html, "\xFF\xFE\0\0"s, "Empty HTML drag format."},
        {DropTextFormat::Html, "", size},
        {DropTextFormat::Html, std::string(kDropFormatByteLimit + 1, '<'), size},
        {DropTextFormat::QqRichEdit, std::string(6, '\0'), "Empty IM rich-text drag format."},
        {DropTextFormat::WeChatRichEdit, std::string(3, '\0'), "Empty IM rich-text drag format."},
        {DropTextFormat::WeChatRichEdit, "", size},
        {DropTextFormat::SourceUrl, "", size},
    };
    for (const Case& c : cases) {
        const auto text = decode_registered_text_drop(c.format, c.bytes);
        // Prints the length instead of the bytes, because one case is larger than the format
        // limit.
        ASSERT_FALSE(text) << c.bytes.size();
        EXPECT_EQ(text.error(), c.error);
    }
}

TEST(DropTextDecoders, AnUnusableSourceUrlIsSimplyAbsent) {
    struct Case {
        std::string bytes;
        std::optional<std::string> url;
    };
    // In the first row the text ends at the NUL, which drops "junk", and the spaces around the
    // address are trimmed. Five NULs mean no URL here, whereas zero bytes are refused with the
    // size text in the test above.
    const std::vector<Case> cases = {
        {"  https://example.org/a \0junk"s, "https://example.org/a"},
        {"not a url", std::nullopt},
        {"://no-scheme", std::nullopt},
        {std::string(5, '\0'), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto url = decode_registered_text_drop(DropTextFormat::SourceUrl, c.bytes);
        ASSERT_TRUE(url) << url.error();
        // Both sides are optionals, so an expected nullopt compares directly with an absent URL.
        EXPECT_EQ(*url, c.url);
    }
}

TEST(DropTextDecoders, RichEditKeepsItsEnvelope) {
    const std::string envelope =
        "<QQRichEditFormat><Info version=\"1001\"></Info></QQRichEditFormat>";
    // Building the u16string from char iterators widens byte by byte, which is correct only while
    // the envelope is plain ASCII. The UTF-16 form has no byte-order mark and must still come out
    // as the same UTF-8 text.
    const auto utf16 = decode_registered_text_drop(
        DropTextFormat::QqRichEdit, utf16le(std::u16string(envelope.begin(), envelope.end())));
    ASSERT_TRUE(utf16) << utf16.error();
    EXPECT_EQ(*utf16, envelope);
    const auto utf8 = decode_registered_text_drop(DropTextFormat::WeChatRichEdit, envelope);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8, envelope);
}

TEST(DropImageDecoders, BitmapsAndImageFilesBecomePng) {
    const auto dib = decode_dib_drop(small_dib(), false);
    ASSERT_TRUE(dib) << dib.error();
    EXPECT_TRUE(is_intact_png(*dib));
    for (const char* format : {"JPEG", "BMP", "PNG"}) {
        const auto png = decode_image_file_drop(image_file(format));
        ASSERT_TRUE(png) << format << ": " << png.error();
        EXPECT_TRUE(is_intact_png(*png)) << format;
    }
}

TEST(DropImageDecoders, RefuseBrokenImages) {
    EXPECT_EQ(decode_dib_drop("not a bitmap", false).error(), "Invalid DIB image drag format.");
    // The block is the one that decodes with `false` in the test above, so the flag alone turns it
    // into a refusal.
    EXPECT_EQ(decode_dib_drop(small_dib(), true).error(), "Invalid DIB image drag format.");
    // An empty input gets the size text and not the DIB text: the size is judged before the shape.
    EXPECT_EQ(decode_dib_drop("", true).error(), kDropFormatSizeText);
    std::string jpeg = image_file("JPEG");
    // Twelve bytes keep the JPEG's opening marker but no complete picture, so recognising the
    // signature is not enough to pass.
    jpeg.resize(12);
    EXPECT_EQ(decode_image_file_drop(jpeg).error(), "Invalid image drag format.");
    EXPECT_EQ(decode_image_file_drop("").error(), kDropFormatSizeText);
}

TEST(DropRecordDecoding, BuildsTheSnapshotOfEveryFormat) {
    NativeDropRecord record;
    record.files = {"/tmp/a", "/tmp/b"};
    record.text = "text";
    record.html = "<i>x</i>";
    record.source_url = "https://example.org";
    record.qq_rich_edit = "qq";
    record.wechat_rich_edit = "wechat";
    // The value begins with "{", so TextPayloads accepts it and the snapshot receives the same
    // bytes as its action item.
    record.launcher_reads = {{"ulvoran-action-item", std::string("{\"Id\":\"run\"}")}};
    record.launcher_steps = "steps";
    record.png = image_file("PNG");
    record.image_offered = true;
    const auto snapshot = decode_native_drop_record(record, TextPayloads());
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->files, record.files);
    EXPECT_EQ(snapshot->text, "text");
    // The record's HTML is a bare fragment and the snapshot's is a CF_HTML document, so they are
    // compared by fragment and not byte for byte.
    EXPECT_EQ(fragment_of(snapshot->html.value_or("")), "<i>x</i>");
    EXPECT_EQ(snapshot->source_url, "https://example.org");
    EXPECT_EQ(snapshot->qq_rich_edit, "qq");
    EXPECT_EQ(snapshot->wechat_rich_edit, "wechat");
    EXPECT_EQ(snapshot->action_item, "{\"Id\":\"run\"}");
    EXPECT_EQ(snapshot->action_steps, "steps");
    // An intact PNG passes through with its bytes unchanged; it is not encoded again.
    EXPECT_EQ(snapshot->image_png, record.png);
    EXPECT_TRUE(snapshot->image_format_present);
    EXPECT_FALSE(snapshot->excluded);
    EXPECT_FALSE(snapshot->sync_origin);
}

TEST(DropRecordDecoding, TakesTheImageByPriority) {
    struct Case {
        const char* name;
        NativeDropRecord record;
        // The value only says that a picture is expected. For a refusal the error side carries the
        // exact text to compare.
        Expected<bool, std::string> decoded;  // an image came out
    };
    // A good DIB lies beside the bad PNG, so the expected refusal shows that a failing first
    // choice is not replaced by the next. The order is PNG, DIBV5, DIB, then an image file.
    NativeDropRecord no_signature;
    no_signature.png = "not a png";
    no_signature.dib = small_dib();
    NativeDropRecord cut_png;
    // A PNG's 8-byte signature and 25-byte IHDR chunk end at byte 33. Cutting at 30 leaves the
    // signature intact and the header chunk incomplete, so the refusal cannot come from the
    // signature.
    cut_png.png = image_file("PNG").substr(0, 30);
    NativeDropRecord png_over_broken_dib;
    png_over_broken_dib.png = image_file("PNG");
    png_over_broken_dib.dib = "broken";
    NativeDropRecord v5_over_dib;
    v5_over_dib.dibv5 = "broken v5";
    v5_over_dib.dib = small_dib();
    NativeDropRecord dib_over_file;
    dib_over_file.dib = small_dib();
    dib_over_file.image = NativeDropImage{"image/jpeg", "broken"};
    NativeDropRecord jpeg;
    jpeg.image = NativeDropImage{"image/jpeg", image_file("JPEG")};
    NativeDropRecord broken_jpeg;
    broken_jpeg.image = NativeDropImage{"image/jpeg", "\xFF\xD8\xFF garbage"};
    const std::vector<Case> cases = {
        {"no signature", no_signature, std::unexpected(std::string("Invalid PNG drag format."))},
        {"cut png", cut_png, std::unexpected(std::string("Invalid PNG drag format."))},
        {"png first", png_over_broken_dib, true},
        {"v5 first", v5_over_dib, std::unexpected(std::string("Invalid DIB image drag format."))},
        {"dib first", dib_over_file, true},
        {"jpeg", jpeg, true},
        {"broken jpeg", broken_jpeg, std::unexpected(std::string("Invalid image drag format."))},
    };
    for (const Case& c : cases) {
        const auto snapshot = decode_native_drop_record(c.record, TextPayloads());
        // Settled while the drop lasts: the same refusal, or the same picture for the worker.
        NativeDropRecord settled = c.record;
        // Settling changes its argument, so it works on a copy while the snapshot above was
        // decoded from the untouched record. Both routes are then held to the same outcome.
        const auto settling = settle_native_drop_record(settled);
        if (!c.decoded) {
            ASSERT_FALSE(snapshot) << c.name;
            EXPECT_EQ(snapshot.error(), c.decoded.error()) << c.name;
            ASSERT_FALSE(settling) << c.name;
            EXPECT_EQ(settling.error(), c.decoded.error()) << c.name;
            // A refused case has no snapshot to look into, and the state of the record after a
            // failed settling is left unchecked.
            continue;
        }
        ASSERT_TRUE(snapshot) << c.name << ": " << snapshot.error();
        ASSERT_TRUE(snapshot->image_png) << c.name;
        EXPECT_TRUE(is_intact_png(*snapshot->image_png)) << c.name;
        EXPECT_TRUE(snapshot->image_format_present) << c.name;
        ASSERT_TRUE(settling) << c.name << ": " << settling.error();
        // After settling, the three raw forms are gone and the picture can travel on only as the
        // record's PNG.
        EXPECT_FALSE(settled.dibv5 || settled.dib || settled.image) << c.name;
        const auto after_settling = decode_native_drop_record(settled, TextPayloads());
        ASSERT_TRUE(after_settling) << c.name << ": " << after_settling.error();
        // Byte equality means that converting during the drop or later in decoding gives the same
        // PNG.
        EXPECT_EQ(after_settling->image_png, snapshot->image_png) << c.name;
    }
}

TEST(DropRecordSettling, RefusesARegisteredTextThatCannotBeStoredAndKeepsTheOthers) {
    NativeDropRecord empty_html;
    empty_html.text = "words";
    // Four NULs count as empty HTML, and that refuses the whole record although "words" beside it
    // could be stored.
    empty_html.html = std::string(4, '\0');
    const auto refused = settle_native_drop_record(empty_html);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Empty HTML drag format.");

    NativeDropRecord text_and_html;
    text_and_html.text = "words";
    text_and_html.html = "<b>words</b>";
    text_and_html.files = {"/tmp/a"};
    NativeDropRecord settled = text_and_html;
    ASSERT_TRUE(settle_native_drop_record(settled));
    // Without a picture there is nothing to convert: the record comes back equal, with its HTML
    // still the raw bytes and not yet a CF_HTML document.
    EXPECT_EQ(settled, text_and_html);
}

TEST(DropRecordDecoding, AnInvalidSourceUrlBesideTextStoresTheText) {
    NativeDropRecord record;
    record.text = "kept";
    // Unlike empty HTML, a URL that cannot be used is dropped quietly and does not cost the drop
    // its text.
    record.source_url = "no scheme here";
    const auto snapshot = decode_native_drop_record(record, TextPayloads());
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->text, "kept");
    EXPECT_FALSE(snapshot->source_url);
}

TEST(DropRecordDecoding, ALauncherErrorFailsTheWholeDrop) {
    NativeDropRecord record;
    record.text = "text";
    record.files = {"/tmp/file"};
    // "broken" does not begin with "{", so no action object results. The refusal names the format
    // that was tried, and neither the text nor the file serves as a fallback.
    record.launcher_reads = {{"Ulvoran.Common.ActionItem", std::string("broken")}};
    const auto snapshot = decode_native_drop_record(record, TextPayloads());
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(),
              "No valid Ulvoran action drag format. Ulvoran.Common.ActionItem: Invalid Ulvoran "
              "action drag format.");
    NativeDropRecord steps;
    steps.text = "text";
    // Two NULs decode to no text in TextPayloads; steps that were offered but hold nothing are an
    // error, not an absence.
    steps.launcher_steps = std::string(2, '\0');
    EXPECT_EQ(decode_native_drop_record(steps, TextPayloads()).error(),
              "Invalid Ulvoran steps drag format.");
}

TEST(DropRecordDecoding, AnOfferedImageThatWasNotReadIsStillMarked) {
    NativeDropRecord record;
    record.text = "t";
    // The flag is set without any image bytes. Decoding hands it on as it is, so a snapshot can
    // say that a picture was offered while image_png stays empty.
    record.image_offered = true;
    record.internal_token = "dropped";
    const auto snapshot = decode_native_drop_record(record, TextPayloads());
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->image_format_present);
    EXPECT_FALSE(snapshot->image_png);
    NativeDropRecord plain;
    plain.text = "t";
    EXPECT_FALSE(decode_native_drop_record(plain, TextPayloads())->image_format_present);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// What the import worker gets from drops as the desktop's programs make them.
TEST(DropReadAndDecode, DropsOfTheDesktopsProgramsBecomeSnapshots) {
    // A selection dragged out of a browser: HTML in UTF-16 behind a byte-order mark, the text,
    // and the page's link as a URI list without files.
    test::MemoryDropData browser({{"text/html", "\xFF\xFE" + utf16le(u"<p>caf\u00e9</p>")},
                                  {"text/uri-list", "https://example.org/page\r\n"},
                                  {"text/plain;charset=utf-8", "caf\xC3\xA9"}});
    // The link in the URI list is no local file, so `files` stays empty. The read still succeeds
    // because the text and the HTML are there to store.
    const auto page = read_native_drop_record(browser);
    ASSERT_TRUE(page) << page.error();
    const auto page_snapshot = decode_native_drop_record(*page, TextPayloads());
    ASSERT_TRUE(page_snapshot) << page_snapshot.error();
    EXPECT_EQ(page_snapshot->text, "caf\xC3\xA9");
    EXPECT_EQ(fragment_of(page_snapshot->html.value_or("")), "<p>caf\xC3\xA9</p>");
    EXPECT_TRUE(page_snapshot->files.empty());
    EXPECT_FALSE(page_snapshot->image_format_present);

    // Files from a file manager.
    test::MemoryDropData files({{"text/uri-list", "file:///home/u/a.txt\r\nfile:///home/u/b\r\n"},
                                {"x-special/gnome-icon-list", "icons"}});
    const auto file_record = read_native_drop_record(files);
    ASSERT_TRUE(file_record) << file_record.error();
    const auto file_snapshot = decode_native_drop_record(*file_record, TextPayloads());
    ASSERT_TRUE(file_snapshot) << file_snapshot.error();
    // The list is split at CR LF and keeps the source's order; the icon list offered beside it
    // adds neither a path nor a text.
    EXPECT_EQ(file_snapshot->files, (std::vector<std::string>{"/home/u/a.txt", "/home/u/b"}));
    EXPECT_FALSE(file_snapshot->text);

    // A picture from an image viewer, offered as JPEG only.
    test::MemoryDropData picture({{"image/jpeg", image_file("JPEG")}});
    // Reading and decoding are separate steps: the record holds the JPEG as offered, and the PNG
    // appears only in the snapshot.
    const auto picture_record = read_native_drop_record(picture);
    ASSERT_TRUE(picture_record) << picture_record.error();
    const auto picture_snapshot = decode_native_drop_record(*picture_record, TextPayloads());
    ASSERT_TRUE(picture_snapshot) << picture_snapshot.error();
    ASSERT_TRUE(picture_snapshot->image_png);
    EXPECT_TRUE(is_intact_png(*picture_snapshot->image_png));
    EXPECT_TRUE(picture_snapshot->image_format_present);
}

}  // namespace
}  // namespace qm
