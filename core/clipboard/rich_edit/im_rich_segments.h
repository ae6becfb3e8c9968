#pragma once
// A stored rich-edit text as a flat list of display segments, and its plain-text form.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"

namespace qm {

enum class ImRichSegmentKind { Text = 0, Image = 1, File = 2, Placeholder = 3 };

// One display segment: `text` for text and placeholder segments, `path` for images and files.
struct ImRichSegment {
    ImRichSegmentKind kind = ImRichSegmentKind::Text;
    std::string text;
    std::string path;

    bool operator==(const ImRichSegment&) const = default;
};

// The segment of the first node at or after `cursor` that has one; `cursor` moves past it
// (to the end when none is left).
std::optional<ImRichSegment> next_rich_edit_segment(std::span<const RichEditNode> nodes,
                                                    std::size_t& cursor);

// The segments of a rich text in node order; empty when the text does not parse.
std::vector<ImRichSegment> rich_edit_segments(std::string_view rich_text, ImRichFamily hint);

// The segments as one text: texts and placeholders as they are, "[图片]" per image and "[文件]"
// per file, without separators.
std::string im_rich_plain_text(std::span<const ImRichSegment> segments);

// The non-blank image paths in order, each kept once (first spelling kept; ASCII case is
// ignored for Windows-style paths only).
std::vector<std::string> distinct_image_segment_paths(std::span<const ImRichSegment> segments);

}  // namespace qm
