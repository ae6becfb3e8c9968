// The item content model: which body each kind of item gets, the single-path test, step
// presentations (malformed ones included), file entries, byte-size texts, linked text with
// highlight ranges, and hostile texts (tens of megabytes, a hundred thousand links).

#include "ui/content/content_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/text.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

// Sets only the kind and the display text; the other fields keep their defaults, so a test that
// needs a title, file paths or a presentation adds them afterwards. The views are copied into the
// item's own strings.
ClipboardItemDto item_of(std::string_view kind, std::string_view display_text = {}) {
    ClipboardItemDto item;
    item.kind = std::string(kind);
    item.display_text = std::string(display_text);
    return item;
}

using Highlights = std::vector<HighlightHitRangeDto>;

// ---- is_image_path -----------------------------------------------------------------------

TEST(IsImagePath, LocalImageFilesOnly) {
    struct Case {
        std::string_view path;
        bool expected;
    };
    // Only what follows the last dot of the file name counts, in either letter case:
    // "archive.tar.gif.zip" is a zip, and "a.png." has an empty extension. A trailing separator
    // leaves no file name at all. A URL scheme is refused whatever the ending, but the single
    // letter in "C:/x/y.bmp" is a drive and not a scheme.
    const Case cases[] = {
        {"C:\\Users\\me\\a.PNG", true},
        {"\\\\server\\share\\b.webp", true},
        {"photo.jpeg", true},
        {"/home/me/pic.Gif", true},
        {"C:/x/y.bmp", true},
        {"  C:\\a.jpg \xEF\xBB\xBF", true},  // trimmed, byte-order mark included
        {"https://example.com/a.png", false},
        {"file://host/a.png", false},
        {"data:image/png;base64,AAAA.png", false},
        {"BLOB:abc.png", false},
        {"C:\\Users\\me\\", false},
        {"C:\\Users\\me\\pictures.png\\", false},
        {"archive.tar.gif.zip", false},
        {"a.tif", false},
        {"a.ico", false},
        {"a.svg", false},
        {"a.png.", false},
        {"no-extension", false},
        {"", false},
        {" \t", false},
        {"1x://a.png", true},  // not a scheme: it starts with a digit
        {"C:\\a.pngx", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_image_path(c.path), c.expected) << c.path;
    }
}

// ---- detect_single_path ------------------------------------------------------------------

TEST(DetectSinglePath, DrivePathsAndNetworkPaths) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> path;
    };
    // A drive needs a separator after the colon, so "C:" and "C:x" fail. A network path needs a
    // server name without white space and then a share. Leading blank lines are skipped and only
    // the first line is read, so "\r\n" just ends the path, while a lone "\r" or a Unicode line
    // separator inside the line rules it out.
    const Case cases[] = {
        {"C:\\Temp\\report.docx", "C:\\Temp\\report.docx"},
        {"  d:/Program Files/My App/run.exe  ", "d:/Program Files/My App/run.exe"},
        {"C:\\Temp\\a.png\r\nsecond line", "C:\\Temp\\a.png"},
        {"\n\nC:\\x\nmore", "C:\\x"},
        {"\\\\server\\share\\file.txt", "\\\\server\\share\\file.txt"},
        {"\\\\server/share", "\\\\server/share"},
        {"C:\\", "C:\\"},
        {"C:", std::nullopt},
        {"C:x", std::nullopt},
        {"1:\\x", std::nullopt},
        {"see C:\\Temp\\report.docx", std::nullopt},
        {"\\\\ server\\share", std::nullopt},
        {"\\\\ser ver\\share", std::nullopt},
        {"\\\\ser\xC2\xA0ver\\share", std::nullopt},  // no-break space inside the server name
        {"\\\\\\share", std::nullopt},
        {"\\\\server", std::nullopt},
        {"\\\\", std::nullopt},
        {"C:\\a\xE2\x80\xA8"
         "b",
         std::nullopt},  // U+2028
        {"C:\\a\xE2\x80\xA9"
         "b",
         std::nullopt},  // U+2029
        {"C:\\a\rb", std::nullopt},
        {"/home/me/file.txt", "/home/me/file.txt"},  // a Linux path counts too
        {"https://example.com/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The linked text is empty on purpose: these rows are decided from the item's display text
        // alone, with no links to lean on.
        const auto model = detect_single_path(item_of("TextClipItem", c.text), LinkedText{});
        // ASSERT also protects the dereference below: once both sides agree, a model implies that
        // the row has a path.
        ASSERT_EQ(model.has_value(), c.path.has_value()) << c.text;
        if (model) {
            EXPECT_EQ(model->path, *c.path) << c.text;
        }
    }
}

