// The pure rules over the overlay's rows: the one-line text, the colour test, the resource
// signature, which image or file icon a row shows, the preview text and the list's height.
#include "ui/quick_paste/overlay_rows.h"

#include <gtest/gtest.h>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_env.h"

#include <string>
#include <vector>

namespace qm {
namespace {

// Carries no id. The text cases expect a source or a colour out of the text itself, so an id would
// add nothing to them.
Json plain_text_row(std::string text) {
    return Json{{"kind", "TextClipItem"}, {"displayText", std::move(text)}};
}

// Both members are taken as raw Json so that a case can pass malformed values: a path that is the
// number 3, or a count of 1.0, -1 or the string "3".
Json file_list_row(Json paths, Json count) {
    return Json{{"id", "f"},
                {"kind", "FileClipItem"},
                {"filePaths", std::move(paths)},
                {"fileCount", std::move(count)}};
}

// The id may be empty and the paths may be an empty array. With both empty the row has nothing to
// name its image by and resolves to no source.
Json image_row(std::string id, Json paths) {
    return Json{{"id", std::move(id)}, {"kind", "ImageClipItem"}, {"filePaths", std::move(paths)}};
}

// Turns the source variant into one tagged string, so that a table can hold its expectation as
// text. The tag keeps the two alternatives apart: an image row "abc" without paths gives
// "clip:abc", while a path gives "file:" and that path. Whatever holds neither alternative reads
// "none".
std::string describe_source(const RowImageSource& source) {
    if (const auto* clip = std::get_if<ClipImageSource>(&source)) {
        return "clip:" + clip->item_id;
    }
    if (const auto* file = std::get_if<LocalFileSource>(&source)) {
        return "file:" + file->path;
    }
    return "none";
}

// The members are tried in the order displayText, summary, title, and one that is empty or not a
// string (the 5 below) is passed over. In the text that is found, each run of white space becomes
// one space and the ends are trimmed, so "  one \n\n two\t three  \r\n" gives "one two three". The
// ideographic space U+3000, the line separator U+2028 and the no-break space U+00A0 count as white
// space too.
TEST(QuickPasteRowText, FirstNonEmptyMemberWithItsWhiteSpaceCollapsed) {
    const struct {
        const char* name;
        Json row;
        std::string text;
    } cases[] = {
        {"summary after an empty display text",
         Json{{"displayText", ""}, {"summary", "  one \n\n two\t three  \r\n"}, {"title", "t"}},
         "one two three"},
        {"display text first", Json{{"displayText", "a"}, {"summary", "b"}, {"title", "c"}}, "a"},
        {"title last", Json{{"displayText", 5}, {"title", "c\u3000d"}}, "c d"},
        {"only an empty title", Json{{"title", ""}}, ""},
        {"only white space", Json{{"displayText", " \n "}}, ""},
        {"not an object", Json("hello"), ""},
        {"line separators and no-break spaces", Json{{"displayText", "x\u2028y\u00a0z"}}, "x y z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quick_paste_row_text(c.row), c.text) << c.name;
    }
}

// A messenger row's text holds the messenger's words for a picture and a file: drawn in the UI
// language; another row's text is drawn as it is.
TEST(QuickPasteRowText, AMessengersWordsInTheUiLanguage) {
    const Json messenger{{"kind", "QQRichTextItem"}, {"displayText", "hi[图片][文件]"}};
    const Json text{{"kind", "TextClipItem"}, {"displayText", "hi[图片]"}};
    // The resolved language belongs to the whole process, so it is saved here and put back on the
    // last line for the tests that run afterwards. The checks in between are EXPECTs on purpose of
    // that order: a failed EXPECT goes on to the restore, whereas a failed ASSERT would return
    // before it.
    const UiLanguageCode before = process_resolved_ui_language();
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(quick_paste_row_text(messenger), "hi[Image][File]");
    EXPECT_EQ(quick_paste_row_text(text), "hi[图片]");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(quick_paste_row_text(messenger), "hi[图片][文件]");
    set_process_resolved_ui_language(before);
}

// The whole collapsed text has to be one colour token. Two tokens give no colour, and neither does
// "rgb(1, 2, 3)", because collapsing keeps the single spaces inside it. A byte order mark at
// either end is not stripped as white space, so it also spoils the match. The accepted forms have
// no alpha part and come out with alpha 255; hsl(0,100%,50%) is pure red, hence 255, 0, 0.
TEST(QuickPasteRowColor, OneColourTokenOnly) {
    const struct {
        const char* text;
        std::optional<QuickPasteRowColor> color;
    } cases[] = {
        {"#3e7cf0", QuickPasteRowColor{0x3e, 0x7c, 0xf0, 255}},
        // Collapsing removes the trailing break before the test.
        {"#3e7cf0\n", QuickPasteRowColor{0x3e, 0x7c, 0xf0, 255}},
        {"rgb(1,2,3)", QuickPasteRowColor{1, 2, 3, 255}},
        {"hsl(0,100%,50%)", QuickPasteRowColor{255, 0, 0, 255}},
        {"#fff #000", std::nullopt},
        {"rgb(1, 2, 3)", std::nullopt},
        {"\xEF\xBB\xBF#3e7cf0", std::nullopt},
        {"#3e7cf0\xEF\xBB\xBF", std::nullopt},
        {"", std::nullopt},
        {"hello", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quick_paste_row_color(plain_text_row(c.text)), c.color) << c.text;
    }
}

// Rows without a string id, and entries that are not objects, are left out. Id "a" occurs twice
// and the later row wins, so its array revision is replaced by null. That null also shows that a
// contentRevision which is present counts even when null, while row "b", which has none, stands in
// the signature with its entire content, so that an edit to it still changes the signature.
TEST(QuickPasteResourceSignature, NamesEachRowByIdWithItsRevision) {
    const Json state{
        {"items", Json::array({
                      Json{{"id", "a"}, {"contentRevision", Json::array({1, "t", "h"})}},
                      Json{{"id", "b"}, {"title", "no revision"}},
                      Json{{"contentRevision", 3}},
                      Json{{"id", 7}, {"contentRevision", 3}},
                      Json("row"),
                      Json{{"id", "a"}, {"contentRevision", nullptr}},
                  })}};
    const Json signature = quick_paste_resource_signature(state, "#222222");
    EXPECT_EQ(
        signature.dump(),
        R"({"foreground":"#222222","items":{"a":null,"b":{"id":"b","title":"no revision"}}})");

    // A state that is no object, or whose items are missing, not an array or empty, still yields a
    // full signature with an empty items object. The foreground stays in it, so a change of text
    // colour is noticed even without rows.
    for (const Json& without :
         {Json::object(), Json{{"items", "x"}}, Json::array(), Json{{"items", Json::array()}}}) {
        EXPECT_EQ(quick_paste_resource_signature(without, "f").dump(),
                  R"({"foreground":"f","items":{}})")
            << without;
    }
}

TEST(QuickPasteRowImage, LocalImageText) {
    const struct {
        const char* text;
        bool image;
    } cases[] = {
        {"C:\\Pictures\\cat.PNG", true},
        {"  /home/u/a.webp  ", true},
        {"cat.jpeg", true},
        {"a.gif.txt", false},
        {"C:\\dir.png\\file", false},
        {"photo", false},
        {"", false},
        {"   ", false},
        {"DATA:image/png;base64,xx.png", false},
        {"blob:cat.png", false},
        {"https://x.test/cat.png", false},
        {"file://C:/cat.png", false},
        {"svn+ssh://host/cat.png", false},
        // No scheme before "://": still a path.
        {"C:\\odd://cat.png", true},
        {"1abc://cat.png", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_local_image_text(c.text), c.image) << c.text;
    }
}

TEST(QuickPasteRowImage, SourceByKind) {
    // The "~/" case is expanded through HOME. Fixing it here makes the expected
    // "/home/u/Pictures/cat.JPG" the same on every machine.
    const test::ScopedEnv home("HOME", "/home/u");
    // The tail is 513 units, since 3 + 513 + 4 = 520. That is the longest path accepted; the 521
    // case adds one more "a" and resolves to no source.
    const std::string long_tail(520 - 7, 'a');  // "C:\" + tail + ".png" = 520 units
    // A text row needs an absolute path with an image extension. A drive path may be followed by
    // more lines, of which the first is used, but a Linux path has to be the entire text. An image
    // row takes its first path whatever the extension, and falls back to its id when that path is
    // blank or missing. A file row gives a source just for a single image file. The file itself
    // need not exist: the "gone file" row still resolves to its path.
    const struct {
        const char* name;
        Json row;
        std::string source;
    } cases[] = {
        {"drive path", plain_text_row("C:\\Pictures\\cat.PNG"), "file:C:\\Pictures\\cat.PNG"},
        {"forward slashes", plain_text_row("C:/Pictures/cat.png"), "file:C:/Pictures/cat.png"},
        {"network path", plain_text_row("\\\\nas\\share\\cat.jpeg"),
         "file:\\\\nas\\share\\cat.jpeg"},
        {"empty server", plain_text_row("\\\\\\share\\cat.jpeg"), "none"},
        {"server with a blank", plain_text_row("\\\\n as\\share\\cat.jpeg"), "none"},
        {"server with a no-break space", plain_text_row("\\\\n\u00a0s\\share\\cat.jpeg"), "none"},
        {"server without a separator", plain_text_row("\\\\nas"), "none"},
        {"http link", plain_text_row("http://x.test/cat.png"), "none"},
        {"https link", plain_text_row("https://x.test/cat.png"), "none"},
        {"file link", plain_text_row("file://C:/cat.png"), "none"},
        // A text that is one Linux path names its picture as a drive path does.
        {"linux path", plain_text_row("/home/u/Pictures/cat.png"), "file:/home/u/Pictures/cat.png"},
        {"linux path of a gone file", plain_text_row(" /home/u/gone.png "),
         "file:/home/u/gone.png"},
        {"home path", plain_text_row("~/Pictures/cat.JPG"), "file:/home/u/Pictures/cat.JPG"},
        {"local file url", plain_text_row("file:///home/u/My%20Pictures/cat.png"),
         "file:/home/u/My Pictures/cat.png"},
        {"file url of another machine", plain_text_row("file://nas/cat.png"), "none"},
        {"linux path of another type", plain_text_row("/home/u/notes.txt"), "none"},
        {"sentence that starts with a path", plain_text_row("/home/u/cat.png is the one"), "none"},
        {"linux path and more lines", plain_text_row("/home/u/cat.png\n/home/u/dog.png"), "none"},
        {"first line of many", plain_text_row("  C:\\a\\cat.png  \nmore\nlines"),
         "file:C:\\a\\cat.png"},
        {"bare file name", plain_text_row("cat.png"), "none"},
        {"drive path of another type", plain_text_row("C:\\a\\notes.txt"), "none"},
        {"too short", plain_text_row("C:"), "none"},
        {"520 units", plain_text_row("C:\\" + long_tail + ".png"),
         "file:C:\\" + long_tail + ".png"},
        {"521 units", plain_text_row("C:\\" + long_tail + "a.png"), "none"},
        {"drive path with a carriage return", plain_text_row("C:\\a\rb.png"), "none"},
        {"title when the display text is empty",
         Json{{"kind", "TextClipItem"}, {"displayText", ""}, {"title", "D:\\x.bmp"}},
         "file:D:\\x.bmp"},
        {"image without paths", image_row("abc", Json::array()), "clip:abc"},
        {"image with a path of any type", image_row("abc", Json::array({" D:\\blob.dat "})),
         "file:D:\\blob.dat"},
        {"image with a blank path", image_row("abc", Json::array({"  "})), "clip:abc"},
        {"image without id or path", image_row("", Json::array()), "none"},
        {"single image file", file_list_row(Json::array({"/p/cat.png"}), 1), "file:/p/cat.png"},
        {"single image file counted as 1.0", file_list_row(Json::array({"/p/cat.png"}), 1.0),
         "file:/p/cat.png"},
        {"two files", file_list_row(Json::array({"/p/cat.png", "/p/dog.png"}), 2), "none"},
        {"single text file", file_list_row(Json::array({"/p/a.txt"}), 1), "none"},
        {"first path not a string", file_list_row(Json::array({3}), 1), "none"},
        {"not an object", Json::array(), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_source(resolve_row_image_source(c.row)), c.source) << c.name;
    }
}

TEST(QuickPasteRowImage, FileIconAndVisualRequest) {
    using Kind = RowVisualRequest::Kind;
    // Two files rule out the single-image case although both are pictures, so the row falls to a
    // file icon. The icon is keyed by the first path, trimmed, and carries the count of 2.
    const Json two_images = file_list_row(Json::array({" C:\\p\\cat.png ", "C:\\p\\dog.png"}), 2);
    EXPECT_EQ(resolve_row_file_icon(two_images), (RowFileIcon{"C:\\p\\cat.png", 2}));
    EXPECT_EQ(resolve_row_visual(two_images), (RowVisualRequest{Kind::FileIcon, "C:\\p\\cat.png"}));

    const Json text_file = file_list_row(Json::array({"/p/a.txt"}), 1);
    EXPECT_EQ(resolve_row_file_icon(text_file), (RowFileIcon{"/p/a.txt", 1}));

    // A count that is not a non-negative integer counts 0.
    EXPECT_EQ(resolve_row_file_icon(file_list_row(Json::array({"/p/a.txt"}), -1)),
              (RowFileIcon{"/p/a.txt", 0}));
    // A numeric string is not parsed: "3" counts as 0, just as -1 does, and the path is kept in
    // both cases.
    EXPECT_EQ(resolve_row_file_icon(file_list_row(Json::array({"/p/a.txt"}), "3")),
              (RowFileIcon{"/p/a.txt", 0}));

    // Picture and file icon exclude each other. One image file shows itself, so the icon lookup
    // has to come back empty for the visual request to be of kind Image.
    const Json single_image = file_list_row(Json::array({"/p/cat.png"}), 1);
    EXPECT_EQ(resolve_row_file_icon(single_image), std::nullopt);
    EXPECT_EQ(resolve_row_visual(single_image), (RowVisualRequest{Kind::Image, "/p/cat.png"}));

    // Without a usable first path there is nothing to look an icon up by, even when the count says
    // 1.
    EXPECT_EQ(resolve_row_file_icon(file_list_row(Json::array({"  "}), 1)), std::nullopt);
    EXPECT_EQ(resolve_row_file_icon(file_list_row(Json::array(), 0)), std::nullopt);
    EXPECT_EQ(resolve_row_file_icon(plain_text_row("/p/a.txt")), std::nullopt);

    // A stored image has no path, so its key is its id behind the "@clip-image:" prefix. The
    // prefix keeps such a key distinct from the plain file paths used as keys for the other
    // pictures.
    EXPECT_EQ(resolve_row_visual(image_row("abc", Json::array())),
              (RowVisualRequest{Kind::Image, "@clip-image:abc"}));
    EXPECT_EQ(resolve_row_visual(plain_text_row("C:\\a\\b.gif")),
              (RowVisualRequest{Kind::Image, "C:\\a\\b.gif"}));
    EXPECT_EQ(resolve_row_visual(plain_text_row("plain words")), std::nullopt);
}

// The name is what follows the last separator, and both the backslash and the forward slash count
// as one: "C:\docs\report.pdf" gives "report.pdf". A path without a separator is its own name. The
// count covers all files of the row, here 2. A single image file has no summary, in line with its
// having no file icon, and neither has a blank path or a row of another kind.
TEST(QuickPasteRowImage, FileSummaryNamesTheFirstFile) {
    EXPECT_EQ(summarize_file_row(file_list_row(Json::array({"C:\\docs\\report.pdf", "x"}), 2)),
              (FileRowSummary{"report.pdf", 2}));
    EXPECT_EQ(summarize_file_row(file_list_row(Json::array({"/home/u/notes.txt"}), 1)),
              (FileRowSummary{"notes.txt", 1}));
    EXPECT_EQ(summarize_file_row(file_list_row(Json::array({"plain"}), 1)),
              (FileRowSummary{"plain", 1}));
    EXPECT_EQ(summarize_file_row(file_list_row(Json::array({"/p/cat.png"}), 1)), std::nullopt);
    EXPECT_EQ(summarize_file_row(file_list_row(Json::array({" \t"}), 1)), std::nullopt);
    EXPECT_EQ(summarize_file_row(plain_text_row("C:\\docs\\report.pdf")), std::nullopt);
}

TEST(QuickPastePreviewText, StepTextThenDetailThenRow) {
    // The step text wins over the detail, but just for a row of kind StepClipItem and when it is
    // not empty.
    const Json step_row{{"kind", "StepClipItem"},
                        {"displayText", "row text"},
                        {"stepPresentation", Json{{"previewText", "step text"}}}};
    const Json empty_step_row{{"kind", "StepClipItem"},
                              {"displayText", "row text"},
                              {"stepPresentation", Json{{"previewText", ""}}}};
    // Carries step text under another kind, which must be ignored. Its summary also has outer
    // spaces that are expected back unchanged: the preview keeps the white space that the one-line
    // row text collapses.
    const Json plain_row{{"kind", "TextClipItem"},
                         {"displayText", ""},
                         {"summary", " row summary "},
                         {"title", "row title"},
                         {"stepPresentation", Json{{"previewText", "ignored"}}}};
    const Json body{{"bodyText", "body"}, {"summary", "detail summary"}};
    const Json summary_only{{"bodyText", ""}, {"summary", "detail summary"}};
    const struct {
        const char* name;
        Json detail;
        Json row;
        std::string text;
    } cases[] = {
        {"step preview text", body, step_row, "step text"},
        {"empty step preview text", body, empty_step_row, "body"},
        {"step presentation of another kind", Json::object(), plain_row, " row summary "},
        {"detail summary after an empty body", summary_only, plain_row, "detail summary"},
        {"row title last", Json::object(), Json{{"title", "row title"}}, "row title"},
        {"nothing", Json(nullptr), Json::array(), ""},
    };
    // The full order these cases walk through is step text, detail body, detail summary, then the
    // row's own displayText, summary and title. With a null detail and a row that is not an
    // object, the result is an empty text and not a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(build_preview_text(c.detail, c.row), c.text) << c.name;
    }
}

TEST(QuickPasteListHeight, EightRowsAroundTheActiveOne) {
    Json rows = Json::array();
    for (int i = 0; i < 20; ++i) {
        rows.push_back(plain_text_row("row " + std::to_string(i)));
    }
    // Twenty rows are capped at eight: 8 * 44 = 352. Having no rows, or a value that is not an
    // array, gives a height of 0.
    EXPECT_FLOAT_EQ(quick_paste_list_height(rows, 19), 8 * 44);
    EXPECT_FLOAT_EQ(quick_paste_list_height(Json::array(), 0), 0);
    EXPECT_FLOAT_EQ(quick_paste_list_height(Json::object(), 0), 0);

    // Row heights by kind: image 62, file 58, colour 52, text 44.
    const Json mixed =
        Json::array({image_row("a", Json::array()), file_list_row(Json::array({"/p/a.txt"}), 1),
                     plain_text_row("#fff"), plain_text_row("words")});
    EXPECT_FLOAT_EQ(quick_paste_list_height(mixed, 0), 62 + 58 + 52 + 44);
    // An active index beyond the end is tolerated. With fewer than eight rows all of them are in
    // view anyway, so the sum stays 216.
    EXPECT_FLOAT_EQ(quick_paste_list_height(mixed, 99), 62 + 58 + 52 + 44);

    // Which eight rows are in view: two of context above the active one, the end kept full.
    Json tall = Json::array();
    // The first and the last row are made taller than the rest, so that the sum reveals which rows
    // were counted.
    for (int i = 0; i < 12; ++i) {
        tall.push_back(i == 0 || i == 11 ? image_row("i", Json::array()) : plain_text_row("t"));
    }
    // The window starts two rows above the active one, held between 0 and 12 - 8 = 4. Active 2
    // starts at 0 and includes the tall row 0: 62 + 308 = 370. Active 3 starts at 1 and covers
    // rows 1 to 8, none of them tall: 352. Active 6 starts at 4 and reaches the tall row 11.
    // Active 11 would start at 9 but is held at 4, which gives 370 again.
    EXPECT_FLOAT_EQ(quick_paste_list_height(tall, 0), 62 + 7 * 44);  // rows 0..7
    EXPECT_FLOAT_EQ(quick_paste_list_height(tall, 2), 62 + 7 * 44);  // rows 0..7
    EXPECT_FLOAT_EQ(quick_paste_list_height(tall, 3), 8 * 44);       // rows 1..8
    EXPECT_FLOAT_EQ(quick_paste_list_height(tall, 6), 62 + 7 * 44);  // rows 4..11
    EXPECT_FLOAT_EQ(quick_paste_list_height(tall, 11), 62 + 7 * 44);
}

}  // namespace
}  // namespace qm
