#pragma once
// What a list row previews when the pointer rests on it: the row's own target (its item, its
// favorite or a text), the images inside it that have a preview of their own, the text shown
// for a fetched detail, and the hit test that says which of them is under the pointer. Pure
// rules over row fields, JSON objects and rectangles; UI thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clipboard_item_dto.h"
#include "core/util/json.h"

namespace qm {

class HoverOwner;

// What one preview shows. The three image kinds carry a caption (the text shown with the
// image); the other kinds carry none.
struct HoverTarget {
    enum class Kind : std::uint8_t {
        history_image = 0,   // value: item id
        favorite_image = 1,  // value: favorite id
        local_image = 2,     // value: file path
        text = 3,            // value: the text, shown unchanged
        history_item = 4,    // value: item id; its detail is fetched before showing
        favorite_item = 5,   // value: favorite id; its detail is fetched before showing
    };

    Kind kind = Kind::text;
    std::string value;
    std::string caption;

    static HoverTarget history_image(std::string id, std::string caption = {});
    static HoverTarget favorite_image(std::string id, std::string caption = {});
    static HoverTarget local_image(std::string path, std::string caption = {});
    static HoverTarget text(std::string text);
    static HoverTarget history_item(std::string id);
    static HoverTarget favorite_item(std::string id);

    // One of the three image kinds.
    bool is_image() const;

    // Same kind, texts equal byte for byte.
    bool operator==(const HoverTarget&) const = default;
};

// An independent copy of a target (its texts copied).
HoverTarget clone_hover_target(const HoverTarget& target);

// Where an image candidate was found in its row.
enum class HoverImageOrigin : std::uint8_t {
    item_image = 0,    // the row itself is an image item
    file_path = 1,     // an entry of the file list (index: its position, every entry counted)
    rich_segment = 2,  // an image segment of the rich text (index: its position in the list)
    text_path = 3,     // a path written as the row's text
};

// Whether an origin carries a position in its list.
constexpr bool hover_origin_has_index(HoverImageOrigin origin) {
    return origin == HoverImageOrigin::file_path || origin == HoverImageOrigin::rich_segment;
}

// One image inside a row that can be previewed by itself. The source is an image target with
// an empty caption; the index is 0 for the origins that carry none.
struct HoverImageCandidate {
    HoverTarget source;
    HoverImageOrigin origin = HoverImageOrigin::item_image;
    std::uint64_t index = 0;

    bool operator==(const HoverImageCandidate& other) const;
};

// The preview of one row, immutable once built.
struct HoverContent {
    HoverTarget target;                       // history item, favorite item or text
    std::vector<HoverImageCandidate> images;  // in the order the rules find them
    std::vector<Json> rich_segments;          // the row's rich-text segments, unchanged

    bool operator==(const HoverContent&) const = default;
};

// Whose row is described: the history list's or a favorite's (favorites list, panel tiles).
enum class HoverOwnerKind : std::uint8_t { history, favorite };

// The seven row fields the content is built from (views into the row).
struct HoverRowFields {
    std::string_view id;
    std::string_view kind;
    std::string_view title;
    std::string_view summary;
    std::string_view display_text;
    std::span<const std::string> file_paths;
    std::span<const Json> im_rich_segments;
};

// The fields of a history row or of a favorite row in the same form.
HoverRowFields hover_row_fields(const ClipboardItemDto& row);

// True when the text names an image file by its extension (png, jpg, jpeg, gif, bmp, webp in
// any case), once trimmed; never for URLs ("://"), "data:" or "blob:" texts.
bool is_hover_image_path(std::string_view text);

// The content of one row.
HoverContent build_hover_content(HoverOwnerKind owner, const HoverRowFields& row);

// The first of the string members "summary", "title", "displayText" that is not blank, copied
// untrimmed; empty for a value that is not an object or has none.
std::string pick_hover_summary_text(const Json& object);

// The preview text of a detail object from the host (an item's or a favorite's detail).
std::string build_hover_detail_text(const Json& object);

// A rectangle in the owner window's logical pixels.
struct HoverRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const HoverRect&) const = default;
};

// What the pointer is over inside one bound row.
enum class HoverHitRegion : std::uint8_t {
    item_image = 0,    // the image regions, by the origin of their candidate
    file_path = 1,
    rich_segment = 2,
    text_path = 3,
    whole_row = 4,     // the row outside its image regions
    nothing = 5,       // not over the row
};

struct HoverHit {
    HoverHitRegion region = HoverHitRegion::nothing;
    std::uint64_t index = 0;            // for file_path and rich_segment
    std::optional<HoverTarget> target;  // absent for nothing
    HoverRect rect;                     // the image region's, or the row's visible bounds
};

// Equality of two hits neither of which is `nothing`: same region (and index where the region
// carries one), equal rectangles, same target kind and texts.
bool hover_hit_equals(const HoverHit& a, const HoverHit& b);

// An image drawn inside the row in the last frame: the origin of the candidate it shows and
// its visible rectangle.
struct HoverPaintedRegion {
    HoverImageOrigin origin = HoverImageOrigin::item_image;
    std::uint64_t index = 0;
    HoverRect rect;
};

// The part of a row's binding that the hit test reads and keeps (the binding's state, used
// by one operation at a time).
struct HoverBindingState {
    HoverContent content;
    std::vector<HoverPaintedRegion> regions;  // the images drawn in the last frame, paint order
    std::optional<HoverRect> visible_bounds;  // absent until the row was painted visibly
    std::uint64_t generation = 0;
    bool image_regions_enabled = true;
    bool retired = false;
    HoverHit current;  // starts as nothing
};

// One pointer event over the row: whether the row's hitbox is among the hovered ones, and the
// position in logical window pixels.
struct HoverPointerEvent {
    bool inside = false;
    float x = 0;
    float y = 0;
};

// A change of the hit, for the binding to apply; `generation` is the frame it was made in.
struct HoverHitChange {
    HoverHit hit;
    std::uint64_t generation = 0;
};

// Decides what the pointer is over; records and returns the new hit when it differs from the
// current one (or repeats it when the owner registration was retired), else nothing. Does
// nothing for a retired state or a generation that is not the state's. `owner` is the
// registration of the binding's pending request, if it holds one.
std::optional<HoverHitChange> hit_test_hover_binding(HoverBindingState& state,
                                                     std::uint64_t generation,
                                                     const HoverPointerEvent& event,
                                                     const HoverOwner* owner);

}  // namespace qm
