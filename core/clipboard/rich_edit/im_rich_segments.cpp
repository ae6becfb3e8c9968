#include "core/clipboard/rich_edit/im_rich_segments.h"

#include <unordered_set>

#include "core/util/expected.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {

std::optional<ImRichSegment> next_rich_edit_segment(std::span<const RichEditNode> nodes,
                                                    std::size_t& cursor) {
    while (cursor < nodes.size()) {
        const RichEditNode& node = nodes[cursor];
        ++cursor;
        switch (node.kind) {
            case RichEditNodeKind::Text:
                return ImRichSegment{ImRichSegmentKind::Text, node.display_text, {}};
            case RichEditNodeKind::Emoji:
                return ImRichSegment{ImRichSegmentKind::Placeholder, node.display_text, {}};
            case RichEditNodeKind::Image:
                return ImRichSegment{ImRichSegmentKind::Image, {}, node.file_path};
            case RichEditNodeKind::File:
                return ImRichSegment{ImRichSegmentKind::File, {}, node.file_path};
            case RichEditNodeKind::Other:
                break;
        }
    }
    return std::nullopt;
}

std::vector<ImRichSegment> rich_edit_segments(std::string_view rich_text, ImRichFamily hint) {
    const Expected<RichEditDocument, RichEditError> document =
        parse_rich_edit_document(rich_text, hint);
    std::vector<ImRichSegment> segments;
    if (!document) {
        return segments;
    }
    std::size_t cursor = 0;
    while (std::optional<ImRichSegment> segment = next_rich_edit_segment(document->nodes, cursor)) {
        segments.push_back(std::move(*segment));
    }
    return segments;
}

std::string im_rich_plain_text(std::span<const ImRichSegment> segments) {
    std::string out;
    for (const ImRichSegment& segment : segments) {
        switch (segment.kind) {
            case ImRichSegmentKind::Text:
            case ImRichSegmentKind::Placeholder:
                out += segment.text;
                break;
            case ImRichSegmentKind::Image:
                out += "[图片]";
                break;
            case ImRichSegmentKind::File:
                out += "[文件]";
                break;
        }
    }
    return out;
}

std::vector<std::string> distinct_image_segment_paths(std::span<const ImRichSegment> segments) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const ImRichSegment& segment : segments) {
        if (segment.kind != ImRichSegmentKind::Image || is_blank(segment.path)) {
            continue;
        }
        // Windows file systems ignore letter case, so such paths meet case-blind; Linux paths
        // that differ in case name different pictures and must both be kept.
        std::string key =
            is_windows_style_path(segment.path) ? ascii_lower(segment.path) : segment.path;
        if (seen.insert(std::move(key)).second) {
            paths.push_back(segment.path);
        }
    }
    return paths;
}

}  // namespace qm
