/*
 * Checks the step before decoding: which offered format names make a drag acceptable, which of
 * them are then read and in what order, and when the drop is refused. Most tests script a
 * MemoryDropData and let read_native_drop_record fill a record from it; the source logs its reads,
 * so a test can also show what was left alone. Plain text and file lists are decoded while
 * reading, whereas HTML, rich text and images stay raw. The remaining tests cover the size limits,
 * the shared byte budget, the file list parser and the wording of refusals in both languages.
 */
#include "ui/drag_drop/drop_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drop/native_interaction_types.h"
#include "tests/ui/drag_drop/memory_drop_data.h"

namespace qm {
namespace {

using namespace std::string_literals;
using test::MemoryDropData;
using test::utf16le;

// A nullopt as the second member means that the format is offered but its read gives nothing. The
// source is gone on return, so tests that look at its log of reads create their own.
Expected<NativeDropRecord, std::string> read_offered(
    std::vector<std::pair<std::string, std::optional<std::string>>> formats) {
    MemoryDropData data(std::move(formats));
    return read_native_drop_record(data);
}

// A successful read becomes "(read)", which matches no refusal text, so a comparison with an
// expected error fails with a clear message.
std::string error_of(const Expected<NativeDropRecord, std::string>& read) {
    return read ? std::string("(read)") : read.error();
}

TEST(DropFormatProbe, AcceptsADragByWhatItOffers) {
    struct Case {
        std::vector<std::string> offered;
        bool accepted;
    };
    // Only names are given, no bytes. A row with a single accepted name shows that this format
    // alone is enough. The charset is matched in upper and lower case, and a vendor's name is
    // accepted for the "ActionItem" inside it.
    const std::vector<Case> cases = {
        {{"text/plain"}, true},
        {{"UTF8_STRING"}, true},
        {{"text/plain;charset=UTF-8"}, true},
        {{"text/plain;charset=utf-16"}, true},
        {{"text/uri-list"}, true},
        {{"x-special/gnome-copied-files"}, true},
        {{"text/html"}, true},
        {{"image/png"}, true},
        {{"image/jpeg"}, true},
        {{"CF_DIB"}, true},
        {{"CF_DIBV5"}, true},
        {{"QQ_Unicode_RichEdit_Format"}, true},
        {{"WeChat_RichEdit_Format"}, true},
        {{"ulvoran-action-steps"}, true},
        {{"ulvoran-action-item"}, true},
        {{"Vendor.ActionItemDrag.Format"}, true},
        {{std::string(kInternalDragMimeType)}, true},
        // A source URL alone never makes a drag acceptable, nor does an unknown type.
        {{"chromium/x-source-url"}, false},
        {{"application/x-unknown", "text/x-moz-url-priv"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        // The probe returns the names it accepts, so an empty result means that the drag is
        // declined. The message tests for an empty offer first, because front() on an empty vector
        // is undefined.
        EXPECT_EQ(!probe_drop_formats(c.offered).empty(), c.accepted)
            << (c.offered.empty() ? std::string("(nothing)") : c.offered.front());
    }
}

TEST(DropFormatProbe, NamesTheAcceptedFormatsInProbeOrder) {
    const std::vector<std::string> offered = {"x-ulvoran-action-extra",
                                              "ulvoran-action-steps",
                                              "image/png",
                                              "text/html",
                                              "chromium/x-source-url",
                                              "image/jpeg",
                                              "text/uri-list",
                                              "text/plain",
                                              "UTF8_STRING",
                                              "ulvoran-action-item",
                                              "application/x-other"};
    // Nine of the eleven names come back; the source URL and the unknown type are left out. The
    // order is the probe's own: "UTF8_STRING" was offered ninth and comes first, while the extra
    // action format was offered first and comes last.
    const std::vector<std::string> expected = {
        "UTF8_STRING",          "text/plain",          "text/uri-list",
        "image/jpeg",           "text/html",           "image/png",
        "ulvoran-action-steps", "ulvoran-action-item", "x-ulvoran-action-extra"};
    EXPECT_EQ(probe_drop_formats(offered), expected);
}

TEST(DropFormatReading, TakesTheBestOfferedTextForm) {
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> offered;
        std::string text;
    };
    // UTF8_STRING ranks above the UTF-8 text/plain form, which ranks above bare text/plain. UTF-16
    // without a mark is read as little-endian, FF FE is stripped, and FE FF switches the byte
    // order. The text ends at the first NUL, in UTF-16 at the first zero unit: "cut", 0, "rest"
    // gives "cut".
    const std::vector<Case> cases = {
        {{{"text/plain", "plain"}, {"text/plain;charset=utf-8", "named"}}, "named"},
        {{{"text/plain", "plain"}, {"UTF8_STRING", "utf8 string"}}, "utf8 string"},
        // GTK's text/plain forms break the lines with CR LF; its UTF8_STRING is the text.
        {{{"text/plain;charset=utf-8", "one\r\ntwo"}, {"UTF8_STRING", "one\ntwo"}}, "one\ntwo"},
        {{{"text/plain;charset=UTF-8", "upper case charset"}}, "upper case charset"},
        {{{"text/plain", "first\0after"s}}, "first"},
        {{{"text/plain;charset=utf-16", utf16le(u"wide \u00e9")}}, "wide \u00e9"},
        {{{"text/plain;charset=utf-16", "\xFF\xFE" + utf16le(u"marked")}}, "marked"},
        {{{"text/plain;charset=utf-16", "\xFE\xFF\0b\0e"s}}, "be"},
        {{{"text/plain;charset=utf-16", utf16le(u"cut") + utf16le(u"\0rest"s)}}, "cut"},
        // A form that is offered but gives nothing makes way for the next.
        {{{"text/plain;charset=utf-8", std::nullopt}, {"text/plain", "fallback"}}, "fallback"},
    };
    for (const Case& c : cases) {
        const auto record = read_offered(c.offered);
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->text, c.text);
    }
}

TEST(DropFormatReading, RefusesTextThatDoesNotDecode) {
    // C3 opens a two-byte sequence that 28 cannot continue, and FF occurs nowhere in UTF-8. "odd"
    // has three bytes, which is no whole number of UTF-16 units. The last two rows hold one half
    // of a surrogate pair: a high half followed by "x", and a low half with nothing before it to
    // complete.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text/plain", "bad \xC3\x28 byte"},
        {"UTF8_STRING", "\xFF"},
        {"text/plain;charset=utf-16", "odd"},
        {"text/plain;charset=utf-16", utf16le(u"\xD800x")},
        {"text/plain;charset=utf-16", utf16le(u"x\xDC00")},
    };
    for (const auto& [mime, bytes] : cases) {
        EXPECT_EQ(error_of(read_offered({{mime, bytes}})), "Invalid Unicode drag text.") << mime;
    }
}

TEST(DropFormatReading, AnEmptyTextAloneIsNothingToStore) {
    // The length of 1 is needed to get a string holding one NUL; from the literal alone it would
    // have no bytes. The text before that NUL is empty, and the other type is not supported, so
    // nothing remains to store.
    const auto record = read_offered({{"text/plain", std::string("\0", 1)}, {"text/x-other", "x"}});
    EXPECT_EQ(error_of(record), "Drag source has no supported transferable content.");
    // Offered but nothing came is the same as not offered.
    EXPECT_EQ(error_of(read_offered({{"text/plain", std::nullopt}})),
              "Drag source has no supported transferable content.");
    // An image type no decoder reads is offered but not stored.
    EXPECT_EQ(error_of(read_offered({{"image/x-unknown-picture", "data"}})),
              "Drag source has no supported transferable content.");
}

TEST(DropFormatReading, TheInternalTokenDecidesAlone) {
    // The token ends at its NUL, so the FF behind it, which is not valid UTF-8, does no harm.
    MemoryDropData data({{"text/plain", "text"},
                         {std::string(kInternalDragMimeType), "token-1\0garbage\xFF"s},
                         {"text/uri-list", "file:///tmp/a\r\n"}});
    const auto record = read_native_drop_record(data);
    ASSERT_TRUE(record) << record.error();
    // Comparing against a record with only the token set also proves that the text and the file
    // list left no trace.
    NativeDropRecord expected;
    expected.internal_token = "token-1";
    EXPECT_EQ(*record, expected);
    // A single logged read means that the other two formats were not even fetched: once the token
    // is offered, the drag's foreign forms do not matter.
    EXPECT_EQ(data.reads, std::vector<std::string>{std::string(kInternalDragMimeType)});
}

TEST(DropFormatReading, ChecksTheInternalTokensSizeAndText) {
    const std::string mime(kInternalDragMimeType);
    // The limit of 256 applies to the bytes before the NUL. This payload has 256 + 1 + 4 = 261
    // bytes and is accepted, while 257 bytes without a NUL are refused below.
    const auto at_limit = read_offered({{mime, std::string(256, 't') + '\0' + "more"}});
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->internal_token, std::string(256, 't'));
    EXPECT_EQ(error_of(read_offered({{mime, std::string(257, 't')}})),
              "Invalid internal drag token.");
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the "e" would become part of \xC3. The lone C3 is then an unfinished UTF-8 sequence,
    // and it stands inside the token.
    EXPECT_EQ(error_of(read_offered({{mime,
                                      "tok\xC3"
                                      "en"}})),
              "Invalid internal drag token.");
    // The same kind of invalid bytes behind the NUL is ignored, since only the part before it is
    // checked.
    const auto twenty = read_offered({{mime, std::string(20, 'x') + '\0' + "\xFF\xFE garbage"}});
    ASSERT_TRUE(twenty);
    EXPECT_EQ(twenty->internal_token, std::string(20, 'x'));
}