// A text that is one Linux path gets the path body: the model's path is the file it names
// (a "~/…" path and a file URL resolved), and the text a path link over it for its "Open".
TEST(DetectSinglePath, LinuxPathsAsAWholeText) {
    // Fixes the home directory so that "~/Pictures/cat.png" resolves to "/home/u/Pictures/cat.png"
    // on any machine. It has to stay in scope for the whole loop.
    const test::ScopedEnv home("HOME", "/home/u");
    struct Case {
        std::string_view text;
        std::optional<std::string_view> path;
        bool image;
    };
    // Linux paths are judged more strictly than drive paths: a second line rules them out, whereas
    // "C:\Temp\a.png" above keeps its path when more lines follow. Spaces are allowed inside a
    // path, yet "/me waves" and the sentence after "/usr/bin" are not paths. A file URL is
    // percent-decoded, and one that names a host is refused. No row creates its file, so
    // "/home/u/gone.png" counts by its form.
    const Case cases[] = {
        {"/home/u/Pictures/cat.png", "/home/u/Pictures/cat.png", true},
        {"  /home/u/gone.png\n", "/home/u/gone.png", true},
        {"/home/u/My Pictures/cat 1.JPG", "/home/u/My Pictures/cat 1.JPG", true},
        {"/etc/hosts", "/etc/hosts", false},
        {"~/Pictures/cat.png", "/home/u/Pictures/cat.png", true},
        {"file:///home/u/My%20Pictures/cat.png", "/home/u/My Pictures/cat.png", true},
        // Not a path: a sentence or a command that starts with "/", several lines, a short text.
        {"/usr/bin is where the programs are", std::nullopt, false},
        {"/me waves", std::nullopt, false},
        {"/home/u/a.png\n/home/u/b.png", std::nullopt, false},
        {"/home/u/a.png\nsee above", std::nullopt, false},
        {"/a", std::nullopt, false},
        {"file://nas/share/cat.png", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::string text(c.text);
        // The links are built from the same untrimmed text that the item displays, as the offset
        // checks below depend on both being one string.
        const auto model =
            detect_single_path(item_of("TextClipItem", c.text), build_linked_text(text, {}));
        ASSERT_EQ(model.has_value(), c.path.has_value()) << c.text;
        if (!model) {
            continue;
        }
        EXPECT_EQ(model->path, *c.path) << c.text;
        EXPECT_EQ(model->is_image, c.image) << c.text;
        // The model keeps the text exactly as shown, surrounding white space included; only the
        // path is trimmed and resolved.
        EXPECT_EQ(model->text.text, text) << c.text;
        // One path link over the path as the text shows it, aimed at the file.
        ASSERT_EQ(model->text.links.size(), 1u) << c.text;
        const ContentLink& link = model->text.links[0];
        EXPECT_EQ(link.kind, ContentLinkKind::Path) << c.text;
        EXPECT_EQ(link.target, *c.path) << c.text;
        // The link covers what the user sees, not what it opens. For "  /home/u/gone.png\n" it
        // spans bytes 2..18, and for the "~/" row it covers "~/Pictures/cat.png" while its target
        // is the full path.
        EXPECT_EQ(text.substr(link.start, link.end - link.start),
                  std::string(trim_whitespace_and_bom(c.text)))
            << c.text;
    }
}

TEST(DetectSinglePath, LinuxPathBodyThroughTheBuilder) {
    const test::ScopedEnv home("HOME", "/home/u");
    const std::string text = "/home/u/Pictures/cat.png";
    // Units 8 to 16 are the word "Pictures". The highlight has to survive next to the path link,
    // which covers the whole text.
    const Highlights hits{{8, 16}};
    const auto model = build_item_content_model(item_of("TextClipItem", text), 0, text, hits);
    const auto* single = std::get_if<SinglePathModel>(&model);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->path, text);
    EXPECT_TRUE(single->is_image);
    EXPECT_TRUE(content_has_resources(model));
    ASSERT_EQ(single->text.links.size(), 1u);
    EXPECT_EQ(single->text.links[0], (ContentLink{ContentLinkKind::Path, text, 0, text.size()}));
    EXPECT_EQ(single->text.highlights.size(), 1u);
    // The Windows forms keep the link the link finder gives them.
    const std::string drive = "C:\\Pictures\\cat.png";
    const auto windows = build_item_content_model(item_of("TextClipItem", drive), 0, drive, {});
    const auto* drive_single = std::get_if<SinglePathModel>(&windows);
    ASSERT_TRUE(drive_single);
    EXPECT_EQ(drive_single->path, drive);
    // Compared with the link finder's own answer instead of fixed offsets, so the test states only
    // that the path body leaves those links unchanged.
    EXPECT_EQ(drive_single->text.links, find_content_links(drive));
}

