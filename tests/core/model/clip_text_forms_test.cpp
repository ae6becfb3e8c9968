/*
 * Pins the texts and keys derived from a clip record: plain, primary and display texts by kind,
 * normalised text and paths, the identity key, and the checks for equal images and equal content.
 * Most tests run a table of named cases through one function. Path tests use a fixture with real
 * files, because a path that exists is resolved on disk while a missing one is changed only as
 * text. The comparison tests come last and lean on the normalisation and key rules pinned before
 * them.
 */
#include "core/model/clip_text_forms.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The default id is the same for every clip. Tests that compare two clips must pass different ids,
// because equal ids alone already make the content count as the same.
ClipRecord form_clip(ClipKind kind, std::string id = "id-a") {
    ClipRecord record;
    record.id = std::move(id);
    record.kind = kind;
    return record;
}

// The body is optional so that callers can tell an absent text from an empty one.
ClipRecord form_text_clip(std::optional<std::string> body, std::string id = "id-a") {
    ClipRecord record = form_clip(ClipKind::TextClipItem, std::move(id));
    record.body_text = std::move(body);
    return record;
}

ClipRecord file_clip(std::vector<std::string> paths, std::string id = "id-a") {
    ClipRecord record = form_clip(ClipKind::FileClipItem, std::move(id));
    record.file_paths = std::move(paths);
    return record;
}

ClipRecord action_clip(std::optional<std::string> body, std::string execute_param = {},
                       std::string id = "id-a") {
    ClipRecord record = form_clip(ClipKind::ActionClipItem, std::move(id));
    record.body_text = std::move(body);
    record.execute_param = std::move(execute_param);
    return record;
}

// A test with a fresh folder under the test root (its canonical path in `root_`), removed
// afterwards.
class WithTempFolder : public ::testing::Test {
protected:
    // Returns the path in the spelling that the tests expect back from normalisation. That holds
    // because root_ is canonical and the names passed in contain no dot segments.
    std::string make_file(const std::string& name) {
        const fs::path path = root_ / name;
        test::write_test_file(path, "x");
        return path.string();
    }

    // Must be declared before root_: members are initialised in declaration order, and root_ is
    // computed from this folder's path.
    test::TempFolder folder_;
    // Made canonical because the temporary folder may itself lie behind a symbolic link; the
    // expected strings would then differ from the resolved paths. fs::canonical needs the folder
    // to exist already.
    const fs::path root_ = fs::canonical(folder_.path());
};

TEST(ClipTextForms, PlainTextByKind) {
    ClipRecord link_without_title = form_clip(ClipKind::LinkClipItem);
    link_without_title.body_text = "https://example.org";
    // Copied before the title is set, so the two link records differ in the title only.
    ClipRecord link = link_without_title;
    link.title = "Example";
    ClipRecord image = form_clip(ClipKind::ImageClipItem);
    image.image_path = "/pics/a.png";
    ClipRecord cmd = form_clip(ClipKind::CmdClipItem);
    cmd.body_text = "ls";
    ClipRecord html = form_clip(ClipKind::HtmlClipItem);
    html.body_text = "hello";
    html.html_data = "<b>hello</b>";
    ClipRecord action = action_clip(R"({"Id":"a","Title":"Copy"})", "p1\np2");
    ClipRecord step = form_clip(ClipKind::StepClipItem);
    step.body_text = R"({"Steps":[{"StepRunnerKey":"sys:notify"}]})";

    struct Case {
        const char* name;
        ClipRecord record;
        std::string text;
    };
    // The plain text is not trimmed, and blank file entries keep their place between the commas. A
    // link without a title still starts with the line break that would follow the title. A step
    // shows a name for its runner key, or its first line when the body is not JSON.
    const Case cases[] = {
        {"text", form_text_clip(" body \r\n"), " body \r\n"},
        {"absent text", form_text_clip(std::nullopt), ""},
        {"html", html, "hello"},
        {"image", image, "/pics/a.png"},
        {"image without a path", form_clip(ClipKind::ImageClipItem), ""},
        {"files, blank ones kept", file_clip({"C:\\a", " ", "C:\\b"}), "C:\\a, ,C:\\b"},
        {"link without title", link_without_title, "\r\nhttps://example.org"},
        {"link", link, "Example\r\nhttps://example.org"},
        {"command", cmd, "【命令】"},
        {"step", step, "提示消息"},
        {"step that is not JSON",
         [] {
             // Built in a lambda called on the spot, because the record needs its body assigned
             // after form_clip and the table wants a finished value.
             ClipRecord r = form_clip(ClipKind::StepClipItem);
             r.body_text = "first line\nsecond";
             return r;
         }(),
         "first line"},
        {"action", action, "动作：Copy\r\n参数：p1\np2\r\n"},
        {"favorite", form_clip(ClipKind::FavoriteClipItem), "【收藏夹】"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clip_item_plain_text(c.record), c.text) << c.name;
    }
}

