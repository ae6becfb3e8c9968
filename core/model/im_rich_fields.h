#pragma once
// The messenger rich-text fields of clip and favorite views: the origin of the rich text
// ("qq", "wechat", "wework") and its elements as segment objects {kind, text, path}.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/util/json.h"

namespace qm {

// The most segments a list row or a favorite row carries.
inline constexpr std::size_t kMaxRichSegments = 12;

// Origin and segment objects of one item's rich text; both empty when it has none.
struct ImRichFields {
    std::optional<std::string> origin;  // "qq", "wechat" or "wework"
    std::vector<Json> segments;         // rich_segment_json of each kept element

    bool operator==(const ImRichFields&) const = default;
};

// How a view cuts the rich-text fields.
struct ImRichFieldOptions {
    bool limit_segments = false;    // keep only the first kMaxRichSegments segments
    bool blank_gives_none = false;  // a blank rich text gives no origin and no segments
};

// The family a rich text came from: the source process when it is a known messenger, else the
// text's own envelope; never ImRichFamily::Unknown (a text that says nothing counts as QQ).
ImRichFamily im_rich_origin_family(std::string_view source_process_name,
                                   std::string_view rich_text);
// "qq", "wechat" or "wework"; none for ImRichFamily::Unknown.
std::optional<std::string> im_rich_origin_name(ImRichFamily family);

// The first kMaxRichSegments elements.
std::vector<ImRichSegment> take_rich_segments(std::span<const ImRichSegment> elements);
// One segment object: kind "text", "image", "file" or "placeholder"; text for text and
// placeholder segments, path for image and file segments, null otherwise.
Json rich_segment_json(const ImRichSegment& element);

// The rich-text fields of an item: none unless it is a messenger rich-text item with a rich
// text (`is_rich_text` says the kind is QQRichTextItem).
ImRichFields build_im_rich_fields(bool is_rich_text, std::string_view source_process_name,
                                  const std::optional<std::string>& rich_text,
                                  ImRichFieldOptions options);

}  // namespace qm