TEST(DropFormatReading, KeepsTheRegisteredFormatsUndecoded) {
    // The record must return exactly these UTF-16 bytes. Turning them into text is left to
    // decode_native_drop_record, so a reader that converted them here would fail.
    const std::string qq = utf16le(u"<QQRichEditFormat>x</QQRichEditFormat>");
    MemoryDropData data({{"text/html", "<b>bold</b>"},
                         {"chromium/x-source-url", "https://example.org/page"},
                         {"QQ_Unicode_RichEdit_Format", qq},
                         {"WeChat_RichEdit_Format", "wechat bytes"},
                         {"ulvoran-action-steps", "steps bytes"},
                         {"text/plain", "text"}});
    const auto record = read_native_drop_record(data);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->html, "<b>bold</b>");
    EXPECT_EQ(record->source_url, "https://example.org/page");
    EXPECT_EQ(record->qq_rich_edit, qq);
    EXPECT_EQ(record->wechat_rich_edit, "wechat bytes");
    EXPECT_EQ(record->launcher_steps, "steps bytes");
    EXPECT_EQ(record->text, "text");
    // None of the six formats is an image, so the flag keeps its default.
    EXPECT_FALSE(record->image_offered);
}

TEST(DropFormatReading, ASourceUrlIsReadBesideText) {
    // This agrees with the probe, where the URL alone does not make a drag acceptable. It
    // accompanies other content and is read only to go with it.
    EXPECT_EQ(error_of(read_offered({{"chromium/x-source-url", "https://example.org"}})),
              "Drag source has no supported transferable content.");
    const auto record =
        read_offered({{"chromium/x-source-url", "https://example.org"}, {"text/plain", "t"}});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source_url, "https://example.org");
}

