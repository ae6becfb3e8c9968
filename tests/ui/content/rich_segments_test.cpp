/*
 * Checks how a messenger item's stored JSON segments become display segments, and how the
 * messenger's own words follow the UI language. Most inputs are JSON texts that elements() turns
 * into a vector for the parser, whose result is compared with segments built by the small makers
 * below; the stream operators make a failed comparison readable. The UI language is process-wide,
 * so tests whose expected words depend on it hold a UiLanguageScope around the call. The last
 * tests cover the limit on elements read and the rule for local picture paths.
 */
#include "ui/rich_segments/rich_segments.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json.h"

namespace qm {

// Stands in the segment's own namespace, outside the unnamed one, because GoogleTest finds a
// printer by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const ImRichDisplaySegment& segment) {
    // The kind's number is the index here, so the names must keep the order of ImRichDisplayKind,
    // and a new kind needs a name as well.
    constexpr const char* kKinds[] = {"Text", "Image", "File", "Placeholder"};
    out << kKinds[static_cast<int>(segment.kind)] << " `" << segment.text << "`";
    // Prints an empty path as two backticks and an absent one as nothing, so the two can be told
    // apart in a failure message.
    if (segment.path) {
        out << " path `" << *segment.path << "`";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const IndexedImRichSegment& item) {
    return out << item.index << ": " << item.segment;
}

namespace {

// The values are copied out of the parsed array, so they outlive it. Malformed JSON makes parse
// throw, which fails the test.
std::vector<Json> elements(std::string_view json) {
    const Json array = Json::parse(json);
    return {array.begin(), array.end()};
}

ImRichDisplaySegment text_segment(std::string value) {
    return {ImRichDisplayKind::Text, std::move(value), std::nullopt};
}
ImRichDisplaySegment image_segment(std::optional<std::string> path) {
    return {ImRichDisplayKind::Image, {}, std::move(path)};
}
ImRichDisplaySegment file(std::string name, std::string path) {
    return {ImRichDisplayKind::File, std::move(name), std::move(path)};
}
ImRichDisplaySegment placeholder(std::string value) {
    return {ImRichDisplayKind::Placeholder, std::move(value), std::nullopt};
}

// Sets the UI language for a test and puts back the one before.
class UiLanguageScope {
public:
    // The old language is read in the initialiser list, before the body replaces it; the other way
    // round the destructor would put back the new one.
    explicit UiLanguageScope(UiLanguageCode code) : before_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    // Runs on every way out of the scope, an early return from a failed assertion included, so one
    // test's language does not reach the next.
    ~UiLanguageScope() { set_process_resolved_ui_language(before_); }
    // A copy would restore the language a second time, at the end of its own lifetime.
    UiLanguageScope(const UiLanguageScope&) = delete;
    UiLanguageScope& operator=(const UiLanguageScope&) = delete;

private:
    UiLanguageCode before_;
};

TEST(RichSegments, ReadsEachKind) {
    // The scope needs a name: an unnamed temporary would put the old language back at the end of
    // this line.
    const UiLanguageScope chinese(UiLanguageCode::Chinese);
    struct Case {
        std::string_view json;
        std::vector<ImRichDisplaySegment> segments;
    };
    // Texts and paths are trimmed and blank texts dropped, but placeholder texts stay as they are.
    // A placeholder with a missing or null text gets the default word, while "" or a number gives
    // an empty one. A file's name is what follows the last separator, or the default word if that
    // is empty. A picture without a usable local path stays in the list with no path.
    const std::vector<Case> cases{
        {R"([{"kind":"text","text":"  hello \u3000"}])", {text_segment("hello")}},
        {R"([{"text":"no kind is text"}])", {text_segment("no kind is text")}},
        {R"([{"kind":"sticker","text":"unknown kind is text"}])",
         {text_segment("unknown kind is text")}},
        {R"([{"kind":"text","text":" \n "}, {"kind":"text"}, 42, "str", null])", {}},
        {R"([{"kind":"placeholder"}])", {placeholder("[表情]")}},
        {R"([{"kind":"placeholder","text":null}])", {placeholder("[表情]")}},
        {R"([{"kind":"placeholder","text":""}])", {placeholder("")}},
        {R"([{"kind":"placeholder","text":" [ok] "}])", {placeholder(" [ok] ")}},
        {R"([{"kind":"placeholder","text":7}])", {placeholder("")}},
        {R"([{"kind":"file","path":" C:\\docs\\report.pdf "}])",
         {file("report.pdf", "C:\\docs\\report.pdf")}},
        {R"([{"kind":"file","path":"/home/me/notes.txt"}])",
         {file("notes.txt", "/home/me/notes.txt")}},
        {R"([{"kind":"file","path":"C:\\docs\\"}])", {file("[文件]", "C:\\docs\\")}},
        {R"([{"kind":"file","path":"plain"}])", {file("plain", "plain")}},
        {R"([{"kind":"file"}])", {file("[文件]", "")}},
        {R"([{"kind":"image","path":" /tmp/shot.PNG "}])", {image_segment("/tmp/shot.PNG")}},
        {R"([{"kind":"image","path":"https://example.com/a.png"}])", {image_segment(std::nullopt)}},
        {R"([{"kind":"image","path":"data:image/png;base64,AAAA"}])",
         {image_segment(std::nullopt)}},
        {R"([{"kind":"image","path":"blob:abc.png"}])", {image_segment(std::nullopt)}},
        {R"([{"kind":"image","path":"/tmp/a.txt"}])", {image_segment(std::nullopt)}},
        {R"([{"kind":"image"}])", {image_segment(std::nullopt)}},
        // Non-string fields read as empty texts.
        {R"([{"kind":"text","text":["x"]}, {"kind":1,"text":"y"}])", {text_segment("y")}},
    };
    for (const Case& c : cases) {
        const std::vector<Json> values = elements(c.json);
        EXPECT_EQ(parse_im_rich_segments(values), c.segments) << "json: " << c.json;
    }
}

// The messenger's words for a picture, a file and an emoticon, and the names the reader gives
// itself, are drawn in the UI language; other placeholder texts stay as stored.
TEST(RichSegments, TheMessengersWordsAreDrawnInTheUiLanguage) {
    struct Case {
        std::string_view json;
        ImRichDisplaySegment chinese;
        ImRichDisplaySegment english;
    };
    // A placeholder's text must equal a known word exactly: " [图片] " with its spaces stays, and so
    // does "[微笑]". The change goes one way, so a stored "[File]" is not turned into Chinese. A
    // name taken from a path is left alone even when it looks like one of the words; only the
    // default name follows the language.
    const std::vector<Case> cases{
        {R"([{"kind":"placeholder"}])", placeholder("[表情]"), placeholder("[Emoji]")},
        {R"([{"kind":"placeholder","text":"[表情]"}])", placeholder("[表情]"),
         placeholder("[Emoji]")},
        {R"([{"kind":"placeholder","text":"[图片]"}])", placeholder("[图片]"),
         placeholder("[Image]")},
        {R"([{"kind":"placeholder","text":"[文件]"}])", placeholder("[文件]"),
         placeholder("[File]")},
        {R"([{"kind":"placeholder","text":"[File]"}])", placeholder("[File]"),
         placeholder("[File]")},
        {R"([{"kind":"placeholder","text":"[微笑]"}])", placeholder("[微笑]"),
         placeholder("[微笑]")},
        {R"([{"kind":"placeholder","text":" [图片] "}])", placeholder(" [图片] "),
         placeholder(" [图片] ")},
        {R"([{"kind":"file","path":"/home/me/docs/"}])", file("[文件]", "/home/me/docs/"),
         file("[File]", "/home/me/docs/")},
        {R"([{"kind":"file","path":"/home/me/[图片]"}])", file("[图片]", "/home/me/[图片]"),
         file("[图片]", "/home/me/[图片]")},
    };
    for (const Case& c : cases) {
        const std::vector<Json> values = elements(c.json);
        // Parsed separately from the values handed to the reader, so it can show afterwards that
        // they were not changed.
        const Json stored = Json::parse(c.json);
        {
            // Each language has its own block, so the first scope has ended before the second one
            // notes the language to restore.
            const UiLanguageScope chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(parse_im_rich_segments(values), std::vector{c.chinese}) << c.json;
        }
        {
            const UiLanguageScope english(UiLanguageCode::English);
            EXPECT_EQ(parse_im_rich_segments(values), std::vector{c.english}) << c.json;
        }
        // What is stored is read, never rewritten.
        EXPECT_EQ(Json(values), stored) << c.json;
    }
}

// A messenger item's stored text (its rows, its clipboard entry) is drawn with the messenger's
// words in the UI language; anything else in it, a word cut short included, as it is.
TEST(RichSegments, AMessengersStoredTextIsDrawnWithItsWordsInTheUiLanguage) {
    struct Case {
        std::string_view stored;
        std::string_view english;
    };
    // Here the words are replaced inside a longer text, but only when complete with both brackets:
    // "[图片" has no closing one, and "[ 文件 ]" has spaces within.
    const std::vector<Case> cases{
        {"hi[图片][文件]", "hi[Image][File]"},
        {"[表情] ok [图片]", "[Emoji] ok [Image]"},
        {"[微笑][图片", "[微笑][图片"},
        {"图片 [ 文件 ]", "图片 [ 文件 ]"},
        {"", ""},
    };
    for (const Case& c : cases) {
        {
            const UiLanguageScope english(UiLanguageCode::English);
            EXPECT_EQ(messenger_text_in_ui_language(c.stored), c.english) << c.stored;
        }
        {
            const UiLanguageScope chinese(UiLanguageCode::Chinese);
            // The stored words are already the Chinese ones, so the text must come back unchanged.
            EXPECT_EQ(messenger_text_in_ui_language(c.stored), c.stored) << c.stored;
        }
    }
}

TEST(RichSegments, ReadsAtMostTwelveElementsAndKeepsTheirIndices) {
    Json array = Json::array();
    // Texts equal their own index, except that 1, 4, 7, 10 and so on are blank.
    for (int i = 0; i < 20; ++i) {
        // Every third element is blank and is dropped.
        array.push_back(Json{{"kind", "text"}, {"text", i % 3 == 1 ? " " : std::to_string(i)}});
    }
    const std::vector<Json> values(array.begin(), array.end());
    const auto items = parse_im_rich_segment_items(values);
    std::vector<std::size_t> indices;
    for (const IndexedImRichSegment& item : items) {
        indices.push_back(item.index);
        // The text was made from the element's position in the source, so this ties each reported
        // index to the element it came from.
        EXPECT_EQ(item.segment, text_segment(std::to_string(item.index)));
    }
    // The limit counts elements read, not segments kept: of 0 to 11, four are blank, which leaves
    // eight. Dropping them does not let 12 and later in, and the indices keep their gaps.
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 2, 3, 5, 6, 8, 9, 11}));