TEST(ClipTextForms, PrimaryTextByKind) {
    ClipRecord link_without_title = form_clip(ClipKind::LinkClipItem);
    link_without_title.body_text = "https://example.org";
    ClipRecord link_with_empty_title = link_without_title;
    link_with_empty_title.title = "";
    ClipRecord link = link_without_title;
    link.title = " Example ";
    ClipRecord image = form_clip(ClipKind::ImageClipItem);
    image.image_path = "C:\\pics\\a.png";
    ClipRecord cmd = form_clip(ClipKind::CmdClipItem);
    cmd.body_text = "ls";
    const std::string copy = R"({"Id":"a","Title":"Copy"})";

    struct Case {
        const char* name;
        ClipRecord record;
        std::string text;
    };
    // For files only the name of the first one counts: C:\a and C:\b give "a". A trailing slash is
    // skipped, and a bare drive or a path ending in ".." has no name and gives an empty text. An
    // action gives its title, then a colon and the first line of its parameter. An empty parameter
    // drops the colon, but one that starts with a line feed keeps it, because the parameter is
    // there and just its first line is empty.
    const Case cases[] = {
        {"text", form_text_clip("body"), "body"},
        {"image", image, "C:\\pics\\a.png"},
        {"windows files", file_clip({"C:\\a", "C:\\b"}), "a"},
        {"posix files", file_clip({"/home/u/doc.txt/"}), "doc.txt"},
        {"no files", file_clip({}), ""},
        {"file that is a drive", file_clip({"C:\\"}), ""},
        {"file that ends in ..", file_clip({"/a/.."}), ""},
        {"link without title", link_without_title, "\r\nhttps://example.org"},
        {"link with empty title", link_with_empty_title, "\r\nhttps://example.org"},
        {"link keeps its title untrimmed", link, " Example "},
        {"command", cmd, "【命令】"},
        {"action with two-line parameter", action_clip(copy, "x\r\r\ny"), "Copy:x"},
        {"action with empty parameter", action_clip(copy, ""), "Copy"},
        {"action whose parameter starts with a line feed", action_clip(copy, "\nrest"), "Copy:"},
        {"favorite", form_clip(ClipKind::FavoriteClipItem), "【收藏夹】"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(derive_clip_primary_text(c.record), c.text) << c.name;
    }
}

// The title inside the action data wins, then the record's own title, then an empty text. The
// steps below take these sources away one at a time.
TEST(ClipTextForms, ActionTitleFallsBackToTheRecordTitle) {
    ClipRecord with_data = action_clip(R"({"Action":{"Id":"a","Name":"Named"}})");
    with_data.title = "record";
    EXPECT_EQ(resolve_action_clip_title(with_data), "Named");

    // The body is readable action data but names no title, so the record's title is used, just as
    // for the unreadable body further down.
    ClipRecord data_without_title = action_clip(R"({"Id":"a"})");
    data_without_title.title = "record";
    EXPECT_EQ(resolve_action_clip_title(data_without_title), "record");

    ClipRecord not_action_data = action_clip("{not json");
    not_action_data.title = "record";
    EXPECT_EQ(resolve_action_clip_title(not_action_data), "record");
    not_action_data.title.reset();
    EXPECT_EQ(resolve_action_clip_title(not_action_data), "");

    // A bare id is action data without a title.
    EXPECT_EQ(resolve_action_clip_title(action_clip("abc")), "");
    EXPECT_EQ(resolve_action_clip_title(action_clip(std::nullopt)), "");
}

TEST(ClipTextForms, StepPreviewUsesTheSummaryElseTheFallback) {
    struct Case {
        std::string data;
        std::string preview;
    };
    // A body that starts like JSON but is broken, such as "[broken", gets the general label, while
    // other text shows its first line. An empty or blank body gives an empty preview rather than
    // the label. A summary follows the runner's name after a colon.
    const Case cases[] = {
        {R"({"Steps":[{"StepRunnerKey":"sys:assign","inputParams":{"summary":"S"}}]})", "赋值: S"},
        {R"({"Steps":[]})", "Ulvoran 步骤"},
        {"[]", "Ulvoran 步骤"},
        {"[broken", "Ulvoran 步骤"},
        {"plain\r\nnext", "plain"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract_step_preview_text(c.data), c.preview) << c.data;
    }
}

TEST(ClipTextForms, NonBlankEntriesKeepOrderAndSpacing) {
    // U+3000, the ideographic space, counts as blank just like a tab. Entries that are kept come
    // back with their own outer spaces untouched.
    EXPECT_EQ(non_blank_entries({" a ", "", "  ", "\u3000", "b", "\t"}),
              (std::vector<std::string>{" a ", "b"}));
    EXPECT_EQ(non_blank_entries({}), std::vector<std::string>{});
}

TEST(ClipTextForms, NormalizesText) {
    struct Case {
        std::optional<std::string> text;
        std::string normalized;
    };
    // CR LF, a lone CR and a lone LF each become one LF. So "x\r\r\ny" holds two breaks, a CR and
    // then a CR LF, and "a\n\rb" also holds two, because LF followed by CR is not a pair. The ends
    // are trimmed too, including U+3000 and the no-break space, so "\r\r\n" leaves nothing.
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"  a\r\nb\rc\nd \t", "a\nb\nc\nd"},
        {"\r\r\n", ""},
        {"x\r\r\ny", "x\n\ny"},
        {"\u3000text\u00a0", "text"},
        {"a\n\rb", "a\n\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_clip_text(c.text), c.normalized) << c.text.value_or("<absent>");
    }
}