// The limit is 520 UTF-16 units, prefix included. The two other alphabets tell the possible ways
// of counting apart: the emoji row would pass if characters were counted, and the three-byte row
// would fail if bytes were counted.
TEST(DetectSinglePath, LengthLimitsInUtf16Units) {
    const std::string prefix = "C:\\";
    const auto detects = [](std::string text) {
        return detect_single_path(item_of("TextClipItem", text), LinkedText{}).has_value();
    };
    EXPECT_TRUE(detects(prefix + std::string(517, 'a')));   // 520 units
    EXPECT_FALSE(detects(prefix + std::string(518, 'a')));  // 521 units
    // 259 characters of U+1F600 are 518 units (1036 bytes): with the prefix 521 units.
    std::string emoji;
    for (int i = 0; i < 259; ++i) {
        emoji += "\xF0\x9F\x98\x80";
    }
    EXPECT_FALSE(detects(prefix + emoji));
    // Drops one whole four-byte character. The 258 left are 516 units, and the prefix brings them
    // to 519, although the text is still more than a thousand bytes long.
    emoji.resize(emoji.size() - 4);
    EXPECT_TRUE(detects(prefix + emoji));  // 519 units
    // Three-byte characters: 517 of them are 1551 bytes but only 520 units.
    std::string cjk;
    for (int i = 0; i < 517; ++i) {
        cjk += "\xE6\x96\x87";
    }
    EXPECT_TRUE(detects(prefix + cjk));
}

TEST(DetectSinglePath, ReadsTheFirstNonEmptyTextAndSkipsFileAndImageItems) {
    // The display text is left empty so that the title is the first text with content. The order
    // is display text, then title, then summary.
    ClipboardItemDto item = item_of("TextClipItem");
    item.title = "C:\\from\\title.png";
    item.summary = "C:\\from\\summary";
    // Deliberately unrelated to the item: the path is read from the item's fields, and this linked
    // text must come back unchanged as the model's text, highlight included.
    LinkedText text{"shown", {}, {{0, 2}}};
    auto model = detect_single_path(item, text);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->path, "C:\\from\\title.png");
    EXPECT_TRUE(model->is_image);
    EXPECT_EQ(model->text, text);

    // With the title gone as well, the summary is read. It has no extension, so the path is
    // accepted but not marked as an image.
    item.title.clear();
    model = detect_single_path(item, text);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->path, "C:\\from\\summary");
    EXPECT_FALSE(model->is_image);

    // A display text that is not a path wins over a title that is one.
    item.display_text = "hello";
    item.title = "C:\\from\\title.png";
    EXPECT_FALSE(detect_single_path(item, text));

    // The same text would be a path in a text item, so the kind alone decides here.
    for (const std::string_view kind : {"FileClipItem", "ImageClipItem"}) {
        EXPECT_FALSE(detect_single_path(item_of(kind, "C:\\a.png"), text)) << kind;
    }
}

// ---- step rows and presentations ---------------------------------------------------------

