#pragma once
// Pure rules over the rows of the quick-paste state ("items" of "quickPasteState"): a row's
// one-line text, whether it is a colour value, the signature naming the rows and content
// revisions cached resources belong to, which image or file icon a row shows, the text the
// preview shows, and the list's height. Missing or mistyped JSON values count as absent; nothing
// here fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/util/json.h"

namespace qm {

// The row's one line: the first non-empty of displayText, summary and title (title even when
// empty), its white-space runs made one space.
std::string quick_paste_row_text(const Json& row);

// A colour as 8-bit channels.
struct QuickPasteRowColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    bool operator==(const QuickPasteRowColor&) const = default;
};

// The colour the row's text is when it is one CSS colour and holds no white space or U+FEFF.
std::optional<QuickPasteRowColor> quick_paste_row_color(const Json& row);

// {"foreground": foreground, "items": {id: contentRevision, or the whole row without one}} over
// the rows of `state` (the row resource descriptor of the overlay).
Json quick_paste_resource_signature(const Json& state, std::string_view foreground);

// The image a row shows.
struct ClipImageSource {
    std::string item_id;
    bool operator==(const ClipImageSource&) const = default;
};
struct LocalFileSource {
    std::string path;
    bool operator==(const LocalFileSource&) const = default;
};
using RowImageSource = std::variant<std::monostate, ClipImageSource, LocalFileSource>;

// Whether a text names a local image file (not a data:, blob: or scheme:// address).
bool is_local_image_text(std::string_view text);
RowImageSource resolve_row_image_source(const Json& row);

// The first path and file count of a file row without an image.
struct RowFileIcon {
    std::string path;
    std::uint64_t file_count = 0;
    bool operator==(const RowFileIcon&) const = default;
};
std::optional<RowFileIcon> resolve_row_file_icon(const Json& row);

// What the row renderer asks for: an image by resource key ("@clip-image:" + id, or the path),
// or the file-type icon of a path.
struct RowVisualRequest {
    enum class Kind : std::uint8_t { Image, FileIcon } kind = Kind::Image;
    std::string key;  // the image's resource key, or the icon's path
    bool operator==(const RowVisualRequest&) const = default;
};
std::optional<RowVisualRequest> resolve_row_visual(const Json& row);

// The first file name (after the last "\" or "/") and file count of a file row without an image
// source and with a non-blank first path.
struct FileRowSummary {
    std::string first_name;
    std::uint64_t file_count = 0;
    bool operator==(const FileRowSummary&) const = default;
};
std::optional<FileRowSummary> summarize_file_row(const Json& row);

// The text the preview shows: a step row's previewText, else the first non-empty of the
// detail's bodyText and summary and the row's displayText, summary and title.
std::string build_preview_text(const Json& detail, const Json& row);

// The list's height in logical pixels: the up to 8 rows in view around `active_index` (two of
// context above it), 62 for a row with an image, 58 for a file row, 52 for a colour row, else 44.
float quick_paste_list_height(const Json& rows, std::uint64_t active_index);

}  // namespace qm
