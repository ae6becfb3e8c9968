/*
 * Checks what an edit of a clip does to its stored HTML, source URL and rich chat text. The HTML
 * tests pass a pair of record members and two optional new values through one helper and compare
 * the pair that comes out. The chat tests run in two stages: persisting copies pictures into an
 * image folder and returns the rewritten text with its plain rendering, then applying puts that
 * result into the record. The persisting tests work on real files in a temporary folder.
 */
#include "core/history/items/item_edit_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/clipboard/cf_html/cf_html.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using OptText = std::optional<std::string>;

struct HtmlMembers {
    OptText html;
    OptText source_url;
};

// Members come in by value because the edit changes them in place, so the caller's records stay as
// they were. An empty optional means that the field was not given, which is different from an
// empty string.
HtmlMembers edit(HtmlMembers members, std::optional<std::string_view> new_html,
                 std::optional<std::string_view> new_source_url) {
    apply_clip_html_edit(members.html, members.source_url, new_html, new_source_url);
    return members;
}

TEST(HtmlEdit, TakesTheUrlOfTheNewDocumentWhenTheRecordHasNone) {
    const std::string pasted = build_cf_html("<b>x</b>", "http://doc");
    // An empty stored URL counts as missing, so both records take the URL from the pasted
    // document.
    for (const OptText& url : {OptText{}, OptText{""}}) {
        const HtmlMembers after = edit({std::nullopt, url}, pasted, std::nullopt);
        EXPECT_EQ(after.html, pasted);
        EXPECT_EQ(after.source_url, "http://doc");
    }
    // A new HTML without a SourceURL leaves the record without one.
    const HtmlMembers plain = edit({std::nullopt, ""}, "<b>y</b>", std::nullopt);
    // Plain HTML is wrapped into a CF_HTML document, and the empty URL of the record becomes no
    // URL.
    EXPECT_EQ(plain.html, build_cf_html("<b>y</b>", std::nullopt));
    EXPECT_EQ(plain.source_url, std::nullopt);
}

TEST(HtmlEdit, KeepsASetUrlAndMergesWithoutOverride) {
    const std::string old = build_cf_html("<html><body><p>old</p></body></html>", "http://kept");
    const HtmlMembers after = edit({old, "http://kept"}, "<p>new</p>", std::nullopt);
    EXPECT_EQ(after.html, merge_edited_html(old, "<p>new</p>", std::nullopt));
    // The URL survives although the new HTML carries none, because the merge starts from the old
    // document.
    EXPECT_EQ(parse_cf_html(*after.html), (ParsedCfHtml{"<p>new</p>", std::string("http://kept")}));
    EXPECT_EQ(after.source_url, "http://kept");
}

TEST(HtmlEdit, OverridesTheDocumentUrlOnlyWhenTheNewUrlDiffers) {
    const std::string old = build_cf_html("<p>old</p>", "http://a");
    const HtmlMembers changed = edit({old, "http://a"}, "<p>new</p>", "http://b");
    // The URL lives both inside the document and in the record, and the two must change together.
    EXPECT_EQ(parse_cf_html(*changed.html)->source_url, "http://b");
    EXPECT_EQ(changed.source_url, "http://b");

    // The same URL again: merged without an override, so an unchanged edit keeps the document.
    const HtmlMembers same = edit({old, "http://a"}, "<p>old</p>", "http://a");
    EXPECT_EQ(same.html, old);
    EXPECT_EQ(same.source_url, "http://a");
}

// Without new HTML the fragment stays the same and only the URL inside the document is replaced.
// Both ways of reading that URL have to agree.
TEST(HtmlEdit, UrlOnlyEditRewritesADocumentsSourceLine) {
    const std::string old = build_cf_html("<p>body</p>", "http://a");
    const HtmlMembers after = edit({old, "http://a"}, std::nullopt, "http://b");
    EXPECT_EQ(parse_cf_html(*after.html), (ParsedCfHtml{"<p>body</p>", std::string("http://b")}));
    EXPECT_EQ(cf_html_source_url(*after.html), "http://b");
    EXPECT_EQ(after.source_url, "http://b");
}

