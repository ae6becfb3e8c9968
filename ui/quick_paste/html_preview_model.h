#pragma once
// The HTML preview of the quick-paste overlay: an HTML clip turned into a small, immutable
// document of paragraphs (styled text runs, line breaks, images), tables and rules, with its
// images already read and decoded. Everything is bounded: the input that is parsed, the nodes
// and depth walked, the characters, blocks and images kept and the decoded image bytes; content
// beyond a limit is dropped and the preview marked truncated, never failed. Built on the
// background executor, then handed to the UI thread, which only reads it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/content/content_image.h"
#include "ui/content/image_holders.h"
#include "ui/html_values/html_values.h"
#include "ui/quick_paste/html_preview_style.h"

namespace qm {

// The limits of one build.
inline constexpr std::size_t kHtmlPreviewMaxInputBytes = 1024 * 1024;  // parsed at most
inline constexpr std::size_t kHtmlPreviewChunkBytes = 1024;           // fed per step
inline constexpr std::uint32_t kHtmlPreviewMaxNodes = 12000;
inline constexpr std::uint32_t kHtmlPreviewMaxDepth = 96;
inline constexpr std::uint32_t kHtmlPreviewMaxChars = 16000;  // Unicode scalar values
inline constexpr std::uint32_t kHtmlPreviewMaxBlocks = 512;
inline constexpr std::uint32_t kHtmlPreviewMaxImages = 64;
// The decoded images of one preview share this budget (estimate_content_bytes).
inline constexpr std::uint64_t kHtmlPreviewImageBudget = 32ull * 1024 * 1024;

enum class ListMarkerKind : std::uint8_t { None, Bullet, Ordered };

struct ListMarker {
    ListMarkerKind kind = ListMarkerKind::None;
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

struct HtmlTextRun {
    std::string text;  // UTF-8
    HtmlRunStyle style;

    bool operator==(const HtmlTextRun&) const = default;
};

struct HtmlImageInline {
    std::string alt;  // possibly empty
    HtmlImageSource source;

    bool operator==(const HtmlImageInline&) const = default;
};

struct HtmlLineBreak {
    bool operator==(const HtmlLineBreak&) const = default;
};

using HtmlInline = std::variant<HtmlTextRun, HtmlImageInline, HtmlLineBreak>;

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

// The built preview. `images` maps an image key (html_image_key) to the decoded image kept for
// it; the lease keeps those images registered while the preview lives.
struct OverlayHtmlPreview {
    std::vector<HtmlPreviewBlock> blocks;
    bool truncated = false;
    std::map<std::string, ContentImage, std::less<>> images;
    ImageLeaseHandle holder_lease;
};

// The key a source's image is kept under: the path of a local source, the whole URI of a data:
// source; none for the sources that are never loaded.
std::optional<std::string> html_image_key(const HtmlImageSource& source);

// The source of every image inline, in document order, table cells row by row, cell by cell.
std::vector<HtmlImageSource> collect_html_image_sources(const std::vector<HtmlPreviewBlock>& blocks);

// The decoded images of the blocks' image sources by key: each local file or data: URI read
// and decoded once (for its first occurrence), in document order, an image kept while the
// images kept so far leave room for it within kHtmlPreviewImageBudget (a later, smaller one
// may still fit). Other sources are never read.
std::map<std::string, ContentImage, std::less<>> load_html_preview_images(
    const std::vector<HtmlPreviewBlock>& blocks);

// The preview of a stored HTML text (a CF_HTML document or plain HTML). Never fails. Reads
// local image files, so it runs on the background executor; the kept images are leased from
// `holders` (no lease when it is null).
OverlayHtmlPreview build_overlay_html_preview(std::shared_ptr<HolderRegistry> holders,
                                              std::string_view html);

}  // namespace qm
