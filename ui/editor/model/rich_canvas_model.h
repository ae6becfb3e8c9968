#pragma once
// What the rich editor's document canvas shows of a messenger document, and how it reads HTML
// images. A messenger document is shown as its editable text elements' text with one U+FFFC
// for every other shown node (images, files, emoji, elements the editor does not know); the
// position map says for every shown node where it lies on the canvas and in the rendered XML.
// An HTML image's local file path is found from its `src` (file URLs, drive, UNC and absolute
// paths), and its size from its width and height attributes and the inline CSS of its `style`.
//
// All pure; the rich editor (rich_editor.h) calls it on the UI thread when it builds the
// canvas nodes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "ui/html_document/html_document.h"

namespace qm {

// One shown node of a messenger document.
struct ImCanvasItem {
    bool is_object = false;
    // The node's kind has its two low bits clear (a text node shown as an object, an element of
    // no known kind); meaningful for objects only.
    bool is_protected = false;
    std::uint64_t node_id = 0;
    std::uint64_t canvas_start = 0;
    std::uint64_t canvas_end = 0;
    // The node's byte range in the rendered XML.
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;

    bool operator==(const ImCanvasItem&) const = default;
};

// The canvas text of a messenger document and its items, in document order.
struct ImCanvasText {
    std::string text;
    std::vector<ImCanvasItem> items;

    bool operator==(const ImCanvasText&) const = default;
};

// Editable text elements give their text (CR LF as LF), every other shown node one U+FFFC;
// decoration nodes are not shown but still take their place in the XML.
ImCanvasText flatten_im_document(const RichEditDocument& document);

// A replacement of the canvas text: old[start, end) becomes `text`.
struct CanvasTextChange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string text;

    bool operator==(const CanvasTextChange&) const = default;
};

// The change from `before` to `after`: the longest common prefix and, in the rest, the longest
// common suffix, both in whole UTF-8 characters, left out. Nothing when the texts are equal.
std::optional<CanvasTextChange> canvas_text_difference(std::string_view before,
                                                       std::string_view after);

// A typed or pasted text as the canvas inserted it ([start, start + raw length) of the canvas's
// own text) and where the content put it after normalising its line breaks
// ([inserted_start, inserted_end) of `result`, the new canvas text; CR LF became LF, and a
// lone CR one LF or itself).
struct CanvasInsertionMap {
    std::uint64_t start = 0;
    std::string_view raw_text;
    std::uint64_t inserted_start = 0;
    std::uint64_t inserted_end = 0;
    std::string_view result;
};

// An offset of the canvas's own text mapped into `result`: before the insertion it stays (but
// not past the inserted start), after it it moves with the insertion's end, inside it it counts
// the normalised text before it; clamped to `result` and moved back to a character boundary.
std::uint64_t map_offset_through_edit(const CanvasInsertionMap& edit, std::uint64_t offset);

// How one of an image's lengths is given.
enum class ImageLengthKind : std::uint32_t {
    Auto = 0,        // auto (width, height) or none (max-width, max-height)
    Pixels = 1,      // value in pixels
    Percent = 2,     // value in percent of the available width (width, max-width)
    Unresolved = 3,  // a length the canvas cannot resolve (other units, keywords, functions)
};

struct ImageLength {
    ImageLengthKind kind = ImageLengthKind::Auto;
    float value = 0.0f;

    bool operator==(const ImageLength&) const = default;
};

// An image's width, height, max-width and max-height.
struct ImageSizing {
    ImageLength width;
    ImageLength height;
    ImageLength max_width;
    ImageLength max_height;

    bool operator==(const ImageSizing&) const = default;
};

// The attributes' width and height (pixels, else auto), then the `style` declarations of the
// four properties, "!important" ones applied last.
ImageSizing html_image_sizing(const HtmlImage& image);

// A CSS number: optional sign, digits with at most one "." followed by a digit, an optional
// exponent; finite and not negative. Nothing for anything else (the empty text too).
std::optional<float> parse_css_number(std::string_view text);

// The local file a source names: a "file:///" URL with its percent escapes decoded (valid UTF-8
// and absolute, else nothing), or the text itself when it is an absolute path (a drive letter
// with a root, a UNC or device path, or a path from the root "/"). Nothing otherwise.
std::optional<std::string> resolve_image_local_path(std::string_view source);

// The local file an HTML image's `src` shows: nothing for web, protocol-relative and data
// sources and for other schemes; file URLs and paths through resolve_image_local_path.
std::optional<std::string> html_image_local_path(std::string_view src);

}  // namespace qm