TEST(DropFormatReading, ChoosesTheImageByPriority) {
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> offered;
        std::optional<std::string> png, dibv5, dib;
        std::optional<NativeDropImage> image;
        // The image formats expected to be fetched, in order. This catches a needless transfer
        // that the record alone would not show.
        std::vector<std::string> reads;
    };
    // In the first row the JPEG is offered first but not fetched, because bitmap members are
    // present. In the second, CF_DIBV5 likewise keeps the BMP from being read. In the third, the
    // unknown type is passed over, the JPEG is taken, and the BMP behind it is not asked for.
    const std::vector<Case> cases = {
        // Every bitmap member that is offered is copied; the decoder picks by priority.
        {{{"image/jpeg", "jpeg"}, {"image/png", "png"}, {"CF_DIB", "dib"}},
         "png",
         std::nullopt,
         "dib",
         std::nullopt,
         {"image/png", "CF_DIB"}},
        {{{"CF_DIBV5", "v5"}, {"image/bmp", "bmp"}},
         std::nullopt,
         "v5",
         std::nullopt,
         std::nullopt,
         {"CF_DIBV5"}},
        // Without them, the first other image type the decoders read, in the source's order.
        {{{"image/x-unknown-picture", "?"}, {"image/jpeg", "jpeg"}, {"image/bmp", "bmp"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         NativeDropImage{"image/jpeg", "jpeg"},
         {"image/jpeg"}},
    };
    for (const Case& c : cases) {
        MemoryDropData data(c.offered);
        const auto record = read_native_drop_record(data);
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->png, c.png);
        EXPECT_EQ(record->dibv5, c.dibv5);
        EXPECT_EQ(record->dib, c.dib);
        EXPECT_EQ(record->image, c.image);
        EXPECT_TRUE(record->image_offered);
        // Keeps only image names from the log, so that the comparison does not depend on reads of
        // other formats.
        std::vector<std::string> image_reads;
        for (const std::string& read : data.reads) {
            if (read.starts_with("image/") || read.starts_with("CF_")) {
                image_reads.push_back(read);
            }
        }
        EXPECT_EQ(image_reads, c.reads) << c.offered.front().first;
    }
}