using NormalizeClipPath = WithTempFolder;

// Existing paths come back in canonical form: outer white space, dot segments, trailing slashes
// and symbolic links all lead to the same string.
TEST_F(NormalizeClipPath, ExistingPathsBecomeCanonical) {
    const std::string file = make_file("sub/file.txt");
    const std::string sub = (root_ / "sub").string();
    // The link points to the file by its full path. Normalising the link must give the target's
    // path, not the link's own.
    fs::create_symlink(file, root_ / "link.txt");

    EXPECT_EQ(normalize_clip_path(file), file);
    EXPECT_EQ(normalize_clip_path("  " + sub + "/./file.txt\t"), file);
    EXPECT_EQ(normalize_clip_path(sub + "/../sub/file.txt"), file);
    EXPECT_EQ(normalize_clip_path((root_ / "link.txt").string()), file);
    EXPECT_EQ(normalize_clip_path(sub + "/"), sub);
    EXPECT_EQ(normalize_clip_path(sub + "//"), sub);
}

// Nothing exists at these paths apart from "/", so they are changed as text only. Outer white
// space and trailing slashes go, but "/./x/../y" stays as written because there is nothing to
// resolve it against.
TEST_F(NormalizeClipPath, MissingPathsKeepTheirStyle) {
    const std::string missing = (root_ / "missing").string();
    struct Case {
        std::optional<std::string> path;
        std::string normalized;
    };
    // A drive letter or a leading double backslash marks Windows style, where slashes turn into
    // backslashes and even "C:\" loses its last one; the POSIX root "/" stays. In the last case
    // the length 13 is given because a string built from the bare literal would end at the NUL.
    // The path must come back whole and not be cut down to "/tmp".
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {" \t ", ""},
        {"/", "/"},
        {missing + "/a.txt", missing + "/a.txt"},
        {" " + missing + "/dir/// ", missing + "/dir"},
        {missing + "/./x/../y", missing + "/./x/../y"},
        {"C:/Users/me/Pictures/", "C:\\Users\\me\\Pictures"},
        {"C:\\a/b\\\\", "C:\\a\\b"},
        {"\\\\server\\share/dir/", "\\\\server\\share\\dir"},
        {"C:\\", "C:"},
        {std::string("/tmp\0/nothing", 13), std::string("/tmp\0/nothing", 13)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_clip_path(c.path), c.normalized) << c.path.value_or("<absent>");
    }
}