TEST(HtmlEdit, UrlOnlyEditLeavesOtherHtmlAlone) {
    struct Case {
        const char* name;
        HtmlMembers before;
        const char* new_url;
        HtmlMembers after;
    };
    const std::string document = build_cf_html("<p>d</p>", "http://a");
    // Plain HTML has no source line to rewrite, so only the record's URL changes. An empty URL is
    // still a given value: it is stored as an empty string, not as a missing one.
    const Case cases[] = {
        {"plain html", {"<p>plain</p>", "http://a"}, "http://b", {"<p>plain</p>", "http://b"}},
        {"same url", {document, "http://a"}, "http://a", {document, "http://a"}},
        {"no html", {std::nullopt, std::nullopt}, "http://b", {std::nullopt, "http://b"}},
        {"empty url", {document, "http://a"}, "", {build_cf_html(document, ""), ""}},
    };
    for (const Case& c : cases) {
        const HtmlMembers after = edit(c.before, std::nullopt, c.new_url);
        EXPECT_EQ(after.html, c.after.html) << c.name;
        EXPECT_EQ(after.source_url, c.after.source_url) << c.name;
    }
}

TEST(HtmlEdit, NothingGivenChangesNothing) {
    // Plain HTML is used here because it would show an unwanted wrap into CF_HTML.
    const HtmlMembers after = edit({"<p>x</p>", "http://a"}, std::nullopt, std::nullopt);
    EXPECT_EQ(after.html, "<p>x</p>");
    EXPECT_EQ(after.source_url, "http://a");
}

// Builds the input with the original picture path and also the expected output with the stored
// path, so the two texts differ only in that path.
std::string qq_text(const std::filesystem::path& image) {
    return "<QQRichEditFormat><EditElement type='0'>hi</EditElement>"
           "<EditElement type='3' filepath='" +
           image.string() + "'/></QQRichEditFormat>";
}

TEST(ImRichContent, StoresPicturesAndRendersThePlainText) {
    test::TempFolder folder;
    const std::filesystem::path picture = folder / "cache" / "a.png";
    test::write_test_file(picture, test::png_like("png"));
    // The test does not create this folder; storing the first picture has to.
    const std::filesystem::path images = folder / "data" / "Image";

    const ImRichEditResult result =
        persist_im_rich_content("notepad.exe", qq_text(picture), images);
    EXPECT_EQ(result.rich_text, qq_text(images / "a.png"));
    EXPECT_EQ(result.plain_text, "hi[图片]");
    // The copy keeps the file name and the exact bytes.
    EXPECT_EQ(test::read_test_file(images / "a.png"), test::png_like("png"));
}

TEST(ImRichContent, TheSourceProcessDecidesTheFamilyBeforeTheText) {
    test::TempFolder folder;
    const std::filesystem::path picture = folder / "cache" / "a.png";
    test::write_test_file(picture, test::png_like("png"));
    const std::filesystem::path images = folder / "data" / "Image";

    // In the WeChat family type 3 is a file: nothing is copied.
    const ImRichEditResult wechat = persist_im_rich_content("WeChat.exe", qq_text(picture), images);
    EXPECT_EQ(wechat, (ImRichEditResult{qq_text(picture), "hi[文件]"}));
    // This has to be checked before the next call, which creates the folder.
    EXPECT_FALSE(std::filesystem::exists(images));

    // An unknown process leaves the decision to the text's own envelope.
    const std::string wechat_text = "<WeChatRichEditFormat><EditElement type='1' filepath='" +
                                    picture.string() + "'/></WeChatRichEditFormat>";
    const ImRichEditResult by_text = persist_im_rich_content("notepad.exe", wechat_text, images);
    EXPECT_EQ(by_text.plain_text, "[图片]");
    EXPECT_TRUE(std::filesystem::exists(images / "a.png"));
}

// Text that cannot be parsed is returned as it is, with an empty rendering, rather than being
// dropped.
TEST(ImRichContent, UnparseableTextRendersNothing) {
    test::TempFolder folder;
    const ImRichEditResult result = persist_im_rich_content("", "not rich text", folder / "Image");
    EXPECT_EQ(result, (ImRichEditResult{"not rich text", ""}));
}

TEST(ImRichContent, AnEmptyRenderingKeepsThePreviousBody) {
    OptText rich = "<old/>";
    OptText body = "previous body";
    // The rich text is replaced even when its rendering is empty; only the body is protected, so
    // the clip does not lose its readable text.
    apply_im_rich_result({"<QQRichEditFormat/>", ""}, rich, body);
    EXPECT_EQ(rich, "<QQRichEditFormat/>");
    EXPECT_EQ(body, "previous body");

    apply_im_rich_result({"<QQRichEditFormat>x</QQRichEditFormat>", "x"}, rich, body);
    EXPECT_EQ(rich, "<QQRichEditFormat>x</QQRichEditFormat>");
    EXPECT_EQ(body, "x");

    OptText no_body;
    apply_im_rich_result({"<r/>", ""}, rich, no_body);
    // A missing body stays missing and does not turn into an empty string.
    EXPECT_EQ(no_body, std::nullopt);
}

}  // namespace
}  // namespace qm
