// The HTML edit document's value rules, messages and deep copy.

#include "ui/html_document/html_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Checks the edit document's value rules and its deep copy from the outside. Colours and
// references run through tables of text paired with the expected verdict, and each row is fed to
// the checker, so a new rule becomes a new row. The error messages are pinned together with the
// numeric order of their kinds. The copy test builds one document by hand, clones it, alters the
// clone and compares the source with a second hand-built document, so any storage the two still
// share would show up as a difference.
struct ColorCase {
    std::string text;
    bool inert;
};

// Hex colours need exactly 3, 4, 6 or 8 digits after the hash, so "#ff" and "#fffff" fail.
// Keywords match in any letter case, but function names must be lower case: "Transparent" passes
// and "RGB(1,2,3)" does not. Nested functions, escapes, exponents and unbalanced parentheses are
// refused. Outer white space, Unicode blanks included, is ignored, yet blank text alone is no
// colour.
TEST(HtmlDocumentColor, InertColorRule) {
    const std::vector<ColorCase> cases = {
        {"#fff", true},
        {"#ffff", true},
        {"#ffffff", true},
        {"#ffffffff", true},
        {"#AbCdEf", true},
        {"#ff", false},
        {"#fffff", false},
        {"#ggg", false},
        {"#", false},
        {"red", true},
        {"Transparent", true},
        {"currentcolor", true},
        {"light-blue", false},
        {"rgb(1, 2, 3)", true},
        {"rgba(0,0,0,.5)", true},
        {"hsl(120 50% 50% / 0.3)", true},
        {"hsla(+1,-2%,3%,4)", true},
        {"RGB(1,2,3)", false},
        {"rgb(var(--x))", false},
        {"rgb(1,2,3", false},
        {"rgb(1,2,3))", false},
        {"url(x)", false},
        {"calc(1px)", false},
        {"\\72 ed", false},
        {"", false},
        {"   ", false},
        {"  red \t", true},
        {"\u3000#fff\u00a0", true},
        {"red blue", false},
        {"rgb(1e3,2,3)", false},
    };
    for (const ColorCase& c : cases) {
        EXPECT_EQ(is_inert_css_color(c.text), c.inert) << "colour '" << c.text << "'";
    }
}

// One text judged twice, since a link target and an image source accept different sets:
// "about:blank" is good just as a link, a base64 PNG data URL just as an image.
struct ReferenceCase {
    std::string text;
    bool link_ok;
    bool image_ok;
};

// Schemes are compared without regard to case, and leading spaces do not hide one. A drive path
// counts as an image source only with a letter and a slash or backslash after the colon, so
// "c:/a.png" passes while "C:a.png" and "1:/a.png" fail. Control characters are refused wherever
// they stand, U+0085 among them, but U+00A0 is accepted.
TEST(HtmlDocumentReference, SafeReferenceRule) {
    const std::vector<ReferenceCase> cases = {
        {"javascript:alert(1)", false, false},
        {"JAVASCRIPT:x", false, false},
        {"  javascript:x", false, false},
        {"vbscript:x", false, false},
        {"page.html#top", true, true},
        {"//host/path", true, true},
        {"", true, true},
        {"https://example.com/a?b=c", true, true},
        {"HTTP://EXAMPLE.COM", true, true},
        {"mailto:someone@example.com", true, true},
        {"tel:123", true, true},
        {"file:///tmp/a.png", true, true},
        {"cid:part1", true, true},
        {"about:blank", true, false},
        {"ABOUT:BLANK", true, false},
        {"about:blank#x", false, false},
        {"data:image/png;base64,iVBORw0KGgo=", false, true},
        {"DATA:IMAGE/GIF;base64,R0lGOD", false, true},
        {"data:image/svg+xml,<svg/>", false, false},
        {"data:text/html,<b>x</b>", false, false},
        {"C:\\pictures\\a.png", false, true},
        {"c:/a.png", false, true},
        {"C:a.png", false, false},
        {"1:/a.png", false, false},
        {"a\tb", false, false},
        {"https://x/\n", false, false},
        {"\nhttps://x/", false, false},
        {"https://x/\x7f", false, false},
        {"https://x/\u0085", false, false},
        {"https://x/\u00a0", true, true},
    };
    for (const ReferenceCase& c : cases) {
        // The second argument selects the image rule; false applies the link rule.
        const auto as_link = check_html_reference(c.text, false);
        const auto as_image = check_html_reference(c.text, true);
        EXPECT_EQ(as_link.has_value(), c.link_ok) << "link '" << c.text << "'";
        EXPECT_EQ(as_image.has_value(), c.image_ok) << "image '" << c.text << "'";
        // The error is read only when there is no value, because the EXPECT checks above do not
        // stop the loop on a mismatch.
        if (!as_link) {
            EXPECT_EQ(as_link.error(), HtmlEditError::UnsafeReference);
        }
        if (!as_image) {
            EXPECT_EQ(as_image.error(), HtmlEditError::UnsafeReference);
        }
    }
}