TEST(ReadPreviewLine, RowsOfAStepPresentation) {
    struct Case {
        const char* name;
        std::string_view row;
        std::string_view primary_icon;
        PreviewLine expected;
    };
    // Expected values are, in order, the label, the detail, the display text as stored, the icon
    // and the disabled flag. The label is the trimmed title, then the trimmed display text, then a
    // dash. The detail is the trimmed suffix if there is one, otherwise ": " and the summary,
    // unless that equals the title. The icon is the row's own, then the primary one, then
    // kDefaultStepIcon, and is not trimmed. White space here excludes the byte-order mark, unlike
    // in path trimming.
    const Case cases[] = {
        {"full row",
         R"({"title":" Copy ","displayText":" raw ","summary":"s","icon":" fa:X ","disabled":true})",
         "fa:P", PreviewLine{"Copy", ": s", " raw ", " fa:X ", true}},
        {"display text labels a row without title", R"({"displayText":"  shown  "})", "fa:P",
         PreviewLine{"shown", "", "  shown  ", "fa:P", false}},
        {"no title and no display text", R"({"title":"  ","displayText":""})", "",
         PreviewLine{"—", "", "", std::string(kDefaultStepIcon), false}},
        {"summary equal to the title gives no detail", R"({"title":"Run","summary":" Run "})", "",
         PreviewLine{"Run", "", "", std::string(kDefaultStepIcon), false}},
        {"summary suffix wins", R"({"title":"A","summary":"B","summarySuffix":" ×3 "})", "",
         PreviewLine{"A", "×3", "", std::string(kDefaultStepIcon), false}},
        {"summary compared with the title, not the label", R"({"displayText":"D","summary":"D"})",
         "", PreviewLine{"D", ": D", "D", std::string(kDefaultStepIcon), false}},
        {"empty icon takes the primary icon", R"({"title":"A","icon":""})", "fa:P",
         PreviewLine{"A", "", "", "fa:P", false}},
        {"keys of other types count as absent",
         R"({"title":5,"displayText":["x"],"summary":{},"icon":7,"disabled":"true"})", "fa:P",
         PreviewLine{"—", "", "", "fa:P", false}},
        {"disabled only when JSON true", R"({"title":"A","disabled":1})", "",
         PreviewLine{"A", "", "", std::string(kDefaultStepIcon), false}},
        {"a number reads as an empty object", "42", "",
         PreviewLine{"—", "", "", std::string(kDefaultStepIcon), false}},
        {"a string reads as an empty object", R"("title")", "fa:P",
         PreviewLine{"—", "", "", "fa:P", false}},
        {"byte-order mark is not white space", "{\"title\":\"\xEF\xBB\xBF\"}", "",
         PreviewLine{"\xEF\xBB\xBF", "", "", std::string(kDefaultStepIcon), false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_preview_line(Json::parse(c.row), c.primary_icon), c.expected) << c.name;
    }
}

TEST(ReadStepPresentation, ReadsLinesAndTexts) {
    // The number 7 stands among the lines on purpose: a row that is not an object must still take
    // its place, or the rows after it would move up.
    const auto presentation = read_step_presentation(Json::parse(R"({
        "primaryIcon": "fa:Light_Bolt",
        "statsLabel": "  3 steps ",
        "previewText": "  as stored ",
        "previewLines": [{"title": "One"}, {"title": "Two", "icon": "fa:Own"}, 7]
    })"));
    ASSERT_TRUE(presentation);
    // The two texts are treated differently: the stats label is trimmed, and the preview text
    // keeps its white space.
    EXPECT_EQ(presentation->stats_label, "3 steps");
    EXPECT_EQ(presentation->preview_text, "  as stored ");
    ASSERT_EQ(presentation->preview_lines.size(), 3u);
    // The primary icon is not kept apart but filled into each row that has none of its own,
    // including the unreadable last one, so "Two" alone differs.
    EXPECT_EQ(presentation->preview_lines[0].icon, "fa:Light_Bolt");
    EXPECT_EQ(presentation->preview_lines[1].icon, "fa:Own");
    EXPECT_EQ(presentation->preview_lines[2].title, "—");
    EXPECT_EQ(presentation->preview_lines[2].icon, "fa:Light_Bolt");
}

TEST(ReadStepPresentation, MalformedPresentations) {
    struct Case {
        std::string_view json;
        bool yields;
    };
    // A presentation exists if it has at least one line, a preview text that is not blank or a
    // stats label that is not blank. A primary icon alone is not enough, and a value of the wrong
    // type counts as missing. A null row still makes a line, so "[null]" is enough where "[]" is
    // not.
    const Case cases[] = {
        {"null", false},
        {"[1, 2]", false},
        {R"("text")", false},
        {"{}", false},
        {R"({"previewLines": [], "previewText": " \n ", "statsLabel": "\t"})", false},
        {R"({"previewLines": "not an array", "primaryIcon": "fa:X"})", false},
        {R"({"previewText": 5, "statsLabel": true})", false},
        {R"({"previewText": " x "})", true},
        {R"({"statsLabel": "2"})", true},
        {R"({"previewLines": [null]})", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_step_presentation(Json::parse(c.json)).has_value(), c.yields) << c.json;
    }
    // An empty row and no primary icon leave nothing to choose from, which brings in the last
    // fallback, kDefaultStepIcon.
    const auto no_primary = read_step_presentation(Json::parse(R"({"previewLines": [{}]})"));
    ASSERT_TRUE(no_primary);
    EXPECT_EQ(no_primary->preview_lines.at(0).icon, kDefaultStepIcon);
}

// ---- file entries ------------------------------------------------------------------------

TEST(BuildFileEntries, SkipsEmptyPathsKeepsPositionsAndCountsBeyondEight) {
    // The blank strings at positions 0 and 2 are there to pull entry numbers and source positions
    // apart. The last one holds nothing but a byte-order mark, which counts as blank for a path.
    std::vector<std::string> paths = {"", "  C:\\a\\one.png  ", "\xEF\xBB\xBF"};
    for (int i = 2; i <= 10; ++i) {
        paths.push_back("C:\\files\\f" + std::to_string(i) + ".txt");
    }
    // 11 non-empty paths at positions 1 and 3..11.
    const FileListModel model = build_file_entries(paths, 1, "body", {});
    // The total counts every path that is not blank, shown or not: one.png and the nine files f2
    // to f10. The entries themselves stop at kMaxFileEntries.
    EXPECT_EQ(model.total, 10u);
    ASSERT_EQ(model.entries.size(), kMaxFileEntries);
    // The stored path is trimmed, and source_index still points into the list that was passed in,
    // blanks included. The last field is true for the image and false for the text file.
    EXPECT_EQ(model.entries[0], (FileEntry{"C:\\a\\one.png", "one.png", 1, true}));
    EXPECT_EQ(model.entries[1], (FileEntry{"C:\\files\\f2.txt", "f2.txt", 3, false}));
    // From the second entry on, the position is the entry number plus 2, because two blank strings
    // were skipped: entry 7 is f8 at position 9.
    EXPECT_EQ(model.entries[7].source_index, 9u);
    EXPECT_TRUE(model.caption_layout());
    EXPECT_EQ(model.text.text, "body");
}

TEST(BuildFileEntries, Names) {
    struct Case {
        std::string_view path;
        std::string_view stored;
        std::string_view name;
    };
    // The name comes from the first line only, from what follows its last separator of either
    // kind, trimmed. The line has to be cut first: the last separator of the whole two-line path
    // would give "second" instead of "first line". If nothing follows the separator, the whole
    // path is the name. The stored path keeps all its lines.
    const Case cases[] = {
        {"C:\\Users\\me\\", "C:\\Users\\me\\", "C:\\Users\\me\\"},
        {"C:\\dir\\first line\n  C:\\other\\second", "C:\\dir\\first line\n  C:\\other\\second",
         "first line"},
        {"C:\\dir\\name \n/x", "C:\\dir\\name \n/x", "name"},
        {"/home/me/notes.md", "/home/me/notes.md", "notes.md"},
        {"bare", "bare", "bare"},
        {"mixed/seps\\last", "mixed/seps\\last", "last"},
    };
    for (const Case& c : cases) {
        const std::string path(c.path);
        // The span looks at the local string and owns nothing, so the string has to live until the
        // entries are built.
        const FileListModel model = build_file_entries(std::span(&path, 1), 0, "", {});
        ASSERT_EQ(model.entries.size(), 1u) << c.path;
        EXPECT_EQ(model.entries[0].path, c.stored) << c.path;
        EXPECT_EQ(model.entries[0].name, c.name) << c.path;
    }
}

TEST(BuildFileEntries, NoNonEmptyPathKeepsTheText) {
    // None of these survives trimming, so the list is empty, and the text with its highlight is
    // all that the body can show.
    const std::vector<std::string> paths = {"", "  ", "\t\n"};
    const Highlights hits = {{0, 4}};
    const FileListModel model = build_file_entries(paths, 0, "text body", hits);
    EXPECT_TRUE(model.entries.empty());
    EXPECT_EQ(model.total, 0u);
    EXPECT_EQ(model.text.text, "text body");
    EXPECT_EQ(model.text.highlights, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}}));
    // Without entries there is nothing to load, even though the model is still a file list.
    EXPECT_FALSE(content_has_resources(model));
}