TEST(ClipTextForms, TextAndCommandKeysUseNormalisedText) {
    // The key is a prefix for the kind plus the normalised body, so the line break inside becomes
    // LF and the outer white space goes. An absent body leaves the bare prefix. Commands have
    // their own prefix, so the same text as a clip and as a command gives different keys.
    EXPECT_EQ(clip_identity_key(form_text_clip("  hello\r\nworld \r")), "text:hello\nworld");
    EXPECT_EQ(clip_identity_key(form_text_clip(std::nullopt)), "text:");
    ClipRecord cmd = form_clip(ClipKind::CmdClipItem);
    cmd.body_text = " dir\r\n";
    EXPECT_EQ(clip_identity_key(cmd), "cmd:dir");
    cmd.body_text.reset();
    EXPECT_EQ(clip_identity_key(cmd), "cmd:");
}

TEST(ClipTextForms, RichKeysHashTheCompactContentArray) {
    ClipRecord html = form_clip(ClipKind::HtmlClipItem, "h1");
    html.body_text = " hello\r\n";
    html.html_data = "<b>\"hi\"\x01</b>";
    html.html_source_url = "https://x/é";
    // The hashed array holds body, html data, source address and messenger text, in that order,
    // with null for an absent member. Changing the order, the escaping or the spacing would change
    // every such key. The body goes in normalised, quotes and control characters are escaped, and
    // é stays as raw UTF-8.
    EXPECT_EQ(clip_identity_key(html),
              "rich:HtmlClipItem:" + text_content_hash("[\"hello\",\"<b>\\\"hi\\\"\\u0001</b>\","
                                                       "\"https://x/é\",null]"));

    ClipRecord qq = form_clip(ClipKind::QQRichTextItem, "q1");
    qq.body_text = "hello";
    qq.qq_rich_text = "<QQRichEditFormat/>";
    EXPECT_EQ(
        clip_identity_key(qq),
        "rich:QQRichTextItem:" + text_content_hash(R"(["hello",null,null,"<QQRichEditFormat/>"])"));

    // Without rich content the key holds the id, so it never matches another clip.
    ClipRecord blank_html = form_clip(ClipKind::HtmlClipItem, "h2");
    // The body is the same as in the first clip, but a body alone does not count as rich content.
    blank_html.body_text = "hello";
    blank_html.html_data = "  \r\n";
    blank_html.qq_rich_text = "<QQRichEditFormat/>";  // counts only for the messenger kind
    EXPECT_EQ(clip_identity_key(blank_html), "rich:HtmlClipItem:unknown:h2");
    ClipRecord blank_qq = form_clip(ClipKind::QQRichTextItem, "q2");
    blank_qq.qq_rich_text = " ";
    EXPECT_EQ(clip_identity_key(blank_qq), "rich:QQRichTextItem:unknown:q2");
}

using ImageKeys = WithTempFolder;

// The sources are tried in order: perceptual hash, content hash, path. Each step below blanks or
// removes the source used before it, so the order of the statements matters.
TEST_F(ImageKeys, KeyedByPerceptualHashThenContentHashThenPath) {
    const std::string file = make_file("img/a.png");
    ClipRecord image = form_clip(ClipKind::ImageClipItem);
    image.perceptual_hash = " ph ";
    image.content_hash = "CH";
    image.image_path = file;
    EXPECT_EQ(clip_identity_key(image), "image:phash:ph");
    // A perceptual hash of white space only counts as missing, so the content hash set earlier
    // takes over.
    image.perceptual_hash = " \t";
    EXPECT_EQ(clip_identity_key(image), "image:hash:CH");
    // Hashes are trimmed before they go into the key, so this gives the same key as "CH".
    image.content_hash = " CH ";
    EXPECT_EQ(clip_identity_key(image), "image:hash:CH");
    image.content_hash.clear();
    // The file exists, so the dot segment is resolved and the key holds the canonical path. The
    // missing paths that follow are only rewritten as text.
    image.image_path = (root_ / "img" / "." / "a.png").string();
    EXPECT_EQ(clip_identity_key(image), "image:path:" + file);
    image.image_path = "C:/pics/missing.png";
    EXPECT_EQ(clip_identity_key(image), "image:path:C:\\pics\\missing.png");
    image.image_path = (root_ / "gone.png").string() + "/";
    EXPECT_EQ(clip_identity_key(image), "image:path:" + (root_ / "gone.png").string());
    // With no hash and no path the key is the bare prefix, so any two such images share it.
    image.image_path.reset();
    EXPECT_EQ(clip_identity_key(image), "image:path:");
}