TEST(DropFormatReading, AnImageThatCannotBeReadIsStillOffered) {
    // The text keeps this record alive; the unknown picture alone is refused in an earlier test.
    // The flag follows from the offered name, although no bytes were stored for it.
    const auto record = read_offered({{"image/x-unknown-picture", "?"}, {"text/plain", "t"}});
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->image_offered);
    EXPECT_FALSE(record->image);
}

TEST(DropFormatReading, AFormatTheSourceDoesNotOfferIsAbsent) {
    MemoryDropData data;
    data.offer("text/plain", "t");
    // The source would answer these two formats if asked, yet does not list them. A reader that
    // asked without looking at the offer would pick up the HTML and the PNG; the log at the end
    // shows that it asked for the text alone.
    data.answer_unoffered("text/html", "<p>never offered</p>");
    data.answer_unoffered("image/png", "png");
    const auto record = read_native_drop_record(data);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->html);
    EXPECT_FALSE(record->png);
    EXPECT_EQ(data.reads, std::vector<std::string>{"text/plain"});
}

TEST(DropFormatBudget, OneFormatIsReadUpToItsLimit) {
    // The budget is passed by reference and shared by successive reads, each successful one
    // reducing it by the bytes it took.
    std::size_t budget = kDropTransferBudget;
    MemoryDropData data({{"text/html", std::string(kDropFormatByteLimit, 'h')},
                         {"text/plain", std::string(kDropFormatByteLimit + 1, 't')}});
    const auto at_limit = read_drop_format(data, "text/html", budget);
    ASSERT_TRUE(at_limit) << at_limit.error();
    // A format of exactly the limit is still accepted; one byte more is refused below.
    EXPECT_EQ(at_limit->value().size(), kDropFormatByteLimit);
    EXPECT_EQ(budget, kDropTransferBudget - kDropFormatByteLimit);
    const auto over = read_drop_format(data, "text/plain", budget);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), kDropFormatTooLargeText);
    // The refused read costs nothing: the budget is the same as after the first one.
    EXPECT_EQ(budget, kDropTransferBudget - kDropFormatByteLimit);
}

