#pragma once
// Messenger rich text as the windows show it: the stored `imRichSegments` of a clip or favorite
// ({kind, text, path} objects) read into display segments (a text, a picture with its local
// path when it names one, a file with its name, or a placeholder such as an emoticon). Used by
// favorites rows, the item content layout, the history list and the copy toast. Pure.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

enum class ImRichDisplayKind : unsigned char { Text, Image, File, Placeholder };

// One display segment. (The clipboard's stored segment is ImRichSegment; this is what a window
// draws of it.)
struct ImRichDisplaySegment {
    ImRichDisplayKind kind = ImRichDisplayKind::Text;
    // Text: the trimmed text (never empty). File: the display name ("[文件]" / "[File]" by the
    // UI language when the path ends in a separator). Placeholder: the text as stored, the
    // messenger's words for a picture, a file and an emoticon ("[图片]", "[文件]", "[表情]") in the
    // UI language ("[表情]" / "[Emoji]" when it had none).
    std::string text;
    // Image: the trimmed path when is_local_image_path accepts it. File: the trimmed path.
    std::optional<std::string> path;

    bool operator==(const ImRichDisplaySegment&) const = default;
};

// A display segment with the index of the array element it came from.
struct IndexedImRichSegment {
    std::size_t index = 0;
    ImRichDisplaySegment segment;

    bool operator==(const IndexedImRichSegment&) const = default;
};

// A messenger item's stored text as drawn: the messenger's own words for a picture, a file and
// an emoticon ("[图片]", "[文件]", "[表情]") in the UI language, the rest as it is.
std::string messenger_text_in_ui_language(std::string_view stored);

// The display segments of at most the first 12 elements, in order (blank texts dropped).
std::vector<ImRichDisplaySegment> parse_im_rich_segments(std::span<const Json> values);
// The same, each with the index of its element.
std::vector<IndexedImRichSegment> parse_im_rich_segment_items(std::span<const Json> values);
// The quick-paste rows (core/drop/row_actions.h) have their own, stricter test of the same
// name, hence the folder's namespace.
namespace rich_segments {
// Whether a segment path names a local picture file: not a data:/blob: text or URL, and with
// the extension png, jpg, jpeg, gif, bmp or webp (any ASCII case).
bool is_local_image_path(std::string_view path);
}  // namespace rich_segments

}  // namespace qm