using FileKeys = WithTempFolder;

TEST_F(FileKeys, KeyedBySortedNormalisedNonBlankPaths) {
    const std::string b = make_file("b.txt");
    const std::string a = make_file("a.txt");
    EXPECT_EQ(clip_identity_key(file_clip({})), "file:FileClipItem:");
    EXPECT_EQ(clip_identity_key(file_clip({" ", ""})), "file:FileClipItem:");
    // The blank entry is dropped, the dot segment is resolved, and the rest is sorted, so a comes
    // before b although b was given first.
    EXPECT_EQ(clip_identity_key(file_clip({b, " ", (root_ / "." / "a.txt").string()})),
              "file:FileClipItem:" + a + "|" + b);
    // Sorting sees the normalised paths: "D:/x/" has become "D:\x" before it is placed after
    // "C:\y".
    EXPECT_EQ(clip_identity_key(file_clip({"D:/x/", "C:\\y"})), "file:FileClipItem:C:\\y|D:\\x");
    // Sorted by bytes: upper case before lower case, ASCII before other characters.
    EXPECT_EQ(clip_identity_key(file_clip({"C:\\é", "C:\\b", "C:\\B"})),
              "file:FileClipItem:C:\\B|C:\\b|C:\\é");
    EXPECT_EQ(clip_identity_key(file_clip({a, b})), clip_identity_key(file_clip({b, a})));
}

TEST(ClipTextForms, LinkActionStepAndFavoriteKeys) {
    ClipRecord link = form_clip(ClipKind::LinkClipItem);
    link.body_text = "  https://x \r\n";
    link.title = " Title\r\nmore ";
    // Both parts are normalised: the outer spaces go and the CR LF inside the title becomes LF.
    // The bar between them stays even when both are absent, as the next check shows.
    EXPECT_EQ(clip_identity_key(link), "link:https://x|Title\nmore");
    link.title.reset();
    link.body_text.reset();
    EXPECT_EQ(clip_identity_key(link), "link:|");

    // The id inside the action data is trimmed and wins over the content hash. The hash is set
    // here so that the checks below can fall back to it once the body has no id, is broken or is
    // absent.
    ClipRecord action = action_clip(R"({"Action":{"Id":" act-1 "}})");
    action.content_hash = "hash";
    EXPECT_EQ(clip_identity_key(action), "action:act-1");
    action.body_text = R"({"Title":"no id"})";
    EXPECT_EQ(clip_identity_key(action), "strict:ActionClipItem:hash");
    action.body_text = "{broken";
    EXPECT_EQ(clip_identity_key(action), "strict:ActionClipItem:hash");
    action.body_text.reset();
    EXPECT_EQ(clip_identity_key(action), "strict:ActionClipItem:hash");

    // Steps and favorites have no key of their own form; they use the kind and the content hash.
    ClipRecord step = form_clip(ClipKind::StepClipItem);
    step.content_hash = "s";
    EXPECT_EQ(clip_identity_key(step), "strict:StepClipItem:s");
    ClipRecord favorite = form_clip(ClipKind::FavoriteClipItem);
    favorite.content_hash = "f";
    EXPECT_EQ(clip_identity_key(favorite), "strict:FavoriteClipItem:f");
}

TEST(ClipTextForms, SameImageByContentHashThenPerceptualHash) {
    struct Case {
        const char* name;
        std::string content_a, content_b, perceptual_a, perceptual_b;
        bool same;
    };
    // Content hashes match regardless of letter case, but an empty one never matches. When they do
    // not match, equal perceptual hashes still make the images the same, as "a" and "b" with "p1"
    // on both sides show. Perceptual hashes are compared exactly: neither case nor outer spaces
    // are ignored, although the identity key trims them, and blank ones do not match.
    const Case cases[] = {
        {"content hashes equal ignoring case", "ABCdef", "abcDEF", "", "", true},
        {"content hashes differ", "abc", "abd", "", "", false},
        {"one content hash empty", "", "abc", "", "", false},
        {"both content hashes empty", "", "", "", "", false},
        {"perceptual hashes equal", "a", "b", "p1", "p1", true},
        {"perceptual hashes differ in case", "", "", "p1", "P1", false},
        {"perceptual hashes blank", "", "", " ", " ", false},
        {"perceptual compared untrimmed", "", "", "p1", " p1", false},
    };
    for (const Case& c : cases) {
        ClipRecord a = form_clip(ClipKind::ImageClipItem, "a");
        ClipRecord b = form_clip(ClipKind::ImageClipItem, "b");
        a.content_hash = c.content_a;
        b.content_hash = c.content_b;
        a.perceptual_hash = c.perceptual_a;
        b.perceptual_hash = c.perceptual_b;
        EXPECT_EQ(is_same_image(a, b), c.same) << c.name;
        // For image clips with different ids the general comparison must give the same answer as
        // is_same_image.
        EXPECT_EQ(is_same_clip_content(a, b), c.same) << c.name;
    }
}