// ---- format_byte_size --------------------------------------------------------------------

TEST(FormatByteSize, DimensionsAndSizes) {
    using U32 = std::optional<std::uint32_t>;
    using U64 = std::optional<std::uint64_t>;
    constexpr std::uint64_t kKiB = 1024;
    struct Case {
        U32 width;
        U32 height;
        U64 size;
        std::optional<std::string> expected;
    };
    // Sizes divide by 1024, keep at most two decimals and drop trailing zeros. The unit is chosen
    // before rounding: 1'048'575 is below 1 MB, stays in KB at 1023.999 and prints as "1024KB". TB
    // is the largest unit, so the biggest 64-bit value prints as 16777216TB. Dimensions appear
    // only when both are given, zeros included, and with neither dimensions nor size there is no
    // text.
    const Case cases[] = {
        {{}, {}, 0, "0B"},
        {{}, {}, 512, "512B"},
        {{}, {}, 1023, "1023B"},
        {{}, {}, 1024, "1KB"},
        {{}, {}, 1536, "1.5KB"},
        {{}, {}, 1034, "1.01KB"},          // 1.00977 rounds up
        {{}, {}, 1029, "1KB"},             // 1.00488 rounds down
        {{}, {}, 1044, "1.02KB"},          // 1.01953 rounds up
        {{}, {}, 1029 * 8 + 1, "8.04KB"},  // 8.03809
        {{}, {}, 1'048'575, "1024KB"},
        {{}, {}, 1'048'576, "1MB"},
        {{}, {}, 12'949'914, "12.35MB"},  // 12.349999
        {{}, {}, 12'950'000, "12.35MB"},
        {{}, {}, 5 * kKiB * kKiB * kKiB, "5GB"},
        {{}, {}, kKiB * kKiB * kKiB * kKiB, "1TB"},
        {{}, {}, kKiB * kKiB * kKiB * kKiB * kKiB, "1024TB"},
        {{}, {}, 0xFFFF'FFFF'FFFF'FFFFull, "16777216TB"},
        {1920, 1080, {}, "1920×1080"},
        {1920, 1080, 2'621'440, "1920×1080 · 2.5MB"},
        {1920, {}, 2048, "2KB"},
        {{}, 1080, {}, std::nullopt},
        {0, 0, {}, "0×0"},
        {{}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_byte_size(c.width, c.height, c.size), c.expected)
            << (c.size ? std::to_string(*c.size) : "no size");
    }
    // Halves go away from zero: 1.125 KB is exactly representable and becomes 1.13KB.
    EXPECT_EQ(format_byte_size({}, {}, 1152), "1.13KB");
    // 2053 / 1024 rounds to 2.00, and the zeros go together with the decimal point.
    EXPECT_EQ(format_byte_size({}, {}, 1029 + 1024), "2KB");  // 2.00488
}

// ---- linked text -------------------------------------------------------------------------

TEST(BuildLinkedText, LinksAndHighlightsAsByteRanges) {
    // "日本 " is 7 bytes and 3 UTF-16 units; the surrogate pair of U+1F600 is 4 bytes, 2 units.
    const std::string text = "日本 www.example.com \xF0\x9F\x98\x80 C:\\dir\\file.txt";
    // Highlights arrive in UTF-16 units, unsorted. Unit 3 is the first "w" at byte 7, so {3, 6}
    // becomes {7, 10}. Units 19 and 20 are the emoji at bytes 23..27, and {20, 21} takes only its
    // second half. {-5, 0} is cut to an empty range.
    const Highlights hits = {{3, 6}, {20, 21}, {0, 1}, {-5, 0}};
    const LinkedText linked = build_linked_text(text, hits);
    EXPECT_EQ(linked.text, text);
    ASSERT_EQ(linked.links.size(), 2u);
    EXPECT_EQ(linked.links[0].kind, ContentLinkKind::Web);
    EXPECT_EQ(text.substr(linked.links[0].start, linked.links[0].end - linked.links[0].start),
              "www.example.com");
    EXPECT_EQ(linked.links[1].kind, ContentLinkKind::Path);
    // Sorted; half a surrogate pair covers the whole character; an empty range is dropped.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 3}, {7, 10}, {23, 27}};
    EXPECT_EQ(linked.highlights, expected);
}

// ---- the model of each kind --------------------------------------------------------------

TEST(BuildItemContentModel, EveryKind) {
    const Highlights hits = {{0, 2}};
    {
        ClipboardItemDto item = item_of("FileClipItem", "C:\\a.png");
        // The empty second path shows that the positions survive the builder too: D:\b.txt is the
        // second entry but keeps source index 2.
        item.file_paths = {"C:\\a.png", "", "D:\\b.txt"};
        const auto model = build_item_content_model(item, 1, "a.png b.txt", hits);
        const auto* files = std::get_if<FileListModel>(&model);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->entries.size(), 2u);
        EXPECT_EQ(files->entries[1].source_index, 2u);
        EXPECT_EQ(files->total, 2u);
        EXPECT_EQ(files->layout_flag, 1);
        EXPECT_EQ(files->text.text, "a.png b.txt");
        EXPECT_TRUE(content_has_resources(model));
        // Called directly for the same item, with layout 0 and no text, select_content_body yields
        // no body; the file list above is the builder's result.
        EXPECT_TRUE(std::holds_alternative<EmptyContent>(select_content_body(item, 0, "", {})));
    }
    {
        const ClipboardItemDto item = item_of("TextClipItem", "hello https://example.com");
        const auto model = build_item_content_model(item, 0, "hello https://example.com", hits);
        const auto* linked = std::get_if<LinkedText>(&model);
        ASSERT_TRUE(linked);
        EXPECT_EQ(linked->links.size(), 1u);
        EXPECT_EQ(linked->highlights.size(), 1u);
        // A web link needs nothing loaded, so text with links alone has no resources.
        EXPECT_FALSE(content_has_resources(model));
    }
    {
        const ClipboardItemDto item = item_of("TextClipItem", "C:\\shots\\screen.PNG\nnotes");
        const auto model = build_item_content_model(item, 0, "C:\\shots\\screen.PNG\nnotes", hits);
        const auto* single = std::get_if<SinglePathModel>(&model);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->path, "C:\\shots\\screen.PNG");
        EXPECT_TRUE(single->is_image);
        // Only the first line became the path, but the body still shows the whole text, notes
        // included.
        EXPECT_EQ(single->text.text, "C:\\shots\\screen.PNG\nnotes");
        EXPECT_EQ(single->text.highlights.size(), 1u);
        EXPECT_TRUE(content_has_resources(model));
    }
    {
        // The same kind of path inside a sentence gives ordinary linked text, because the path has
        // to start the text.
        const ClipboardItemDto item = item_of("TextClipItem", "open C:\\shots\\screen.png");
        EXPECT_TRUE(std::holds_alternative<LinkedText>(
            build_item_content_model(item, 0, "open C:\\shots\\screen.png", {})));
    }
    {
        // An image item is empty even when its text looks like a path.
        const ClipboardItemDto item = item_of("ImageClipItem", "C:\\a.png");
        const auto model = build_item_content_model(item, 0, "C:\\a.png", {});
        EXPECT_TRUE(std::holds_alternative<EmptyContent>(model));
        EXPECT_FALSE(content_has_resources(model));
    }
    {
        ClipboardItemDto item = item_of("StepClipItem", "two steps");
        item.step_presentation = Json::parse(
            R"({"primaryIcon":"fa:A","previewLines":[{"title":"1"},{"title":"2","icon":"fa:B"},{"title":"3"}]})");
        const auto model = build_item_content_model(item, 0, "two steps", {});
        const auto* steps = std::get_if<StepPresentation>(&model);
        ASSERT_TRUE(steps);
        EXPECT_EQ(steps->preview_lines.size(), 3u);
        // Rows 1 and 3 both inherit "fa:A", and row 2 brings "fa:B". The icons are collected from
        // the finished rows, each once and in the order first met.
        EXPECT_EQ(collect_step_icons(model), (std::vector<std::string>{"fa:A", "fa:B"}));
        EXPECT_TRUE(content_has_resources(model));
        EXPECT_TRUE(collect_rich_image_paths(model).empty());
    }
}

