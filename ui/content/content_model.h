#pragma once
// The item content model: what kind of body a clip item shows (file entries, linked text,
// messenger rich segments, a step presentation, one local path, or nothing) with the texts,
// links and highlight ranges needed to lay it out, and the resources record of the pictures
// and path states that such a body shows. Building a model is pure: no I/O, no window.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/link_finder/link_finder.h"
#include "core/model/clipboard_item_dto.h"
#include "core/search/matching/match_ranges.h"
#include "core/util/json.h"
#include "ui/content/content_image.h"
#include "ui/rich_segments/rich_segments.h"

namespace qm {

// The icon of a step row without one of its own, and of every icon reference that cannot be drawn.
inline constexpr std::string_view kDefaultStepIcon = "fa:Light_ListOl";

// Most file entries a file body shows; further paths are only counted.
inline constexpr std::size_t kMaxFileEntries = 8;

// A text to show with its content links (web addresses, paths) and its search hits as sorted
// byte ranges.
struct LinkedText {
    std::string text;
    std::vector<ContentLink> links;
    std::vector<std::pair<std::size_t, std::size_t>> highlights;

    bool operator==(const LinkedText&) const = default;
};

// One row of a step presentation's "previewLines".
struct PreviewLine {
    std::string title;         // never empty ("—" when the row has neither title nor text)
    std::string detail;        // possibly empty
    std::string display_text;  // the row's "displayText" as stored
    std::string icon;          // an icon reference, never empty
    bool disabled = false;

    bool operator==(const PreviewLine&) const = default;
};

// The step presentation of a launcher step or action item.
struct StepPresentation {
    std::vector<PreviewLine> preview_lines;
    std::string preview_text;  // as stored
    std::string stats_label;   // trimmed

    bool operator==(const StepPresentation&) const = default;
};

// One file of a file item.
struct FileEntry {
    std::string path;              // the stored path, trimmed; never empty
    std::string name;              // what the chip shows
    std::size_t source_index = 0;  // position in the stored list, empty paths counted
    bool is_image = false;

    bool operator==(const FileEntry&) const = default;
};

// The body of a file item.
struct FileListModel {
    std::vector<FileEntry> entries;  // at most kMaxFileEntries
    LinkedText text;                 // shown only when there are no entries
    std::uint64_t total = 0;         // non-empty paths of the whole list
    std::uint8_t layout_flag = 0;    // the list's layout flag; bit 0 is the caption layout

    bool caption_layout() const { return (layout_flag & 1) != 0; }
    bool operator==(const FileListModel&) const = default;
};

// A text item whose first line is one local path.
struct SinglePathModel {
    std::string path;
    LinkedText text;
    bool is_image = false;

    bool operator==(const SinglePathModel&) const = default;
};

// The display segments of a messenger rich-text item.
struct RichSegmentsModel {
    std::vector<ImRichDisplaySegment> segments;

    bool operator==(const RichSegmentsModel&) const = default;
};

// An item that shows no body of its own (an image item).
struct EmptyContent {
    bool operator==(const EmptyContent&) const = default;
};

using ItemContentModel = std::variant<EmptyContent, LinkedText, FileListModel, SinglePathModel,
                                      RichSegmentsModel, StepPresentation>;

// What the owner's path probe found out about a path. A path is missing only when `exists`
// is known false.
struct PathMeta {
    std::optional<std::uint64_t> size;
    std::optional<bool> exists;

    bool is_missing() const { return exists.has_value() && !*exists; }
    bool operator==(const PathMeta&) const = default;
};

// The pictures and path states one body shows, built by the owner of the item's content (maps
// ordered by their keys, byte-wise): `images` by path (file, single-path and rich-segment
// pictures), `icons` by icon reference or by file path (step icons, file icons), `path_states` by
// path. An entry whose picture was dropped by a budget trim keeps its key.
struct ContentResources {
    std::map<std::string, ContentImage, std::less<>> images;
    std::map<std::string, ContentImage, std::less<>> icons;
    std::map<std::string, PathMeta, std::less<>> path_states;

    bool operator==(const ContentResources&) const = default;
};

// --- pieces of the model -------------------------------------------------------------------

// Whether a path text names a local image file (png, jpg, jpeg, gif, bmp, webp).
bool is_image_path(std::string_view path);
// The single-path model of a text item whose first line is one drive or network path, or whose
// text is one Linux path ("/…", "~/…", a local file URL; the model's path is the file's path
// then, and the text gets a path link over it); the linked text moves into it. Nothing for file
// and image items and for any other text.
std::optional<SinglePathModel> detect_single_path(const ClipboardItemDto& item, LinkedText text);
// One step row of a "previewLines" element (a non-object reads as an object without keys).
PreviewLine read_preview_line(const Json& element, std::string_view primary_icon);
// A step presentation object; nothing when it has no lines and blank texts.
std::optional<StepPresentation> read_step_presentation(const Json& value);
// The file entries of a file item's stored paths (the first kMaxFileEntries non-empty ones).
FileListModel build_file_entries(std::span<const std::string> paths, std::uint8_t layout_flag,
                                 std::string_view text,
                                 std::span<const HighlightHitRangeDto> highlight_ranges);
// "1920×1080", "2.5MB", "1920×1080 · 2.5MB", or nothing.
std::optional<std::string> format_byte_size(std::optional<std::uint32_t> width,
                                            std::optional<std::uint32_t> height,
                                            std::optional<std::uint64_t> size);

// --- the model -----------------------------------------------------------------------------

// A copy of the text with its content links and the UTF-16 highlight ranges as byte ranges.
LinkedText build_linked_text(std::string_view text,
                             std::span<const HighlightHitRangeDto> highlight_ranges);
// The body of an item that is not a file list: linked text, rich segments, steps or empty.
ItemContentModel select_content_body(const ClipboardItemDto& item, std::uint8_t layout_flag,
                                     std::string_view text,
                                     std::span<const HighlightHitRangeDto> highlight_ranges);
// The content model of an item; `text` and `highlight_ranges` are what the caller shows.
ItemContentModel build_item_content_model(const ClipboardItemDto& item, std::uint8_t layout_flag,
                                          std::string_view text,
                                          std::span<const HighlightHitRangeDto> highlight_ranges);
// Whether the model's body shows pictures or path states that the owner must load.
bool content_has_resources(const ItemContentModel& model);
// The distinct picture paths of a rich-segments model, in order of first appearance.
std::vector<std::string> collect_rich_image_paths(const ItemContentModel& model);
// The distinct step icon references of a steps model, in order of first appearance.
std::vector<std::string> collect_step_icons(const ItemContentModel& model);

}  // namespace qm
