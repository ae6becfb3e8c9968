/*
 * Checks the pure conversions between clipboard formats and X11 targets, with no X server
 * involved. One direction turns the bytes another program offers under a target into a stored
 * format, or into none when they are refused. The other turns a stored entry into the ordered list
 * of targets and bytes to serve. Most cases chain the two, so what comes out can be compared with
 * what was copied. The lists are compared as whole vectors, so the order of targets counts as well
 * as their bytes.
 */
#include "platform/x11/x11_clipboard_formats.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/contract/clipboard_contract.h"

namespace qm::platform::x11 {
namespace {

TEST(X11ClipboardFormats, HtmlFromOtherProgramsGetsAHeaderWhoseOffsetsHold) {
    // `html` is what the other program offers; `fragment` is the part the header offsets must
    // enclose. The first case has no markers, so the whole input is the fragment; in the second
    // only the text between the markers is.
    struct Case {
        const char* html;
        const char* fragment;
    };
    const Case cases[] = {
        {"<b>x</b>", "<b>x</b>"},
        {"<html><body><!--StartFragment--><i>y</i><!--EndFragment--></body></html>", "<i>y</i>"},
    };
    for (const Case& c : cases) {
        const auto document = format_bytes_from_target(kHtmlFormat, "text/html", c.html);
        ASSERT_TRUE(document.has_value());
        ASSERT_EQ(document->back(), '\0');
        // Reads the ten digits that follow a header field's name. The colon belongs to the name:
        // it keeps "StartFragment:" from matching the "<!--StartFragment-->" marker in the body.
        const auto offset = [&](const std::string& name) {
            return std::stoul(document->substr(document->find(name) + name.size(), 10));
        };
        const std::size_t start = offset("StartFragment:");
        const std::size_t end = offset("EndFragment:");
        // Offsets count bytes from the start of the whole document, header included, and the end
        // offset is exclusive.
        EXPECT_EQ(document->substr(start, end - start), c.fragment);
        // The closing NUL is stored but is not part of the HTML, so EndHTML stops one byte before
        // the document's size.
        EXPECT_EQ(offset("EndHTML:"), document->size() - 1);
        // Served back, other programs get the bytes that were copied: no header, and no html
        // and body added around a fragment.
        EXPECT_EQ(targets_for_entry({std::string(kHtmlFormat), *document}),
                  (std::vector<TargetBytes>{{"text/html", c.html}}));
    }
}

TEST(X11ClipboardFormats, HtmlIsServedAsTheCopiedBytesOrTheStoredFragment) {
    // Builds a stored document by hand, so that serving is also tested on documents the conversion
    // from text/html did not write. The fragment offsets are passed relative to `body`.
    const auto header = [](std::string_view body, std::size_t fragment_start,
                           std::size_t fragment_end) {
        // Pads to ten digits, 139 becoming 0000000139. The fixed width keeps the header's length
        // independent of the offsets written into it.
        const auto ten = [](std::size_t n) {
            std::string digits = std::to_string(n);
            return std::string(10 - digits.size(), '0') + digits;
        };
        // The header's own length, line ends included: 13 for Version, 22 for StartHTML, 20 for
        // EndHTML, 26 for StartFragment and 24 for EndFragment. A change to the header text must
        // change this sum, or every offset is off.
        const std::size_t h = 105;
        return "Version:0.9\r\nStartHTML:" + ten(h) + "\r\nEndHTML:" + ten(h + body.size()) +
               "\r\nStartFragment:" + ten(h + fragment_start) +
               "\r\nEndFragment:" + ten(h + fragment_end) + "\r\n" + std::string(body) +
               std::string(1, '\0');
    };
    struct Case {
        const char* name;
        std::string copied;  // what another program offered as text/html
    };
    const Case copied[] = {
        {"a browser's fragment with its charset", "<meta charset='utf-8'><b>fett</b> \xe4\xb8\xad"},
        {"a whole document without markers",
         "<html><head><style>p{}</style></head><body><p>x</p></body></html>"},
        {"a document with markers of its own",
         "<html><body>\n<!--StartFragment--><i>y</i><!--EndFragment-->\n</body>\n</html>"},
        {"a fragment that only looks like a wrapper at one end",
         "<html><body>\r\n<!--StartFragment-->x"},
    };
    // Each input must survive the round trip byte for byte. The last one opens just like the
    // wrapper but has no end marker, so stripping on the opening alone would lose part of the
    // copy.
    for (const Case& c : copied) {
        SCOPED_TRACE(c.name);
        const auto document = format_bytes_from_target(kHtmlFormat, "text/html", c.copied);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(targets_for_entry({std::string(kHtmlFormat), *document}),
                  (std::vector<TargetBytes>{{"text/html", c.copied}}));
    }
    // A stored fragment written as a document (the wrapper and the markers) goes out as the
    // fragment; a Windows document keeps the markers it came with.
    const std::string wrapped =
        "<html><body>\r\n<!--StartFragment--><p>a</p><!--EndFragment-->\r\n</body></html>";
    // The body's opening tags and line break take 14 bytes and the start marker 20, so the
    // fragment starts at 34; its 8 bytes end at 42.
    EXPECT_EQ(targets_for_entry({std::string(kHtmlFormat), header(wrapped, 34, 42)}),
              (std::vector<TargetBytes>{{"text/html", "<p>a</p>"}}));
    const std::string windows =
        "<html><body><!--StartFragment--><p>a</p><!--EndFragment--></body></html>";
    // Without the line break the fragment lies at 32 to 40. The missing line breaks around the
    // markers are all that sets this body apart from `wrapped`, and they decide that it is served
    // whole.
    EXPECT_EQ(targets_for_entry({std::string(kHtmlFormat), header(windows, 32, 40)}),
              (std::vector<TargetBytes>{{"text/html", windows}}));
}

TEST(X11ClipboardFormats, TextOffersLatin1TargetsOnlyWhenItFits) {
    // U+00E9 is two bytes in UTF-8 but the single byte E9 in Latin-1, which is what STRING and
    // TEXT carry.
    const auto latin = targets_for_entry(
        {std::string(kUnicodeTextFormat), contract::utf16_nul_bytes(u"caf\u00e9")});
    EXPECT_EQ(latin, (std::vector<TargetBytes>{{"UTF8_STRING", "caf\xc3\xa9"},
                                               {"text/plain;charset=utf-8", "caf\xc3\xa9"},
                                               {"text/plain", "caf\xc3\xa9"},
                                               {"STRING", "caf\xe9"},
                                               {"TEXT", "caf\xe9"}}));
    // U+4E2D has no Latin-1 byte, so STRING and TEXT are left out rather than served with a
    // replacement character.
    const auto wide =
        targets_for_entry({std::string(kUnicodeTextFormat), contract::utf16_nul_bytes(u"\u4e2d")});
    EXPECT_EQ(wide, (std::vector<TargetBytes>{{"UTF8_STRING", "\xe4\xb8\xad"},
                                              {"text/plain;charset=utf-8", "\xe4\xb8\xad"},
                                              {"text/plain", "\xe4\xb8\xad"}}));
}

TEST(X11ClipboardFormats, TheWindowsBitmapIsNotOffered) {
    EXPECT_TRUE(targets_for_entry({"CF_DIB", std::string(40, '\0')}).empty());
}

TEST(X11ClipboardFormats, FileListsBecomeFileUrisAndBack) {
    const std::string uri_list =
        "# comment\r\nfile:///tmp/a%20b.txt\r\nhttp://x/\r\nfile://localhost/c\r\n";
    // The comment line and the http address are dropped without refusing the list, and the
    // localhost host is accepted as a local file.
    const auto drop = format_bytes_from_target(kFileDropFormat, "text/uri-list", uri_list);
    ASSERT_TRUE(drop.has_value());
    const auto served = targets_for_entry({std::string(kFileDropFormat), *drop});
    // The first target is the URI list, with CRLF after each entry; the second starts with the
    // word copy and separates entries by LF, with none at the end. The space is percent-encoded
    // again in both.
    EXPECT_EQ(served[0].bytes, "file:///tmp/a%20b.txt\r\nfile:///c\r\n");
    EXPECT_EQ(served[1].bytes, "copy\nfile:///tmp/a%20b.txt\nfile:///c");
}

TEST(X11ClipboardFormats, AFileListNamingAFileThatIsNotUtf8IsRefusedWhole) {
    // "caf\xE9.txt" is a Latin-1 name; UTF-8 names, percent-encoded or not, stay readable.
    const std::string refused[] = {
        "file:///tmp/caf%E9.txt\r\n",
        "file:///tmp/ok.txt\r\nfile:///tmp/caf%E9.txt\r\n",
        "file:///tmp/caf\xE9.txt\r\n",
    };
    // The second list also names a good file: it must yield nothing rather than a shorter list.
    // Both file list targets have to refuse alike.
    for (const std::string& uri_list : refused) {
        EXPECT_FALSE(format_bytes_from_target(kFileDropFormat, "text/uri-list", uri_list))
            << uri_list;
        EXPECT_FALSE(format_bytes_from_target(kFileDropFormat, "x-special/gnome-copied-files",
                                              "copy\n" + uri_list))
            << uri_list;
    }
    const auto kept = format_bytes_from_target(kFileDropFormat, "text/uri-list",
                                               "file:///tmp/caf%C3%A9.txt\r\nfile:///tmp/"
                                               "\xC3\xA9t\xC3\xA9.txt\r\n");
    ASSERT_TRUE(kept.has_value());
    // Raw and percent-encoded UTF-8 names come back in one form, percent-encoded.
    EXPECT_EQ(targets_for_entry({std::string(kFileDropFormat), *kept})[0].bytes,
              "file:///tmp/caf%C3%A9.txt\r\nfile:///tmp/%C3%A9t%C3%A9.txt\r\n");
}

TEST(X11ClipboardFormats, ThePasswordHintExcludesOnlyWhenItSaysSecret) {
    // Only the presence of a value is checked, not its bytes: "public" must yield none, so that
    // the format does not appear at all.
    EXPECT_TRUE(format_bytes_from_target("ExcludeClipboardContentFromMonitorProcessing",
                                         "x-kde-passwordManagerHint", "secret"));
    EXPECT_FALSE(format_bytes_from_target("ExcludeClipboardContentFromMonitorProcessing",
                                          "x-kde-passwordManagerHint", "public"));
}

TEST(X11ClipboardFormats, PngComesFromImagePngFirstThenFromOtherImageTypesInTheOwnersOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> offered;
        // The targets to ask for, in order: image/png moves to the front even when offered later,
        // and the rest keep the owner's order.
        std::vector<std::string> png_targets;
        bool lists_png;
    };
    const Case cases[] = {
        {"png among others",
         {"image/bmp", "image/png", "image/jpeg"},
         {"image/png", "image/bmp", "image/jpeg"},
         true},
        {"other types only",
         {"TARGETS", "image/gif", "image/tiff"},
         {"image/gif", "image/tiff"},
         true},
        {"types no decoder reads", {"image/x-unheard-of", "text/plain"}, {}, false},
        {"no image", {"UTF8_STRING"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offered_targets_for_format(kPngFormat, c.offered), c.png_targets);
        const auto formats = formats_of_targets(c.offered);
        // Counted rather than searched for, since several image targets map to PNG and the format
        // must still be listed once.
        EXPECT_EQ(std::count(formats.begin(), formats.end(), std::string(kPngFormat)),
                  c.lists_png ? 1 : 0);
    }
    // Other formats take only their own targets.
    EXPECT_EQ(
        offered_targets_for_format(kUnicodeTextFormat, {"image/bmp", "STRING", "UTF8_STRING"}),
        (std::vector<std::string>{"UTF8_STRING", "STRING"}));
}

TEST(X11ClipboardFormats, ImagesOfOtherTypesAreWrittenAsPng) {
    // A 1 x 1 BMP (24 bits, bottom-up) whose pixel is blue-green-red 0x10, 0x20, 0x30.
    std::string bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40,   0,    0,    0, 1, 0,
                       0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,    0,    0,    0, 0, 0,
                       0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0x10, 0x20, 0x30, 0};
    const auto png = format_bytes_from_target(kPngFormat, "image/bmp", bmp);
    ASSERT_TRUE(png.has_value());
    // The lengths are given explicitly because the expected width and height contain NUL bytes,
    // which would end a plain C string. They start at byte 16, after the 8-byte signature and the
    // chunk's length and type, 4 bytes each.
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Width and height in the IHDR chunk.
    EXPECT_EQ(png->substr(16, 8), std::string("\0\0\0\1\0\0\0\1", 8));
    // Starts like a BMP but cannot be decoded, so the result is none, not the raw bytes.
    EXPECT_FALSE(format_bytes_from_target(kPngFormat, "image/bmp", "BM but broken").has_value());
    // PNG bytes pass unchanged.
    EXPECT_EQ(format_bytes_from_target(kPngFormat, "image/png", "as is"), "as is");
}

}  // namespace
}  // namespace qm::platform::x11