TEST(BuildItemContentModel, StepItemsWithoutAPresentationShowTheirText) {
    // Four ways to have no usable presentation: absent, an array, only blank texts, and a JSON
    // string. The string looks like a path itself, yet the expected body comes from the item's
    // text.
    for (const std::optional<std::string_view> presentation :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{"[1]"},
          std::optional<std::string_view>{R"({"previewText":"  ","statsLabel":""})"},
          std::optional<std::string_view>{"\"C:\\\\x\""}}) {
        ClipboardItemDto item = item_of("StepClipItem", "C:\\steps\\run.cmd");
        if (presentation) {
            item.step_presentation = Json::parse(*presentation);
        }
        // The fallback text body still goes through the single-path test.
        const auto model = build_item_content_model(item, 0, "C:\\steps\\run.cmd", {});
        EXPECT_TRUE(std::holds_alternative<SinglePathModel>(model))
            << presentation.value_or("absent");
        // The single-path test reads the item's display text, so that field has to change along
        // with the text argument.
        item.display_text = "plain";
        EXPECT_TRUE(
            std::holds_alternative<LinkedText>(build_item_content_model(item, 0, "plain", {})));
    }
    // A presentation on another kind is not read.
    ClipboardItemDto action = item_of("ActionClipItem", "act");
    // A stats label alone is enough for a step item, so only the kind keeps this presentation from
    // being used.
    action.step_presentation = Json::parse(R"({"statsLabel":"1"})");
    EXPECT_TRUE(std::holds_alternative<LinkedText>(build_item_content_model(action, 0, "act", {})));
}