    std::vector<ImRichDisplaySegment> plain;
    for (const IndexedImRichSegment& item : items) {
        plain.push_back(item.segment);
    }
    // The plain reader must give the same segments in the same order, without the indices.
    EXPECT_EQ(parse_im_rich_segments(values), plain);
    EXPECT_TRUE(parse_im_rich_segments({}).empty());
}

TEST(RichSegments, LocalImagePaths) {
    struct Case {
        std::string_view path;
        bool local;
    };
    // The path is trimmed and its last extension compared without regard to case, so "x.png.txt"
    // and "/dir.png/file" fail. "data:" and "blob:" are refused in any case, even before a picture
    // name. A scheme before "://" starts with a letter and goes on with letters, digits, '+', '-'
    // or '.', so "1abc" and an empty one are not schemes.
    const std::vector<Case> cases{
        {"/home/me/a.png", true},
        {"C:\\Pictures\\A.PNG", true},
        {"  shot.JpEg\t", true},
        {"x.jpg", true},
        {"x.gif", true},
        {"x.bmp", true},
        {"x.webp", true},
        {"x.svg", false},
        {"x.png.txt", false},
        {"/dir.png/file", false},
        {"noextension", false},
        {"", false},
        {"   ", false},
        {"data:image/png,x.png", false},
        {"DATA:x.png", false},
        {"Blob:x.png", false},
        {"https://host/a.png", false},
        {"ftp+s.1-x://host/a.png", false},
        // "://" after something that is not a scheme is part of a file name.
        {"/tmp/odd://name.png", true},
        {"1abc://a.png", true},
        {"://a.png", true},
    };
    for (const Case& c : cases) {
        // Calls the path rule directly; the image cases in ReadsEachKind show its effect, where a
        // refused path becomes nullopt.
        EXPECT_EQ(rich_segments::is_local_image_path(c.path), c.local)
            << "path: `" << c.path << "`";
    }
}

}  // namespace
}  // namespace qm