TEST(ClipTextForms, SameContentOfTextLikeClips) {
    const auto html = [](std::string id, std::optional<std::string> body,
                         std::optional<std::string> data, std::optional<std::string> url = {}) {
        ClipRecord r = form_clip(ClipKind::HtmlClipItem, std::move(id));
        r.body_text = std::move(body);
        r.html_data = std::move(data);
        r.html_source_url = std::move(url);
        return r;
    };
    const auto qq = [](std::string id, std::string body, std::optional<std::string> rich) {
        ClipRecord r = form_clip(ClipKind::QQRichTextItem, std::move(id));
        r.body_text = std::move(body);
        r.qq_rich_text = std::move(rich);
        return r;
    };
    struct Case {
        const char* name;
        ClipRecord a, b;
        bool same;
    };
    // Equal ids decide at once, even between a text and an html clip with different bodies.
    // Otherwise the kinds must match. Texts compare in normalised form, so absent equals empty.
    // Html and messenger clips also need rich content: when it is blank on both sides they are not
    // the same, even with equal bodies.
    const Case cases[] = {
        {"equal ids", form_text_clip("x", "same"), html("same", "y", std::nullopt), true},
        {"text differing in line breaks and white space", form_text_clip(" a\r\nb ", "1"),
         form_text_clip("a\nb", "2"), true},
        {"text differing", form_text_clip("a", "1"), form_text_clip("b", "2"), false},
        {"absent and empty text", form_text_clip(std::nullopt, "1"), form_text_clip("", "2"), true},
        {"text and html", form_text_clip("a", "1"), html("2", "a", "<b>a</b>"), false},
        {"html equal", html("1", "a", "<b>a</b>", "u"), html("2", " a", "<b>a</b>", "u"), true},
        {"html source differs", html("1", "a", "<b>a</b>", "u"), html("2", "a", "<b>a</b>"), false},
        {"html data differs", html("1", "a", "<b>a</b>"), html("2", "a", "<i>a</i>"), false},
        {"html blank on both", html("1", "a", " "), html("2", "a", " "), false},
        {"html absent on both", html("1", "a", std::nullopt), html("2", "a", std::nullopt), false},
        {"messenger equal", qq("1", "a", "<r/>"), qq("2", "a", "<r/>"), true},
        {"messenger differs", qq("1", "a", "<r/>"), qq("2", "a", "<s/>"), false},
        {"messenger without rich content", qq("1", "a", " "), qq("2", "a", " "), false},
        {"messenger and html kinds", qq("1", "a", "<r/>"), html("2", "a", "<b>a</b>"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_same_clip_content(c.a, c.b), c.same) << c.name;
        // Each case runs in both directions because the answer must not depend on which clip comes
        // first.
        EXPECT_EQ(is_same_clip_content(c.b, c.a), c.same) << c.name << " (swapped)";
    }
}

using SameFileContent = WithTempFolder;

TEST_F(SameFileContent, ComparesPathListsThenKeys) {
    const std::string a = make_file("A.txt");
    const std::string b = make_file("b.txt");
    // Only a string: no file is made under this name. On a file system that tells case apart it is
    // a missing path next to the existing A.txt.
    const std::string lower_a = (root_ / "a.txt").string();
    struct Case {
        const char* name;
        std::vector<std::string> a, b;
        bool same;
    };
    // Two lists match if they agree entry by entry or if their keys agree, which is how another
    // order, another spelling and blank entries get through. Case and slash direction are ignored
    // only when the paths are all Windows ones; a single POSIX path in the list makes case count
    // for the Windows ones too. Two empty lists are the same.
    const Case cases[] = {
        {"same paths in order", {"C:\\x", "C:\\y"}, {"C:\\x", "C:\\y"}, true},
        {"same paths in another order", {a, b}, {b, a}, true},
        {"same file through another spelling", {a}, {(root_ / "." / "A.txt").string()}, true},
        {"blank entries ignored by the key", {a, " "}, {a}, true},
        {"missing windows paths differing in case",
         {"C:\\Missing\\A.TXT"},
         {"c:/missing/a.txt"},
         true},
        {"missing posix paths differing in case",
         {(root_ / "gone" / "X").string()},
         {(root_ / "gone" / "x").string()},
         false},
        {"existing posix file and a case variant", {a}, {lower_a}, false},
        {"mixed windows and posix paths differing in case",
         {"C:\\a", (root_ / "gone" / "Y").string()},
         {"c:\\A", (root_ / "gone" / "y").string()},
         false},
        {"different files", {a}, {b}, false},
        {"both empty", {}, {}, true},
    };
    for (const Case& c : cases) {
        const ClipRecord left = file_clip(c.a, "1");
        const ClipRecord right = file_clip(c.b, "2");
        EXPECT_EQ(is_same_clip_content(left, right), c.same) << c.name;
        EXPECT_EQ(is_same_clip_content(right, left), c.same) << c.name << " (swapped)";
    }
    // Windows paths that differ in case have different keys, though they are the same content.
    EXPECT_NE(clip_identity_key(file_clip({"C:\\Missing\\A.TXT"})),
              clip_identity_key(file_clip({"c:/missing/a.txt"})));
}

TEST(ClipTextForms, SameContentOfOtherKinds) {
    const auto link = [](std::string id, std::optional<std::string> body,
                         std::optional<std::string> title) {
        ClipRecord r = form_clip(ClipKind::LinkClipItem, std::move(id));
        r.body_text = std::move(body);
        r.title = std::move(title);
        return r;
    };
    const auto cmd = [](std::string id, std::optional<std::string> body) {
        ClipRecord r = form_clip(ClipKind::CmdClipItem, std::move(id));
        r.body_text = std::move(body);
        return r;
    };
    // Takes the record by value and hands it back, so a hash can be added inside a table entry.
    const auto with_hash = [](ClipRecord r, std::string hash) {
        r.content_hash = std::move(hash);
        return r;
    };
    struct Case {
        const char* name;
        ClipRecord a, b;
        bool same;
    };
    // Links and commands match directly or through their keys, so absent and empty parts are
    // equal. Actions match by their trimmed id alone: the parameters "" and "other" do not matter.
    // Actions without an id, steps and favorites with equal hashes would share a "strict:" key,
    // yet they are not the same content. For them an equal key is not enough, only an equal clip
    // id.
    const Case cases[] = {
        {"links equal", link("1", "u", "t"), link("2", "u", "t"), true},
        {"links both without title", link("1", "u", std::nullopt), link("2", "u", std::nullopt),
         true},
        {"links equal by key", link("1", " u\r\n", "t\r\n"), link("2", "u", " t"), true},
        {"absent and empty title have the same key", link("1", "u", std::nullopt),
         link("2", "u", ""), true},
        {"links differ", link("1", "u", "t"), link("2", "v", "t"), false},
        {"commands both absent", cmd("1", std::nullopt), cmd("2", std::nullopt), true},
        {"commands equal by key", cmd("1", "dir\r\n"), cmd("2", " dir"), true},
        {"command absent and empty by key", cmd("1", std::nullopt), cmd("2", ""), true},
        {"commands differ", cmd("1", "dir"), cmd("2", "ls"), false},
        {"actions with the same id", action_clip("act", "", "1"),
         action_clip(R"({"Action":{"Id":" act "}})", "other", "2"), true},
        {"actions with other ids", action_clip("act", "", "1"), action_clip("act2", "", "2"),
         false},
        {"actions without ids despite equal hashes",
         with_hash(action_clip(R"({"Title":"t"})", "", "1"), "h"),
         with_hash(action_clip(R"({"Title":"t"})", "", "2"), "h"), false},
        {"steps with equal hashes", with_hash(form_clip(ClipKind::StepClipItem, "1"), "h"),
         with_hash(form_clip(ClipKind::StepClipItem, "2"), "h"), false},
        {"favorites with equal hashes", with_hash(form_clip(ClipKind::FavoriteClipItem, "1"), "h"),
         with_hash(form_clip(ClipKind::FavoriteClipItem, "2"), "h"), false},
        {"step with the same id", form_clip(ClipKind::StepClipItem, "1"),
         form_clip(ClipKind::StepClipItem, "1"), true},
        {"different kinds", cmd("1", "x"), link("2", "x", std::nullopt), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_same_clip_content(c.a, c.b), c.same) << c.name;
        EXPECT_EQ(is_same_clip_content(c.b, c.a), c.same) << c.name << " (swapped)";
    }
}

TEST(ClipTextForms, TruncatesWithEllipsis) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string result;
    };
    // The text is trimmed first and the limit counts characters, not bytes: three emoji fit a
    // limit of 3. The ellipsis comes on top of the limit, so the 12 characters of "eleven chars"
    // with a limit of 11 give 11 characters plus "…". With a limit of 0 a blank text stays empty,
    // while "a" becomes the ellipsis alone.
    const Case cases[] = {
        {"  short  ", 10, "short"},
        {"exactly10!", 10, "exactly10!"},
        {"eleven chars", 11, "eleven char…"},
        {"汉字汉字汉字", 4, "汉字汉字…"},
        {"😀😀😀", 3, "😀😀😀"},
        {"😀😀😀", 2, "😀😀…"},
        {"\u3000", 0, ""},
        {"a", 0, "…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncate_with_ellipsis(c.text, c.max), c.result) << c.text;
    }
}

