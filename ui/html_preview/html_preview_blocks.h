#pragma once
// The document of the HTML preview: what an HTML clip becomes once it is parsed and walked:
// paragraphs of styled text runs, line breaks and image references, tables of cells and rules,
// and the fixed limits of one build. Plain values, built once and never changed, compared by
// value. Pictures are not part of it (html_preview_model.h adds them).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/html_values/html_values.h"
#include "ui/html_preview/html_preview_style.h"

namespace qm {

// The limits of one build.
inline constexpr std::size_t kHtmlPreviewMaxInputBytes = 1024 * 1024;  // parsed at most
inline constexpr std::size_t kHtmlPreviewChunkBytes = 1024;           // fed per step
inline constexpr std::uint32_t kHtmlPreviewMaxNodes = 12000;
inline constexpr std::uint32_t kHtmlPreviewMaxDepth = 96;
inline constexpr std::uint32_t kHtmlPreviewMaxChars = 16000;  // Unicode scalar values
inline constexpr std::uint32_t kHtmlPreviewMaxBlocks = 512;
inline constexpr std::uint32_t kHtmlPreviewMaxImages = 64;

enum class PreviewListMarkerKind : std::uint8_t { None, Bullet, Ordered };

struct ListMarker {
    PreviewListMarkerKind kind = PreviewListMarkerKind::None;
    std::int64_t number = 0;  // Ordered only

    bool operator==(const ListMarker&) const = default;
};

// What a text run draws with; an unset value only equals an unset value.
struct HtmlRunStyle {
    std::optional<std::string> font_family;
    std::optional<float> font_size;  // CSS pixels
    std::uint16_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<Rgba8> color;
    std::optional<Rgba8> background;

    bool operator==(const HtmlRunStyle&) const = default;
};

// The run fields of a computed style.
HtmlRunStyle html_run_style(const HtmlTextStyle& style);

struct HtmlPreviewRun {
    std::string text;  // UTF-8
    HtmlRunStyle style;

    bool operator==(const HtmlPreviewRun&) const = default;
};

struct HtmlImageInline {
    std::string alt;  // possibly empty
    HtmlImageSource source;

    bool operator==(const HtmlImageInline&) const = default;
};

struct HtmlLineBreak {
    bool operator==(const HtmlLineBreak&) const = default;
};

using HtmlInline = std::variant<HtmlPreviewRun, HtmlImageInline, HtmlLineBreak>;

struct HtmlParagraph {
    ListMarker marker;
    std::vector<HtmlInline> inlines;
    std::uint32_t indent = 0;       // list nesting level
    std::uint32_t quote_depth = 0;  // enclosing blockquotes
    bool pre = false;               // opened under white-space Pre: drawn in a monospace font
    TextAlign align = TextAlign::Left;

    bool operator==(const HtmlParagraph&) const = default;
};

struct HtmlPreviewBlock;

struct HtmlTableCell {
    std::vector<HtmlPreviewBlock> blocks;
    bool header = false;  // a th

    bool operator==(const HtmlTableCell&) const;
};

struct HtmlTable {
    std::vector<std::vector<HtmlTableCell>> rows;

    bool operator==(const HtmlTable&) const;
};

struct HtmlRule {
    bool operator==(const HtmlRule&) const = default;
};

struct HtmlPreviewBlock {
    std::variant<HtmlParagraph, HtmlTable, HtmlRule> value;

    bool operator==(const HtmlPreviewBlock&) const;
};

// The key a source's image is kept under: the path of a local source, the whole URI of a data:
// source; none for the sources that are never loaded.
std::optional<std::string> html_image_key(const HtmlImageSource& source);

// The source of every image inline, in document order, table cells row by row, cell by cell.
std::vector<HtmlImageSource> collect_html_image_sources(const std::vector<HtmlPreviewBlock>& blocks);

}  // namespace qm
