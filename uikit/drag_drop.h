#pragma once
// Drag and drop. Internal drags carry a typed payload between elements of our own windows,
// with a preview drawn at the pointer; the app holds the one active drag (`App::active_drag`).
// Outgoing system drags hand data to other programs through the platform's modal drag loop.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"

namespace qm::uikit {

class App;
class Window;

using WindowId = std::uint64_t;

// An internal drag in progress: its payload (any copyable type), the window it started in and
// the preview element built each frame at the pointer.
class AnyDrag {
public:
    // Builds the preview; called every frame while the drag lasts.
    using PreviewBuilder = std::function<AnyElement(Window&, App&)>;

    template <class T>
    AnyDrag(T payload, WindowId source_window, PreviewBuilder preview, Point cursor_offset = {})
        : payload_(std::move(payload)),
          type_(typeid(T)),
          source_window_(source_window),
          preview_(std::move(preview)),
          cursor_offset_(cursor_offset) {}

    template <class T>
    bool is() const {
        return type_ == std::type_index(typeid(T));
    }
    // The payload if it is a T.
    template <class T>
    const T* payload() const {
        return std::any_cast<T>(&payload_);
    }
    template <class T>
    T* payload_mut() {
        return std::any_cast<T>(&payload_);
    }
    std::type_index payload_type() const { return type_; }
    WindowId source_window() const { return source_window_; }
    // Where the preview's top-left lies relative to the pointer.
    Point cursor_offset() const { return cursor_offset_; }
    const PreviewBuilder& preview() const { return preview_; }

private:
    std::any payload_;
    std::type_index type_;
    WindowId source_window_ = 0;
    PreviewBuilder preview_;
    Point cursor_offset_;
};

// What a drag-move listener sees: the move, the bounds of the element that registered it and
// the typed payload.
template <class T>
struct DragMoveEvent {
    MouseMoveEvent event;
    Bounds bounds;
    const T& payload;
};

// The data of an outgoing system drag. Empty fields are not offered.
// The drop target may only copy (the source keeps its data and files).
struct SystemDragData {
    std::string text;                 // text/plain
    std::vector<std::string> paths;   // absolute file paths, offered as text/uri-list
    std::vector<DropFormat> formats;  // any other format, by MIME type
    // Asked while the drag runs (every 50 ms and before a format is handed to a target during
    // it): a text cancels the drag (a target asking for data then gets none) and the drag fails
    // with that text. Not asked once the drag returned (targets that read the dropped data
    // afterwards get it). Empty: the drag is always wanted.
    std::function<std::optional<std::string>()> still_wanted;
};

// What the drop target did with an outgoing system drag; what a native drop target answers.
enum class DropAction : std::uint8_t { None, Copy, Move, Link };

// ----- Native drop targets (drags of other programs over a window, taken whole)

// The data of a drag over a window. Offered formats (MIME types) are known from the start of
// the drag without asking the source for bytes; the bytes are asked for only by read(), which
// works only inside the drop callback (the source hands them over then). Valid only during the
// callback it is given to.
class DropDataReader {
public:
    virtual ~DropDataReader();
    // The MIME types the source offers, in its order.
    virtual std::vector<std::string> offered_formats() const = 0;
    virtual bool has_format(std::string_view mime_type) const = 0;
    // The bytes of one offered format; none when it is not offered, the source gave nothing, or
    // outside a drop.
    virtual std::optional<std::string> read(std::string_view mime_type) = 0;
};

// Which actions the source allows.
struct AllowedDropActions {
    bool copy = false;
    bool move = false;
    bool link = false;

    bool operator==(const AllowedDropActions&) const = default;
};

// One step of a drag over a window.
struct NativeDragState {
    Point position;             // in the window (logical pixels)
    std::int32_t screen_x = 0;  // on the screen (physical pixels)
    std::int32_t screen_y = 0;
    AllowedDropActions allowed;
    Modifiers modifiers;
    // The drag's identity: the same from the enter to the drop of one drag, new for each drag
    // that enters.
    std::uint64_t drag_id = 0;
    // The window of the program the drag's data comes from (the owner of the drag's selection),
    // told at the drop; 0 when the platform cannot say.
    std::uint64_t source_window = 0;
};

// A window-level drop target: while set, drags of other programs over the window go here and
// not to the elements (FileDropEvent). Callbacks run on the UI thread; each answer is what the
// source is told (None refuses; the other actions accept). Enter and over may only probe the
// formats; drop may read them.
struct NativeDropTarget {
    std::function<DropAction(const DropDataReader& data, const NativeDragState& state)> enter;
    std::function<DropAction(const NativeDragState& state)> over;
    std::function<void()> leave;
    std::function<DropAction(DropDataReader& data, const NativeDragState& state)> drop;
    // Who installed the target (compared by identity, so that a component takes off only the
    // target it installed).
    std::shared_ptr<const void> owner;
};

// Local file paths of a text/uri-list (RFC 2483): comment lines skipped, file: URIs decoded;
// other schemes, and names that are not UTF-8, are left out.
std::vector<std::string> parse_uri_list(std::string_view uri_list);

}  // namespace qm::uikit
