// The HTML preview's computed text style: what each tag, presentational attribute and style
// declaration does to the style inherited from the parent, what is ignored, and hostile input
// (megabyte attributes, broken declarations, extreme numbers, malformed UTF-8).
#include "ui/html_preview/html_preview_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// Readable failures: every field of a style on one line.
void PrintTo(const HtmlTextStyle& s, std::ostream* os) {
    // GoogleTest finds PrintTo by argument-dependent lookup when same_style calls PrintToString.
    // An absent colour prints as "none", so it can't be mistaken for black or for a colour with
    // alpha 0.
    const auto rgba = [](const std::optional<Rgba8>& c) {
        return c ? "(" + std::to_string(c->r) + "," + std::to_string(c->g) + "," +
                       std::to_string(c->b) + "," + std::to_string(c->a) + ")"
                 : std::string("none");
    };
    *os << "{family=" << (s.font_family ? "'" + *s.font_family + "'" : std::string("none"))
        << " size=" << (s.font_size ? std::to_string(*s.font_size) : std::string("none"))
        << " weight=" << s.weight << " italic=" << s.italic << " underline=" << s.underline
        << " strike=" << s.strikethrough << " color=" << rgba(s.color)
        << " background=" << rgba(s.background) << " hidden=" << s.hidden
        << " white_space=" << static_cast<int>(s.white_space)
        << " align=" << static_cast<int>(s.align) << "}";
}