TEST(ClipTextForms, DisplayTitleByKind) {
    ClipRecord titled = form_text_clip("body");
    titled.title = "  A long title here ";
    ClipRecord blank_title = form_text_clip("  body text  ");
    blank_title.title = " \t";
    ClipRecord image = form_clip(ClipKind::ImageClipItem);
    image.image_path = "C:\\pics\\photo of a very long name.png";
    ClipRecord posix_image = form_clip(ClipKind::ImageClipItem);
    posix_image.image_path = "/home/u/pic.png";
    ClipRecord folder_image = form_clip(ClipKind::ImageClipItem);
    folder_image.image_path = "C:\\";
    ClipRecord undecodable_image = form_clip(ClipKind::ImageClipItem);
    // The byte FF never occurs in UTF-8, so this file name cannot be shown as text and the
    // placeholder is expected.
    undecodable_image.image_path = "/pics/\xff.png";
    ClipRecord action = action_clip(R"({"Id":"a","Title":"Copy things"})", "param");
    ClipRecord html = form_clip(ClipKind::HtmlClipItem);
    html.body_text = "html body text";

    struct Case {
        const char* name;
        ClipRecord record;
        std::string title;
    };
    // With the limit of 7, "A long title here" is trimmed first and then cut after "A long ", so
    // the space before the ellipsis stays. Image names and file paths are not cut. Several files
    // show the first path and the number of the others, so three files give "(+2)". A blank title
    // counts as none.
    const Case cases[] = {
        {"title cut, not trimmed again", titled, "A long …"},
        {"blank title ignored", blank_title, "body te…"},
        {"image file name not cut", image, "photo of a very long name.png"},
        {"posix image file name", posix_image, "pic.png"},
        {"image without a file name", folder_image, "[image]"},
        {"image without a path", form_clip(ClipKind::ImageClipItem), "[image]"},
        {"image file name that is not valid text", undecodable_image, "[image]"},
        {"no files", file_clip({}), "[files]"},
        {"one file, not cut", file_clip({"C:\\some\\long\\path.txt"}), "C:\\some\\long\\path.txt"},
        {"three files", file_clip({"/a/one", "/a/two", "/a/three"}), "/a/one (+2)"},
        {"action from its primary text", action, "Copy th…"},
        {"html body", html, "html bo…"},
        {"absent body", form_text_clip(std::nullopt), ""},
        {"command body, not the fixed text",
         [] {
             // A command shows its own body here, while the plain and primary texts tested above
             // give a fixed label for this kind.
             ClipRecord r = form_clip(ClipKind::CmdClipItem);
             r.body_text = "ls";
             return r;
         }(),
         "ls"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item_display_title(c.record, 7), c.title) << c.name;
    }
}

}  // namespace
}  // namespace qm
