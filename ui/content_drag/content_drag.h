#pragma once
// The value of one internal drag of history items or favorites, shared by every window that
// takes part in it (the history list, the favorites page, the favorite panels): what is dragged,
// from where, under which gesture id, and the state all copies of the value share (how the
// gesture finished, the revision override, the marks it placed on hosts). Also the drop location
// of a favorites drop, the request a drop hands to the favorites drag transaction and the text
// of the preview drawn under the pointer.
//
// A gesture ends exactly once: whoever wins the compare-and-swap of its finished state (the drop
// that accepts it, a cancel, a newer drag, the tracking that sees the drag is over) releases the
// host marks; the last copy going releases whatever marks are left.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/content_drag/incoming_drags.h"
#include "uikit/element.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// ----- Drop locations

// Where a drop puts the dragged items: into a folder, or before or after an anchor favorite
// inside the anchor's folder. `folder` none is the top level.
enum class DropPlacement : std::uint8_t { Before = 0, After = 1, Into = 2 };
struct FavoriteDropTarget {
    std::optional<std::string> folder;
    std::optional<std::string> anchor;  // none for Into
    DropPlacement placement = DropPlacement::Into;

    bool operator==(const FavoriteDropTarget&) const = default;
};

// "before", "after" or "into".
std::string_view drop_placement_name(DropPlacement placement);

// "After" an open folder row (one whose first child is shown right beneath it) means before
// that child, inside the folder; any other target is returned unchanged.
FavoriteDropTarget adjust_drop_after_open_folder(FavoriteDropTarget target, std::string_view row_id,
                                                 const std::optional<std::string>& first_child_id);

// The id path of the row a drop lands beside: the folder path followed by the anchor when the
// target is before or after an anchor inside the folder the path ends at; else the folder path.
std::vector<std::string> drop_target_row_path(std::span<const std::string> folder_path,
                                              const FavoriteDropTarget& target);

// ----- The drag value

// Where the dragged items come from: the history list (its revision is empty; the expected
// revision then comes from the gesture's override) or a favorites folder (the drag revision
// of the tree the rows were drawn from, and the folder holding them, none at the top level).
struct DragSource {
    enum class Kind : std::uint8_t { History, Favorite };
    Kind kind = Kind::Favorite;
    std::string revision;
    std::optional<std::string> parent;  // Favorite only

    bool operator==(const DragSource&) const = default;
};

// How a gesture finished.
enum class DragFinish : std::uint8_t { Live = 0, Dropped = 1, Ended = 2 };

// A mark the drag placed on a host's incoming-drag record, with the drag sequence number and
// the records that clear it again.
struct DragHostMark {
    std::shared_ptr<const DragHost> host;
    std::uint64_t sequence = 0;
    std::shared_ptr<const IncomingDrags> records;
};

// The state every copy of one drag value shares. The finished state changes once, from Live, by
// compare-and-swap, so that exactly one party (the drop, a cancel, a newer drag) ends it; the
// override and the host marks each have their own lock. Thread-safe. Marks still held when the
// gesture goes are released then.
class DragGesture {
public:
    DragGesture() = default;
    ~DragGesture();
    DragGesture(const DragGesture&) = delete;
    DragGesture& operator=(const DragGesture&) = delete;

    DragFinish finished() const;
    // Live -> `how`; false when the gesture had already finished.
    bool finish(DragFinish how);

    std::optional<std::string> expected_revision_override() const;
    void set_expected_revision_override(std::string revision);

    void add_host_mark(DragHostMark mark);
    // Takes every mark out (the list is empty afterwards).
    std::vector<DragHostMark> take_host_marks();

    // Set by the system drag path: the system drag that carried the gesture returned (2), and a
    // system drop accepted it (1).
    std::atomic<std::uint8_t> system_drag_ended{0};
    std::atomic<std::uint8_t> system_drop_accepted{0};

private:
    std::atomic<std::uint8_t> finished_{0};
    mutable std::mutex override_mutex_;
    std::optional<std::string> override_;
    std::mutex marks_mutex_;
    std::vector<DragHostMark> marks_;
};

// Clears every host mark of the gesture (each host's record only while it still carries the
// mark's sequence number) and empties the list. Nothing for a null gesture.
void release_drag_host_marks(DragGesture* gesture);

// Finishes the gesture as `how` when it is still live and, having won, releases its host
// marks; false when another party had finished it first (or there is no gesture).
bool finish_drag_gesture(DragGesture* gesture, DragFinish how);

// One internal drag: what is dragged, from where, under which gesture. Copies share the
// gesture.
struct ContentDrag {
    std::vector<std::string> item_ids;                 // in drag order
    std::vector<std::vector<std::string>> item_paths;  // favorites: the rows' id paths
    std::string label;                                 // the preview's text
    std::string gesture_id;                            // "drag-" and a version-4 UUID
    DragSource source;
    std::shared_ptr<DragGesture> gesture;
    std::uintptr_t source_page_token = 0;  // the page (view) the drag started on
    std::uint64_t source_generation = 0;   // that page's interaction generation then
};

// A new drag value with a live gesture and the id "drag-" followed by a random version-4 UUID
// (lower case, hyphenated).
ContentDrag start_drag_gesture(DragSource source, std::vector<std::string> item_ids,
                               std::vector<std::vector<std::string>> item_paths,
                               std::uintptr_t source_page_token, std::uint64_t source_generation,
                               std::string label);

// A copy with texts and lists of its own and the same gesture.
ContentDrag clone_drag_payload(const ContentDrag& drag);

// The gesture's finished state; Ended for a value without a gesture.
DragFinish drag_finish_state(const ContentDrag& drag);

// ----- What a drop sends

// The request a drop hands to the favorites drag transaction, its members in this order:
// sourceKind, sourceParentId, itemIds, targetParentId, anchorId, placement, copy (always true for
// history items), expectedRevision (the gesture's override when set, else the source's
// revision) and operationId (the gesture id). `copy` is the Control key at the drop.
Json build_drag_request(const ContentDrag& drag, const FavoriteDropTarget& target, bool copy);

// ----- The preview under the pointer

// The preview's text: the verb ("收藏" / "Save favorite" for history items, else "复制" / "Copy"
// with Control down and "移动" / "Move" without), " · ", the label and, for two items or more,
// " (+" the number of further items ")".
std::string drag_preview_text(const ContentDrag& drag, bool control, bool chinese);

// The preview element the UI framework draws under the pointer while the drag runs, in the
// process's language with the window's Control key.
uikit::AnyElement render_drag_preview(const ContentDrag& drag, uikit::Window& window);

}  // namespace qm