TEST(BuildItemContentModel, MessengerRichText) {
    ClipboardItemDto item = item_of("QQRichTextItem", "hi [image]");
    // a.png appears twice with b.png between, so the collected list has to drop the repeat and
    // still keep the order of first appearance.
    item.im_rich_segments = {
        Json::parse(R"({"kind":"text","text":"hi"})"),
        Json::parse(R"({"kind":"image","path":"C:\\pics\\a.png"})"),
        Json::parse(R"({"kind":"image","path":"C:\\pics\\b.png"})"),
        Json::parse(R"({"kind":"image","path":"C:\\pics\\a.png"})"),
    };
    const auto model = build_item_content_model(item, 0, "hi [image]", {});
    const auto* rich = std::get_if<RichSegmentsModel>(&model);
    ASSERT_TRUE(rich);
    // The segments are compared with what the parser returns for the same input, so this test
    // stays independent of the parser's own rules.
    EXPECT_EQ(rich->segments, parse_im_rich_segments(item.im_rich_segments));
    EXPECT_EQ(collect_rich_image_paths(model),
              (std::vector<std::string>{"C:\\pics\\a.png", "C:\\pics\\b.png"}));
    EXPECT_TRUE(content_has_resources(model));
    EXPECT_TRUE(collect_step_icons(model).empty());

    // The caption layout, or no segments, shows the text.
    EXPECT_TRUE(
        std::holds_alternative<LinkedText>(build_item_content_model(item, 1, "hi [image]", {})));
    // Back to layout 0, so that now only the missing segments lead to the text body.
    item.im_rich_segments.clear();
    EXPECT_TRUE(
        std::holds_alternative<LinkedText>(build_item_content_model(item, 0, "hi [image]", {})));
    // Segments that all read as nothing would show an empty body: the text is shown instead.
    item.im_rich_segments = {Json::parse(R"({"kind":"text","text":"   "})")};
    EXPECT_TRUE(
        std::holds_alternative<LinkedText>(build_item_content_model(item, 0, "hi [image]", {})));

    // A rich item with only texts needs no resources.
    item.im_rich_segments = {Json::parse(R"({"kind":"text","text":"only text"})")};
    const auto text_only = build_item_content_model(item, 0, "only text", {});
    ASSERT_TRUE(std::holds_alternative<RichSegmentsModel>(text_only));
    // The resources of a rich body are its images; being a rich body is not enough to have any.
    EXPECT_FALSE(content_has_resources(text_only));
}