TEST(DropFormatBudget, AFortyMebibyteHtmlEndsTheDrop) {
    // 40 << 20 is 41,943,040 bytes. The oversized HTML is not skipped in favour of the short text;
    // it refuses the whole drop.
    EXPECT_EQ(
        error_of(read_offered({{"text/plain", "t"}, {"text/html", std::string(40u << 20, '<')}})),
        kDropFormatTooLargeText);
}

TEST(DropFormatBudget, TheDropsFormatsTogetherStayWithinTheBudget) {
    // Each piece is 31,457,280 bytes, and the three come to 90 MiB. The budget text is expected
    // rather than the single format's, so the constants must keep the format limit at 30 MiB or
    // more and the budget below 90 MiB.
    const std::string thirty(30u << 20, 'x');
    EXPECT_EQ(
        error_of(read_offered(
            {{"text/plain", thirty}, {"text/html", thirty}, {"chromium/x-source-url", thirty}})),
        kDropBudgetExceededText);
    // Exactly the budget is read.
    const std::string half(kDropTransferBudget / 2, 'y');
    // Both halves must also pass the limit for one format, so that limit may not fall below half
    // the budget.
    const auto record = read_offered({{"text/plain", half}, {"text/html", half}});
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->html->size(), half.size());
}

TEST(DroppedFileList, ReadsLocalFileUris) {
    struct Case {
        std::string bytes;
        // Selects the file manager's form, whose first line is the word "copy" or "cut" and whose
        // URIs follow on lines of their own.
        bool gnome;
        std::vector<std::string> paths;
    };
    // Percent escapes are decoded, so %20 becomes a space and %E6%96%87 the three UTF-8 bytes of
    // one character. "localhost" counts as this machine. Comment lines and blank lines are
    // skipped, and "cut" without URIs is a valid list of no files.
    const std::vector<Case> cases = {
        {"file:///home/u/a%20b.txt\r\nfile://localhost/tmp/c\r\n",
         false,
         {"/home/u/a b.txt", "/tmp/c"}},
        {"# a comment\r\nfile:///x/%E6%96%87.txt\r\n\r\n", false, {"/x/\xE6\x96\x87.txt"}},
        // Other schemes and other hosts are no local files.
        {"https://example.org/\r\nfile://host/share/f\r\nfile:///kept\r\n", false, {"/kept"}},
        {"", false, {}},
        {"copy\nfile:///home/u/one\nfile:///home/u/two", true, {"/home/u/one", "/home/u/two"}},
        {"cut", true, {}},
    };
    for (const Case& c : cases) {
        const auto paths = parse_dropped_file_list(c.bytes, c.gnome);
        ASSERT_TRUE(paths) << c.bytes << ": " << paths.error();
        EXPECT_EQ(*paths, c.paths) << c.bytes;
    }
}

TEST(DroppedFileList, RefusesANameThatIsNotText) {
    // The whole list is refused, never stored without the file or under a mangled name.
    for (const std::string bytes :
         {"file:///ok\r\nfile:///bad%FF%FEname\r\n", "file:///nul%00inside\r\n"}) {
        const auto paths = parse_dropped_file_list(bytes, false);
        ASSERT_FALSE(paths) << bytes;
        EXPECT_EQ(paths.error(), "Invalid file drag Unicode.");
    }
    // The same rule holds through the reader: %C3 leaves an unfinished sequence at the end of the
    // name, and the text offered beside the list does not rescue the drop.
    EXPECT_EQ(error_of(read_offered({{"text/uri-list", "file:///a%C3\r\n"}, {"text/plain", "t"}})),
              "Invalid file drag Unicode.");
}