TEST(HtmlDocumentErrors, EveryKindHasItsMessage) {
    const std::vector<std::pair<HtmlEditError, std::string>> expected = {
        {HtmlEditError::RunGone, "HTML text run no longer exists"},
        {HtmlEditError::ImageGone, "HTML image no longer exists"},
        {HtmlEditError::BlockGone, "HTML block no longer exists"},
        {HtmlEditError::InvalidTextSelection, "HTML text selection is not a valid UTF-8 range"},
        {HtmlEditError::StaleSourceSelection,
         "HTML source selection no longer refers to an editable text span"},
        {HtmlEditError::InvalidHeadingLevel, "HTML header level must be between 1 and 6"},
        {HtmlEditError::UnsafeColor, "HTML color is not a supported inert CSS color"},
        {HtmlEditError::UnsafeReference,
         "HTML reference uses an unsafe scheme or contains control characters"},
        {HtmlEditError::UnsafeBlockStructure,
         "HTML block formatting cannot be changed safely in this source structure"},
        {HtmlEditError::TableCellBoundary,
         "Table cells cannot be joined or split: edit the text inside a cell"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The row's position doubles as the expected numeric value: RunGone is 0 and
        // TableCellBoundary is 9. Inserting or reordering a kind shifts the later values and fails
        // here.
        EXPECT_EQ(static_cast<std::size_t>(expected[i].first), i);
        EXPECT_EQ(html_edit_error_message(expected[i].first), expected[i].second);
    }
}

// A document with every kind of record filled in by hand, so that the copy is checked field by
// field without depending on the scanner.
HtmlEditDocument filled_document() {
    // The offsets filled in below are plain data: the copy test compares them with another call of
    // this function, never with a scan of the source.
    HtmlEditDocument d;
    d.caret_hint = 7;
    d.source = "<p><b>x</b><img src='a.png'><br></p>";
    HtmlInlineStyle style;
    style.color = "red";
    style.href = "x";
    style.bold = true;
    style.code = true;
    d.runs.push_back({"x", style, 6, 7, 0});
    HtmlBlock block;
    block.items = {{kHtmlItemTextRun, 0}, {kHtmlItemImage, 0}, {kHtmlItemLineBreak, 0}};
    block.source_start = 0;
    block.source_end = 36;
    block.kind = kHtmlBlockListItem;
    block.in_blockquote = true;
    block.list = kHtmlListBullet;
    block.indent = 3;
    d.blocks.push_back(block);
    HtmlImage image;
    image.src_attribute = HtmlAttribute{"src", "a.png", true, 17, 22, 12, 23, true, '\''};
    image.src = "a.png";
    // An empty title is set on purpose while the style stays unset, so the copy has to tell a
    // present but empty value from an absent one.
    image.title = "";
    image.width = 10;
    image.tag_start = 11;
    image.tag_end = 24;
    image.attributes_end = 23;
    d.images.push_back(image);
    d.opaque_elements.push_back({"custom", 1, 2});
    d.run_segments.push_back({{6, 7, 0, 1, true}});
    d.run_wrappers.push_back({{"b", "<b>"}});
    d.block_wrappers.push_back({{"div", "<div class=x>"}});
    d.block_wrapper_starts.push_back({0});
    d.breaks.push_back({0, 2, 24, 28});
    return d;
}

TEST(HtmlDocumentClone, CopyEqualsOriginalAndIsIndependent) {
    const HtmlEditDocument original = filled_document();
    HtmlEditDocument copy = clone_html_document(original);
    EXPECT_EQ(copy, original);
    ASSERT_TRUE(copy.caret_hint);
    EXPECT_EQ(*copy.caret_hint, 7u);
    EXPECT_TRUE(copy.images[0].title.has_value());
    EXPECT_FALSE(copy.images[0].style.has_value());

    // The three changes reach different depths: an optional inside a run's style, a list inside a
    // block and a string inside a list of lists. Each would show through in the original if that
    // level were shared.
    copy.runs[0].style.color.reset();
    copy.blocks[0].items.pop_back();
    copy.run_wrappers[0][0].opening_tag = "<i>";
    // The original is compared with a newly built document, as the changed copy can no longer
    // serve as the reference.
    EXPECT_EQ(original, filled_document());

    const HtmlInlineStyle style = clone_inline_style(original.runs[0].style);
    EXPECT_EQ(style, original.runs[0].style);
    EXPECT_EQ(HtmlInlineStyle{}, clone_inline_style(HtmlInlineStyle{}));
}

}  // namespace
}  // namespace qm