namespace {

// Channels run red, green, blue, alpha. kLime is the CSS colour with green at 255; CSS "green" is
// the darker 0,128,0 and would not compare equal.
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kLime{0, 255, 0, 255};
constexpr Rgba8 kYellow{255, 255, 0, 255};

// Tag, names and values go in exactly as written, with no lower-casing and no removal of
// duplicates. The cases on upper-case names and on repeated attributes depend on that.
HtmlElement element(std::string tag, std::vector<HtmlPreviewAttribute> attributes = {}) {
    return HtmlElement{std::move(tag), std::move(attributes)};
}

HtmlElement styled(std::string tag, std::string declarations) {
    // The declarations become the single style attribute, so whatever differs from the parent
    // comes from the tag or from this text. Broken text and malformed bytes pass through
    // untouched.
    return element(std::move(tag), {{"style", std::move(declarations)}});
}

// A copy of `style` changed by `change`.
HtmlTextStyle with(HtmlTextStyle style, const std::function<void(HtmlTextStyle&)>& change) {
    // The style arrives by value, so the caller's object stays as it was and one root or parent
    // can serve as the base of many expected results.
    change(style);
    return style;
}

// Every field but the size keeps the root's value, so a case built on this also checks that
// nothing else moved.
HtmlTextStyle sized(float size) {
    HtmlTextStyle style;
    style.font_size = size;
    return style;
}

// Sizes are products of floats: equal within a thousandth of a pixel.
::testing::AssertionResult same_style(const HtmlTextStyle& actual, const HtmlTextStyle& expected) {
    // Both styles are copied because the sizes are removed before the remaining fields are
    // compared with ==. The originals stay intact for the failure message.
    HtmlTextStyle a = actual;
    HtmlTextStyle e = expected;
    // The presence check comes first: once both sides agree, testing a alone is enough before both
    // are dereferenced. A missing size therefore differs from any number, even the 14 px base, and
    // a NaN size fails because its comparison is false.
    const bool sizes_match = a.font_size.has_value() == e.font_size.has_value() &&
                             (!a.font_size || std::abs(*a.font_size - *e.font_size) <= 1e-3f);
    a.font_size.reset();
    e.font_size.reset();
    // Comparing the whole struct means a field added to HtmlTextStyle is checked here as soon as
    // its operator== covers it.
    if (sizes_match && a == e) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\n  actual:   " << ::testing::PrintToString(actual)
                                         << "\n  expected: " << ::testing::PrintToString(expected);
}

// One row: the element, the style it inherits and the style it must end up with. Rows are
// brace-initialised by position, and parent and expected share a type, so swapping them would
// still compile. The name is a plain pointer and has to outlive the row, as string literals do.
struct StyleCase {
    const char* name;
    HtmlElement element;
    HtmlTextStyle parent;
    HtmlTextStyle expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name tells
// which one failed. The element goes in by address because a null pointer stands for a node that
// is not an element.
void expect_styles(const std::vector<StyleCase>& cases) {
    for (const StyleCase& c : cases) {
        EXPECT_TRUE(same_style(compute_html_text_style(&c.element, c.parent), c.expected))
            << c.name;
    }
}

// A parent with every field away from the root's value.
HtmlTextStyle rich_parent() {
    // Starting from these values, "left alone" and "reset to the default" give different results,
    // which the root as parent could not show. The hidden field is not set here; the inheritance
    // test adds it through hidden_parent.
    HtmlTextStyle s;
    s.font_family = "Georgia";
    s.font_size = 20;
    s.weight = 700;
    s.italic = true;
    s.underline = true;
    s.strikethrough = true;
    s.color = kBlue;
    s.background = kLime;
    s.white_space = WhiteSpaceMode::PreLine;
    s.align = TextAlign::Justify;
    return s;
}

TEST(HtmlPreviewStyleInheritance, ChildrenKeepEveryFieldOfTheParent) {
    // The defaults are pinned first because the other tests use a default-constructed style as
    // their baseline. Family, size and both colours start out absent rather than holding a value;
    // a size is worked out from the 14 px base only when something has to scale it.
    const HtmlTextStyle root;
    EXPECT_FALSE(root.font_family || root.font_size || root.color || root.background);
    EXPECT_EQ(root.weight, 400);
    EXPECT_FALSE(root.italic || root.underline || root.strikethrough || root.hidden);
    EXPECT_EQ(root.white_space, WhiteSpaceMode::Normal);
    EXPECT_EQ(root.align, TextAlign::Left);

    const HtmlTextStyle parent = rich_parent();
    // Being hidden passes down and a child can't undo it: the row with "display: block;
    // visibility: visible" still expects hidden. Code that let these values write false would show
    // text inside a hidden parent.
    const HtmlTextStyle hidden_parent = with(parent, [](auto& s) { s.hidden = true; });
    // A node that is not an element (text, the document) takes the parent unchanged.
    EXPECT_TRUE(same_style(compute_html_text_style(nullptr, parent), parent));
    EXPECT_TRUE(same_style(compute_html_text_style(nullptr, hidden_parent), hidden_parent));
    expect_styles({
        {"span", element("span"), parent, parent},
        {"unknown tag", element("blink"), parent, parent},
        {"hidden parent, shown child", styled("span", "display: block; visibility: visible"),
         hidden_parent, hidden_parent},
        {"unknown attributes", element("div", {{"title", "x"}, {"class", "bold"}}), parent, parent},
    });
}

TEST(HtmlPreviewStyleTags, EachTagSetsItsField) {
    const HtmlTextStyle root;
    const auto bold = with(root, [](auto& s) { s.weight = 700; });
    const auto italic = with(root, [](auto& s) { s.italic = true; });
    const auto underline = with(root, [](auto& s) { s.underline = true; });
    const auto strike = with(root, [](auto& s) { s.strikethrough = true; });
    // A heading changes two fields, size and weight, so both are set in the expected style.
    const auto heading = [](float size) {
        return with(sized(size), [](auto& s) { s.weight = 700; });
    };
    // The heading factors can be read off the rows with a parent of 20: 2, 1.5, 1.17, 1, 0.83 and
    // 0.67 for h1 to h6, so h3 gives 23.4. big multiplies by 1.2 and small by 0.8, hence 14 * 0.8
    // = 11.2. The result is then held to 6..96: h1 at 60 would be 120 and becomes 96, h6 at 6
    // would be 4.02 and becomes 6.
    std::vector<StyleCase> cases = {
        {"pre", element("pre"), root,
         with(root, [](auto& s) { s.white_space = WhiteSpaceMode::Pre; })},
        {"mark", element("mark"), root, with(root, [](auto& s) { s.background = kYellow; })},
        {"center", element("center"), root,
         with(root, [](auto& s) { s.align = TextAlign::Center; })},
        // Headings scale the parent's size; without one the base is 14 px.
        {"h1 at 20", element("h1"), sized(20), heading(40)},
        {"h2 at 20", element("h2"), sized(20), heading(30)},
        {"h3 at 20", element("h3"), sized(20), heading(23.4f)},
        {"h4 at 20", element("h4"), sized(20), heading(20)},
        {"h5 at 20", element("h5"), sized(20), heading(16.6f)},
        {"h6 at 20", element("h6"), sized(20), heading(13.4f)},
        {"h1 at the base size", element("h1"), root, heading(28)},
        {"h1 held to 96", element("h1"), sized(60), heading(96)},
        {"h6 held to 6", element("h6"), sized(6), heading(6)},
        {"h7 is no heading", element("h7"), sized(20), sized(20)},
        {"big", element("big"), sized(10), sized(12)},
        {"small at the base size", element("small"), root, sized(11.2f)},
        {"small held to 6", element("small"), sized(6), sized(6)},
        {"big held to 96", element("big"), sized(90), sized(96)},
    };
    // th is bold and nothing more: the expected style keeps the root's left alignment, so a header
    // cell is not centred here.
    for (const char* tag : {"b", "strong", "th"}) {
        cases.push_back({tag, element(tag), root, bold});
    }
    for (const char* tag : {"i", "em", "dfn", "var", "cite"}) {
        cases.push_back({tag, element(tag), root, italic});
    }
    for (const char* tag : {"u", "ins"}) {
        cases.push_back({tag, element(tag), root, underline});
    }
    for (const char* tag : {"s", "del", "strike"}) {
        cases.push_back({tag, element(tag), root, strike});
    }
    // These tags leave the style alone when they carry no attributes. A link gets neither colour
    // nor underline, sup does not shrink, and td lacks the weight that th has.
    for (const char* tag : {"span", "a", "td", "div", "p", "font", "sup"}) {
        cases.push_back({tag, element(tag), root, root});
    }
    expect_styles(cases);
}

TEST(HtmlPreviewStyleAttributes, HiddenAndAlign) {
    const HtmlTextStyle root;
    // Presence of the attribute decides and its value is not read, which is why hidden="false"
    // hides as well.
    const auto hidden = with(root, [](auto& s) { s.hidden = true; });
    const auto right = with(root, [](auto& s) { s.align = TextAlign::Right; });
    // The rows fix the order of effects: tag, then attributes, then style declarations. center
    // with align="right" ends up right, and align="right" with "text-align: left" ends up left,
    // which equals the root. The align value is trimmed and lower-cased before it is parsed, since
    // parse_text_align itself refuses "Center". An unknown value leaves the inherited alignment in
    // place.
    expect_styles({
        {"hidden without value", element("span", {{"hidden", ""}}), root, hidden},
        {"hidden=false still hides", element("p", {{"hidden", "false"}}), root, hidden},
        {"align upper case", element("p", {{"align", "CENTER"}}), root,
         with(root, [](auto& s) { s.align = TextAlign::Center; })},
        {"align with white space", element("div", {{"align", " right\t"}}), root, right},
        {"align end", element("div", {{"align", "End"}}), root, right},
        {"align justify", element("td", {{"align", "justify"}}), root,
         with(root, [](auto& s) { s.align = TextAlign::Justify; })},
        {"align not understood", element("p", {{"align", "middle"}}), right, right},
        {"align replaces the tag's", element("center", {{"align", "right"}}), root, right},
        {"style after align", element("p", {{"align", "right"}, {"style", "text-align: left"}}),
         root, root},
        // Only the first attribute of a name counts.
        {"first style attribute",
         element("span", {{"style", "color: red"}, {"style", "color: blue"}}), root,
         with(root, [](auto& s) { s.color = kRed; })},
    });
    // The lookup returns the first match and compares names exactly, so "A" is not found as "a"
    // and callers need names already in lower case. A missing attribute gives nullopt, which
    // differs from an empty value; the valueless hidden attribute needs that difference.
    const HtmlElement e = element("x", {{"a", "1"}, {"b", "2"}, {"a", "3"}});
    EXPECT_EQ(html_attribute(e, "a"), "1");
    EXPECT_EQ(html_attribute(e, "b"), "2");
    EXPECT_EQ(html_attribute(e, "c"), std::nullopt);
    EXPECT_EQ(html_attribute(element("x", {{"A", "1"}}), "a"), std::nullopt);
}

TEST(HtmlPreviewStyleAttributes, FontElement) {
    const HtmlTextStyle root;
    // Colour and face treat bad input differently. A colour that can't be read keeps the inherited
    // one, while a face that is empty or refused removes the inherited family, so Georgia becomes
    // none. The literal with \x01 is split in two because a hex escape would otherwise swallow the
    // "a" that follows it.
    const HtmlTextStyle family = with(root, [](auto& s) { s.font_family = "Georgia"; });
    // An unsigned size picks a step from 1 to 7, and a signed one is added to 3 first: "+1" is
    // step 4 and 18 px, "-1" is step 2 and 13 px, "-9" comes to -6 and is held to step 1 and 10
    // px. The parent's size plays no part, so "+2" under a 48 px parent still gives step 5 and 24
    // px.
    const auto font_size = [](const char* size) { return element("font", {{"size", size}}); };
    // Two limits meet in the large numbers. "2147483648" does not fit 32 bits and is ignored, so
    // the parent's 20 stays. "+2147483647" does fit, but adding 3 would overflow a 32-bit int, so
    // the sum must be widened or saturated before it is held to step 7.
    expect_styles({
        {"color", element("font", {{"color", "#ff0000"}}), root,
         with(root, [](auto& s) { s.color = kRed; })},
        {"color not understood", element("font", {{"color", "reddish"}}), rich_parent(),
         rich_parent()},
        {"face, first family", element("font", {{"face", "'Segoe UI', Arial"}}), root,
         with(root, [](auto& s) { s.font_family = "Segoe UI"; })},
        {"empty face clears the family", element("font", {{"face", "\"\""}}), family, root},
        {"control character in face",
         element("font", {{"face",
                           "Ari\x01"
                           "al"}}),
         family, root},
        {"size 3", font_size("3"), root, sized(16)},
        {"size trimmed", font_size(" 5 "), root, sized(24)},
        {"size 1", font_size("1"), root, sized(10)},
        {"size 0 held to 1", font_size("0"), root, sized(10)},
        {"size 99 held to 7", font_size("99"), root, sized(48)},
        {"size +4 is 7", font_size("+4"), root, sized(48)},
        {"size +1 is 4", font_size("+1"), root, sized(18)},
        {"size -1 is 2", font_size("-1"), root, sized(13)},
        {"size -9 held to 1", font_size("-9"), root, sized(10)},
        {"size +2 counts from 3, not the parent", font_size("+2"), sized(48), sized(24)},
        {"size x", font_size("x"), sized(20), sized(20)},
        {"size 2.5", font_size("2.5"), sized(20), sized(20)},
        {"size +-1", font_size("+-1"), sized(20), sized(20)},
        {"size empty", font_size(""), sized(20), sized(20)},
        {"size beyond 32 bits", font_size("2147483648"), sized(20), sized(20)},
        {"size +largest saturates", font_size("+2147483647"), root, sized(48)},
        {"size -smallest", font_size("-2147483648"), root, sized(10)},
        {"style after the font's size",
         element("font", {{"size", "7"}, {"style", "font-size: 10px"}}), root, sized(10)},
        // color, face and size mean nothing on other elements.
        {"span ignores font attributes",
         element("span", {{"color", "red"}, {"face", "Arial"}, {"size", "7"}}), family, family},
    });
}

TEST(HtmlPreviewStyleDeclarations, ColoursVisibilityAndText) {
    const HtmlTextStyle root;
    // Rows for values that must be ignored mostly start from this parent, where a wrongly reset
    // field shows up. Rows for values that take effect mostly start from the root.
    const HtmlTextStyle parent = rich_parent();
    // Property names and colour keywords work in any case. The "!important" suffix is dropped,
    // with or without a space before it, but just in lower case: "red !IMPORTANT" stays whole, is
    // no colour, and the declaration changes nothing.
    const auto red = with(root, [](auto& s) { s.color = kRed; });
    // Hiding is the exception to "the later declaration wins": "display: none; display: block"
    // stays hidden, because a visible value does not clear the flag. "visibility: collapse" counts
    // as hidden too.
    const auto hidden = with(root, [](auto& s) { s.hidden = true; });
    // Several CSS values share one mode: pre, pre-wrap and break-spaces give Pre, while nowrap
    // gives Normal, so the nowrap row goes from Pre back to the root's style. "inherit" is not
    // recognised, and its row keeps the parent's mode because the declaration is skipped.
    const auto pre = with(root, [](auto& s) { s.white_space = WhiteSpaceMode::Pre; });
    // oblique is stored as italic, there being one flag for both. "normal" does clear the flag,
    // even when the i tag has just set it, since declarations come after the tag.
    const auto italic = with(root, [](auto& s) { s.italic = true; });
    expect_styles({
        {"color", styled("span", "color: red"), root, red},
        {"color in upper case", styled("span", "COLOR: RED"), root, red},
        {"color !important", styled("span", "color: red !important"), root, red},
        {"color !important without space", styled("span", "color:red!important"), root, red},
        {"upper-case IMPORTANT stays", styled("span", "color: red !IMPORTANT"), parent, parent},
        {"color not understood", styled("span", "color: reddish"), parent, parent},
        {"background", styled("span", "background: #00ff00"), root,
         with(root, [](auto& s) { s.background = kLime; })},
        {"background-color", styled("span", "background-color: rgb(0, 0, 255)"), root,
         with(root, [](auto& s) { s.background = kBlue; })},
        {"background shorthand with more", styled("span", "background: url(x.png) red"), parent,
         parent},
        {"display none", styled("div", "display: none"), root, hidden},
        {"display none, then block", styled("div", "display: none; display: block"), root, hidden},
        {"display block", styled("div", "display: block"), root, root},
        {"visibility hidden", styled("span", "visibility: hidden"), root, hidden},
        {"visibility collapse", styled("tr", "visibility: collapse"), root, hidden},
        {"visibility visible", styled("span", "visibility: visible"), root, root},
        {"font-style italic", styled("span", "font-style: italic"), root, italic},
        {"font-style oblique", styled("span", "font-style: Oblique"), root, italic},
        {"font-style normal clears", styled("i", "font-style: normal"), root, root},
        {"font-style other", styled("span", "font-style: slanted"), italic, italic},
        {"text-align", styled("p", "text-align: center"), root,
         with(root, [](auto& s) { s.align = TextAlign::Center; })},
        {"text-align start", styled("p", "text-align: START"), parent,
         with(parent, [](auto& s) { s.align = TextAlign::Left; })},
        {"text-align other", styled("p", "text-align: middle"), parent, parent},
        {"white-space pre", styled("span", "white-space: pre"), root, pre},
        {"white-space pre-wrap", styled("span", "white-space: pre-wrap"), root, pre},
        {"white-space break-spaces", styled("span", "white-space: break-spaces"), root, pre},
        {"white-space pre-line", styled("span", "white-space: pre-line"), root,
         with(root, [](auto& s) { s.white_space = WhiteSpaceMode::PreLine; })},
        {"white-space normal", styled("pre", "white-space: normal"), root, root},
        {"white-space nowrap", styled("span", "white-space: nowrap"), pre, root},
        {"white-space other", styled("span", "white-space: inherit"), pre, pre},
        {"underline", styled("span", "text-decoration: underline"), root,
         with(root, [](auto& s) { s.underline = true; })},
        {"both decorations", styled("span", "text-decoration: line-through\tUNDERLINE red"), root,
         with(root,
              [](auto& s) {
                  // The decoration value is split at white space and each token is matched whole,
                  // so "line-through", a tab, "UNDERLINE" and "red" set both flags and the colour
                  // is passed over, while "underlined" matches nothing. Tokens can add a line but
                  // not remove one: "none" leaves the parent's decorations as they are.
                  s.underline = true;
                  s.strikethrough = true;
              })},
        {"text-decoration-line", styled("span", "text-decoration-line: line-through"), root,
         with(root, [](auto& s) { s.strikethrough = true; })},
        {"decoration none keeps the parent's", styled("span", "text-decoration: none"), parent,
         parent},
        {"decoration token must match whole", styled("span", "text-decoration: underlined"), root,
         root},
        // Later declarations win; an unusable one changes nothing.
        {"later colour wins", styled("span", "color: blue; color: red"), root, red},
        {"unusable later colour", styled("span", "color: red; color: nope"), root, red},
        {"property and value trimmed", styled("span", "  color  :   red  ;  "), root, red},
        {"declaration without colon", styled("span", "color red; font-style: italic"), root,
         italic},
        {"unknown properties", styled("span", "margin: 4px; font: bold 20px serif"), parent,
         parent},
        {"style after the tag", styled("b", "font-weight: normal"), root, root},
    });
}

TEST(HtmlPreviewStyleDeclarations, FontSizeWeightAndFamily) {
    // Zero and negative sizes are refused and the parent's size stays, whereas a positive size out
    // of range is held to 6..96: "1px" gives 6 and "200px" gives 96.
    const HtmlTextStyle root;
    // At 20 px the units can be told apart: 2em is 40, 50% is 10, larger is 20 * 1.2 = 24, but
    // 1.5rem is 14 * 1.5 = 21 whatever the parent has. Points count 4/3 px each, so 12pt is 16.
    const HtmlTextStyle at20 = sized(20);
    // An empty family clears the inherited one, with or without quotes. This differs from the
    // other properties, where an empty value is skipped.
    const HtmlTextStyle family = with(root, [](auto& s) { s.font_family = "Georgia"; });
    // Weights are whole numbers from 1 to 1000, and anything outside is ignored, not held to the
    // nearest bound. From the root's 400, "lighter" gives 300 and "bolder" gives 700.
    const auto weight = [](std::uint16_t w) {
        return with(HtmlTextStyle{}, [w](auto& s) { s.weight = w; });
    };
    const auto w700 = weight(700);
    // The h1 and h2 rows require the parent's size to be kept apart from the size the tag has just
    // produced. h1 under 20 px first becomes 40; taking 2em from that would give 80, while the
    // expected 40 is 2 * 20. The tag's weight of 700 survives, as font-size replaces just the
    // size. Keywords match in any case, yet a family name must reach the result with its case
    // intact.
    expect_styles({
        {"font-size 200px held", styled("span", "font-size: 200px"), root, sized(96)},
        {"font-size 1px held", styled("span", "font-size: 1px"), root, sized(6)},
        {"font-size -1px", styled("span", "font-size: -1px"), at20, at20},
        {"font-size 0", styled("span", "font-size: 0"), at20, at20},
        {"font-size 2em of the parent", styled("span", "font-size: 2em"), at20, sized(40)},
        {"font-size rem of 14", styled("span", "font-size: 1.5rem"), at20, sized(21)},
        {"font-size percent", styled("span", "font-size: 50%"), at20, sized(10)},
        {"font-size pt", styled("span", "font-size: 12pt"), root, sized(16)},
        {"font-size no unit", styled("span", "font-size: 18"), root, sized(18)},
        {"font-size keyword", styled("span", "font-size: X-Large"), root, sized(24)},
        {"font-size larger", styled("span", "font-size: larger"), at20, sized(24)},
        {"font-size unknown unit", styled("span", "font-size: 12vw"), at20, at20},
        // The heading's own size is not the base of its em: the parent's is.
        {"h1 with 2em", styled("h1", "font-size: 2em"), at20,
         with(sized(40), [](auto& s) { s.weight = 700; })},
        {"h2 with 1em", styled("h2", "font-size: 1em"), at20,
         with(sized(20), [](auto& s) { s.weight = 700; })},
        {"font-weight bold", styled("span", "font-weight: bold"), root, w700},
        {"font-weight bolder", styled("span", "font-weight: BOLDER"), root, w700},
        {"font-weight normal", styled("strong", "font-weight: normal"), root, root},
        {"font-weight lighter", styled("span", "font-weight: lighter"), root, weight(300)},
        {"font-weight 600", styled("span", "font-weight: 600"), root, weight(600)},
        {"font-weight +600", styled("span", "font-weight: +600"), root, weight(600)},
        {"font-weight 1", styled("span", "font-weight: 1"), root, weight(1)},
        {"font-weight 1000", styled("span", "font-weight: 1000"), root, weight(1000)},
        {"font-weight 0", styled("span", "font-weight: 0"), w700, w700},
        {"font-weight 1001", styled("span", "font-weight: 1001"), w700, w700},
        {"font-weight -100", styled("span", "font-weight: -100"), w700, w700},
        {"font-weight 70000", styled("span", "font-weight: 70000"), w700, w700},
        {"font-weight 550.5", styled("span", "font-weight: 550.5"), w700, w700},
        {"font-weight semibold", styled("span", "font-weight: semibold"), w700, w700},
        {"font-family keeps its case", styled("span", "font-family: 'Courier New', monospace"),
         root, with(root, [](auto& s) { s.font_family = "Courier New"; })},
        {"font-family !important", styled("span", "font-family: Consolas !important"), root,
         with(root, [](auto& s) { s.font_family = "Consolas"; })},
        {"empty quoted family clears", styled("span", "font-family: ''"), family, root},
        {"empty family clears", styled("span", "font-family:"), family, root},
    });
}

TEST(HtmlPreviewStyleParsers, FontSize) {
    const struct {
        // The parser is called directly here, without the lower-casing the style attribute
        // applies. It trims white space around the value but allows none between number and unit,
        // so "12 px" is refused.
        const char* text;
        // em, %, smaller and larger multiply this base, and the rows with a base of 0 or -5 expect
        // them to fail. Keywords, px, pt and rem do not depend on it: "medium" with base 20 is 14,
        // and "2rem" with base 50 is 28.
        float base;
        // Refusal comes before clamping. "1e-30px" is a positive float and is raised to 6, but
        // "1e-50px" is too small for a float and is refused. Twenty nines fit a float and become
        // 96, "1e39px" does not fit, and "1e38em" at 96 overflows in the multiplication. The "e"
        // needs care too: "1e1px" is 10 px with an exponent, whereas "2em" is the number 2 with
        // the unit em.
        std::optional<float> expected;
    } cases[] = {
        {"xx-small", 20, 9},
        {"x-small", 20, 10},
        {"small", 20, 12},
        {"medium", 20, 14},
        {"large", 20, 18},
        {"x-large", 20, 24},
        {"xx-large", 20, 32},
        {"smaller", 20, 16},
        {"larger", 20, 24},
        {" \t medium\n", 20, 14},
        {"LARGE", 20, std::nullopt},  // only the style attribute lowers its values
        {"2rem", 50, 28},
        {"2em", 10, 20},
        {"150%", 10, 15},
        {"9pt", 10, 12},
        {"13.5px", 10, 13.5f},
        {"13.5", 10, 13.5f},
        {"+12px", 10, 12},
        {".5em", 20, 10},
        {"12.px", 10, 12},
        {"1e1px", 10, 10},
        {"12 px", 10, std::nullopt},
        {"px", 10, std::nullopt},
        {"em", 10, std::nullopt},
        {"%", 10, std::nullopt},
        {"", 10, std::nullopt},
        {"abc", 10, std::nullopt},
        {"--5px", 10, std::nullopt},
        {"nan", 10, std::nullopt},
        {"nanpx", 10, std::nullopt},
        {"inf", 10, std::nullopt},
        {"infinity", 10, std::nullopt},
        {"-inf", 10, std::nullopt},
        {"0x10px", 10, std::nullopt},
        {"1e39px", 10, std::nullopt},
        {"1e999px", 10, std::nullopt},
        {"1e-50px", 10, std::nullopt},
        {"1e-999px", 10, std::nullopt},
        {"1e38em", 96, std::nullopt},
        {"-1e39px", 10, std::nullopt},
        {"1e-30px", 10, 6},
        {"99999999999999999999px", 10, 96},
        {"larger", 0, std::nullopt},
        {"smaller", -5, std::nullopt},
        {"1em", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_css_font_size(c.text, c.base);
        // ASSERT stops the test at the first row where one side has a value and the other has
        // none. Past this line both agree, so checking got is enough before dereferencing both.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-4) << "'" << c.text << "'";
        }
    }
}

TEST(HtmlPreviewStyleParsers, TextAlignAndFontFamily) {
    const struct {
        const char* text;
        // The match is exact after trimming: "Center" and "left right" give nothing, and a stray
        // byte that is not UTF-8 is simply no match.
        std::optional<TextAlign> expected;
    } aligns[] = {
        {"left", TextAlign::Left},         {"start", TextAlign::Left},
        {"center", TextAlign::Center},     {"right", TextAlign::Right},
        {"end", TextAlign::Right},         {"justify", TextAlign::Justify},
        {"  center\n", TextAlign::Center}, {"Center", std::nullopt},
        {"centre", std::nullopt},          {"", std::nullopt},
        {"left right", std::nullopt},      {"\xff", std::nullopt},
    };
    for (const auto& c : aligns) {
        EXPECT_EQ(parse_text_align(c.text), c.expected) << "'" << c.text << "'";
    }

    const std::string max_name(128, 'x');
    // 126 letters plus a two-byte character make 128 bytes but 127 characters. With one more "x"
    // it is 129 bytes and 128 characters, and the expected refusal shows that the limit of 128
    // counts bytes.
    const std::string two_byte_end = std::string(126, 'x') + "\xc3\xa9";
    const struct {
        // A std::string, not a C string, because one row holds a NUL inside the name; its length
        // of 6 is passed explicitly, as the text would otherwise end after "Ari".
        std::string text;
        // The rows fix an order of steps: cut at the comma, trim, strip quotes of both kinds, then
        // check what is left. Spaces inside the quotes survive (" Padded "), so there is no second
        // trim. U+0085 at the end is trimmed before the control-character check and passes, but
        // inside the name it is refused. Too long, empty or malformed UTF-8 all give nullopt.
        std::optional<std::string> expected;
    } families[] = {
        {"Arial", "Arial"},
        {"  \"Times New Roman\" , serif", "Times New Roman"},
        {"'\"Mixed'\"", "Mixed"},
        {"' Padded '", " Padded "},
        {"Noto Sans \xe4\xb8\xad\xe6\x96\x87", "Noto Sans \xe4\xb8\xad\xe6\x96\x87"},
        {"a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},  // no-break space is no control character
        {"\xe3\x80\x80"
         "Arial\xe3\x80\x80",
         "Arial"},  // ideographic space trimmed
        {max_name, max_name},
        {max_name + "x", std::nullopt},
        {two_byte_end, two_byte_end},
        {two_byte_end + "x", std::nullopt},
        {"", std::nullopt},
        {"''", std::nullopt},
        {"\"'\"'", std::nullopt},
        {",Arial", std::nullopt},
        {"   , Arial", std::nullopt},
        {std::string("Ari\0al", 6), std::nullopt},
        {"Ari\tal", std::nullopt},
        {"Arial\x7f", std::nullopt},
        {"Ari\xc2\x85"
         "al",
         std::nullopt},                   // U+0085 inside
        {"Arial\xc2\x85", "Arial"},       // U+0085 is also white space: trimmed at the end
        {"Arial\xc2\x9f", std::nullopt},  // U+009F
        {"Arial\xff", std::nullopt},      // malformed UTF-8
        {"Ari\xc3", std::nullopt},        // cut UTF-8 sequence
    };
    for (const auto& c : families) {
        EXPECT_EQ(parse_font_family(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(HtmlPreviewStyleHostile, HugeBrokenAndMalformedInput) {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    const HtmlTextStyle parent = rich_parent();
    const HtmlTextStyle root;
    // Appends whole pieces until the target is reached, so the result may run over by less than
    // one piece; the reserve covers that. "color: blue; " has 13 bytes and is repeated 80660
    // times, giving 1048580 bytes. Ending on a whole piece matters, because the text added after
    // it must begin a new declaration. An empty piece would loop forever.
    const auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string text;
        text.reserve(bytes + piece.size());
        while (text.size() < bytes) {
            text += piece;
        }
        return text;
    };
    // Far above the 128-byte limit for a family. The expected result is no family at all: neither
    // a shortened name nor the parent's Georgia.
    const std::string long_family(kMegabyte, 'a');
    // A megabyte of nines is too large for a float and is refused, so 20 stays instead of 96. A
    // megabyte of sevens in the font's size attribute likewise does not fit 32 bits and is
    // ignored, not held to step 7, which would give 48.
    expect_styles({
        {"a megabyte of declarations, the last one wins",
         styled("span", repeated("color: blue; ", kMegabyte) + "color: red"), root,
         with(root, [](auto& s) { s.color = kRed; })},
        {"a megabyte of separators", styled("span", std::string(kMegabyte, ';')), parent, parent},
        {"a megabyte without a colon", styled("span", std::string(kMegabyte, 'c')), parent, parent},
        {"a megabyte of colons", styled("span", std::string(kMegabyte, ':')), parent, parent},
        {"a megabyte colour value", styled("span", "color: #" + std::string(kMegabyte, 'f')),
         parent, parent},
        {"a megabyte font size", styled("span", "font-size: " + std::string(kMegabyte, '9') + "px"),
         sized(20), sized(20)},
        {"a megabyte of decoration tokens",
         styled("span", "text-decoration:" + repeated(" overline", kMegabyte) + " underline"), root,
         with(root, [](auto& s) { s.underline = true; })},
        {"a megabyte family is refused and clears", styled("span", "font-family: " + long_family),
         parent, with(parent, [](auto& s) { s.font_family.reset(); })},
        {"a megabyte face", element("font", {{"face", long_family}}), parent,
         with(parent, [](auto& s) { s.font_family.reset(); })},
        {"a megabyte align", element("p", {{"align", std::string(kMegabyte, ' ') + "right"}}), root,
         with(root, [](auto& s) { s.align = TextAlign::Right; })},
        {"a megabyte font size attribute", element("font", {{"size", std::string(kMegabyte, '7')}}),
         parent, parent},
        {"broken declarations",
         styled("span",
                "color:; :red; ;;; color:#; color: rgb(; background: rgba(1,2; font-size: px; "
                "font-size: em; font-size: %; font-weight:; text-align:; white-space:; "
                "display:; visibility:; text-decoration:; font-style:; !important: red"),
         parent, parent},
        {"only !important", styled("span", "color: !important"), parent, parent},
        {"malformed UTF-8 around good declarations",
         styled("span",
                "\xff\xfe: x; color: red; font-family: \xff\xfe; font-weight: bold; "
                "text-decoration: \xc3 underline; text-align: \xe2\x80"),
         root,
         with(root,
              [](auto& s) {
                  // Bad bytes spoil just the declaration or token they stand in. The broken
                  // property name and text-align are skipped, the refused family leaves the root's
                  // empty one, and the underline token still counts after a broken one in the same
                  // value.
                  s.color = kRed;
                  s.weight = 700;
                  s.underline = true;
              })},
        {"malformed UTF-8 values change nothing",
         styled("span", "color: \xc3\x28; font-size: 12\xffpx; white-space: pre\xc3"), parent,
         parent},
        {"malformed UTF-8 in attributes",
         element("font", {{"align", "\xc3right"}, {"color", "\xe2\x82"}, {"size", "\xff"}}), parent,
         parent},
        {"Unicode white space trimmed",
         styled("span",
                "font-size:\xe3\x80\x80"
                "12px\xc2\xa0"),
         root, sized(12)},
        {"a huge em of a huge parent", styled("span", "font-size: 1e38em"), sized(96), sized(96)},
        {"a huge negative size", styled("span", "font-size: -1e30px"), sized(20), sized(20)},
    });
    // An element with very many attributes: the first of a name still wins.
    HtmlElement many = element("span");
    // Filler under another name, so that the lookup has to pass 100000 entries before it meets a
    // style attribute.
    for (int i = 0; i < 100000; ++i) {
        many.attributes.push_back({"data-x", "1"});
    }
    many.attributes.push_back({"style", "font-weight: 600"});
    many.attributes.push_back({"style", "font-weight: 300"});
    // 600 comes from the first style attribute; 300 would mean that the later one had replaced it,
    // and 400 that neither had been found.
    EXPECT_EQ(compute_html_text_style(&many, root).weight, 600);
}

}  // namespace
}  // namespace qm
