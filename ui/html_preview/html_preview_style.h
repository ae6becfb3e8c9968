#pragma once
// The computed text style of the HTML preview: while the preview walks a parsed document, each
// element's style is derived from its parent's, its tag name, a few presentational attributes
// (`hidden`, `align`, a `font` element's `color`, `face` and `size`) and the declarations of its
// `style` attribute. Only a small fixed set of tags and properties is understood; everything
// else leaves the style as inherited. Pure: no state, no allocation beyond the results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/html_values/html_values.h"

namespace qm {

// How an element's text treats white space. The numbers are part of the contract.
enum class WhiteSpaceMode : std::uint8_t {
    Normal = 0,   // runs of white space collapse to one space
    Pre = 1,      // kept exactly
    PreLine = 2,  // line feeds kept, other runs collapse
};

// The alignment of the paragraphs an element opens. The numbers are part of the contract.
enum class TextAlign : std::uint8_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Justify = 3,
};

// Every field is inherited by the children. The default value is the style of the document's
// root: no family or size of its own, weight 400, nothing decorated, shown, Normal, Left.
struct HtmlTextStyle {
    std::optional<std::string> font_family;
    std::optional<float> font_size;  // CSS pixels
    std::uint16_t weight = 400;      // 1..1000
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<Rgba8> color;
    std::optional<Rgba8> background;  // the children's runs carry it too
    bool hidden = false;              // the element and its subtree are not shown
    WhiteSpaceMode white_space = WhiteSpaceMode::Normal;
    TextAlign align = TextAlign::Left;

    bool operator==(const HtmlTextStyle&) const = default;
};

// One attribute of a parsed element: its local name (without any namespace or prefix) and its
// value as the parser decoded it.
struct HtmlPreviewAttribute {
    std::string local_name;
    std::string value;
};

// What the style reads of a parsed element: its local tag name, as the HTML parser gives it
// (lower case for HTML elements), and its attributes in document order.
struct HtmlElement {
    std::string local_name;
    std::vector<HtmlPreviewAttribute> attributes;
};

// The size, in CSS pixels, of text whose parent has no size of its own.
inline constexpr float kHtmlBaseFontSize = 14.0f;
// Every computed font size lies in this range.
inline constexpr float kHtmlMinFontSize = 6.0f;
inline constexpr float kHtmlMaxFontSize = 96.0f;

// The style of a node under `parent`. `element` is null for a text node or any other node that
// is not an element (the document itself among them): those inherit the parent unchanged.
HtmlTextStyle compute_html_text_style(const HtmlElement* element, const HtmlTextStyle& parent);

// The value of the element's first attribute with this local name, or nothing.
std::optional<std::string_view> html_attribute(const HtmlElement& element, std::string_view name);

// A CSS font size in pixels: a keyword (xx-small .. xx-large, smaller and larger relative to
// `base`), or a number with the unit rem (of 14 px), em (of `base`), %, pt or px, or without a
// unit. Nothing unless the size is finite and above 0; the size is then held to 6..96.
std::optional<float> parse_css_font_size(std::string_view text, float base);
// left/start, center, right/end, justify (in lower case, white space around allowed).
std::optional<TextAlign> parse_text_align(std::string_view text);
// The first family of a CSS family list, without quotes: 1 to 128 bytes of valid UTF-8 with no
// control character; nothing otherwise.
std::optional<std::string> parse_font_family(std::string_view text);

}  // namespace qm