// ---- hostile texts -----------------------------------------------------------------------

TEST(BuildItemContentModel, ThirtyMebibytesOfText) {
    // The first line is a web link, so the text as a whole is not a path even though it ends with
    // one. The filler lines contain no links, which leaves exactly two, one at each end.
    std::string text = "https://first.example.com/start\n";
    const std::string line = "lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789\n";
    while (text.size() < (std::size_t{30} << 20)) {
        text += line;
    }
    text += "C:\\at\\the\\end.txt";
    // The whole text as display text too: the single-path test reads only its first line.
    const ClipboardItemDto item = item_of("TextClipItem", text);
    // The narrowing is harmless here: a little over 30 MiB is about 31 million, far below the
    // 32-bit limit.
    const auto units = static_cast<std::int32_t>(text.size());  // ASCII: bytes are units
    // Out of order on purpose. The last range starts where the text ends, so clamping leaves it
    // empty and it is dropped; the other two come back sorted.
    const Highlights hits = {{units - 3, units}, {0, 5}, {units, units + 100}};
    const auto model = build_item_content_model(item, 0, text, hits);
    const auto* linked = std::get_if<LinkedText>(&model);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->text.size(), text.size());
    ASSERT_EQ(linked->links.size(), 2u);
    EXPECT_EQ(linked->links.front().start, 0u);
    EXPECT_EQ(linked->links.back().kind, ContentLinkKind::Path);
    // The path link reaches the very last byte, which shows that the search does not stop early in
    // a long text.
    EXPECT_EQ(linked->links.back().end, text.size());
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {0, 5}, {text.size() - 3, text.size()}};
    EXPECT_EQ(linked->highlights, expected);
}

TEST(BuildItemContentModel, OneHundredThousandLinks) {
    std::string text;
    for (int i = 0; i < 100'000; ++i) {
        // Every tenth link ends its line and the others are followed by a space, so both
        // separators have to end a URL.
        text += "https://example.com/page/" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    }
    const auto model = build_item_content_model(item_of("TextClipItem", text), 0, text, {});
    const auto* linked = std::get_if<LinkedText>(&model);
    ASSERT_TRUE(linked);
    ASSERT_EQ(linked->links.size(), 100'000u);
    EXPECT_EQ(linked->links[12'345].target, "https://example.com/page/12345");
    for (std::size_t i = 1; i < linked->links.size(); ++i) {
        // Links have to be sorted and must not overlap. ASSERT stops at the first bad pair instead
        // of reporting up to a hundred thousand.
        ASSERT_LE(linked->links[i - 1].end, linked->links[i].start);
    }
    // The last number, 99999, ends in 9, so one newline follows the last link and is not part of
    // it.
    EXPECT_EQ(linked->links.back().end, text.size() - 1);
}

TEST(BuildItemContentModel, HugeStepPresentationKeepsDistinctIconsOnce) {
    Json lines = Json::array();
    for (int i = 0; i < 50'000; ++i) {
        // i % 7 gives only the icons fa:I0 to fa:I6 over 50,000 rows, while the titles are all
        // different.
        lines.push_back({{"title", std::to_string(i)}, {"icon", "fa:I" + std::to_string(i % 7)}});
    }
    ClipboardItemDto item = item_of("StepClipItem", "many");
    item.step_presentation = Json{{"previewLines", std::move(lines)}};
    const auto model = build_item_content_model(item, 0, "many", {});
    ASSERT_TRUE(std::holds_alternative<StepPresentation>(model));
    // Step rows are not cut off at a limit as file entries are; only the icon list shrinks, to the
    // seven distinct names.
    EXPECT_EQ(std::get<StepPresentation>(model).preview_lines.size(), 50'000u);
    EXPECT_EQ(collect_step_icons(model).size(), 7u);
}

}  // namespace
}  // namespace qm