TEST(DroppedFileList, KeepsItsCountAndLengthLimits) {
    // Builds a list of distinct names, f0, f1 and so on, so the count reaches the limit even if
    // equal paths were ever merged.
    const auto list_of = [](std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) {
            bytes += "file:///f" + std::to_string(i) + "\r\n";
        }
        return bytes;
    };
    // The limit itself is allowed; one file more refuses the list instead of shortening it.
    const auto full = parse_dropped_file_list(list_of(kDroppedFileLimit), false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), kDroppedFileLimit);
    const auto over = parse_dropped_file_list(list_of(kDroppedFileLimit + 1), false);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), kTooManyDroppedFilesText);

    // The length counts UTF-16 units: "/" and 32,766 more.
    const auto long_path = parse_dropped_file_list("file:///" + std::string(32'766, 'p'), false);
    ASSERT_TRUE(long_path);
    // The slash and 32,766 letters make 32,767. The name is ASCII, so its bytes and its UTF-16
    // units are equal in number and size() can stand for both. One letter more gives 32,768 and is
    // refused.
    EXPECT_EQ(long_path->front().size(), 32'767u);
    const auto too_long = parse_dropped_file_list("file:///" + std::string(32'767, 'p'), false);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), kDroppedPathTooLongText);
}

TEST(DropRefusals, NameTheirLimitsInBothLanguages) {
    struct Case {
        std::string_view text;
        std::string limit;
    };
    // Each message has to contain its limit as a number, with byte limits shifted right by 20 to
    // give MiB. Changing a constant without its message fails here.
    const std::vector<Case> cases = {
        {kTooManyDroppedFilesText, std::to_string(kDroppedFileLimit)},
        {kDroppedPathTooLongText, std::to_string(kDroppedPathUnitLimit)},
        {kDropFormatTooLargeText, std::to_string(kDropFormatByteLimit >> 20) + " MiB"},
        {kDropFormatSizeText, std::to_string(kDropFormatByteLimit >> 20) + " MiB"},
        {kDropBudgetExceededText, std::to_string(kDropTransferBudget >> 20) + " MiB"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.text.find(c.limit), std::string_view::npos) << c.text;
        // The Chinese wording must differ from the English and still name the same number; with
        // `false` the text comes back unchanged.
        const std::string chinese = drop_refusal_in_language(c.text, true);
        EXPECT_NE(chinese, c.text);
        EXPECT_NE(chinese.find(c.limit), std::string::npos) << chinese;
        EXPECT_EQ(drop_refusal_in_language(c.text, false), c.text);
    }
    // Every refusal of the reading and decoding has its Chinese; a host's text stays as it is.
    for (const std::string_view text :
         {std::string_view("Invalid PNG drag format."),
          std::string_view("Invalid file drag Unicode."), std::string_view(kRetiredPageText)})
        EXPECT_NE(drop_refusal_in_language(text, true), text);
    // A text without a translation is returned as it is, even when Chinese is asked for.
    EXPECT_EQ(drop_refusal_in_language("投放位置已改变，请重新拖动", true),
              "投放位置已改变，请重新拖动");
}

TEST(DroppedFileList, TheUriListComesBeforeTheFileManagersForm) {
    // The file manager's form is offered first here and still loses, so the choice does not follow
    // the source's order. The two lists name different files to show which one was used.
    const auto record = read_offered({{"x-special/gnome-copied-files", "copy\nfile:///gnome"},
                                      {"text/uri-list", "file:///uri\r\n"}});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->files, std::vector<std::string>{"/uri"});
    const auto gnome = read_offered({{"x-special/gnome-copied-files", "copy\nfile:///gnome"}});
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->files, std::vector<std::string>{"/gnome"});
    // A list of links only holds no files: with nothing else it is nothing to store.
    EXPECT_EQ(error_of(read_offered({{"text/uri-list", "https://example.org/\r\n"}})),
              "Drag source has no supported transferable content.");
}

}  // namespace
}  // namespace qm
