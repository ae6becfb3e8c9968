#pragma once
// Drag and drop. Internal drags carry a typed payload between elements of our own windows,
// with a preview drawn at the pointer; the app holds the one active drag (`App::active_drag`).
// Outgoing system drags hand data to other programs through the platform's modal drag loop.

#include <any>
#include <cstdint>
#include <functional>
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
struct SystemDragData {
    std::string text;                 // text/plain
    std::vector<std::string> paths;   // absolute file paths, offered as text/uri-list
    std::vector<DropFormat> formats;  // any other format, by MIME type
};

// What the drop target did with an outgoing system drag.
enum class DropAction : std::uint8_t { None, Copy, Move, Link };

// Local file paths of a text/uri-list (RFC 2483): comment lines skipped, file: URIs decoded;
// other schemes, and names that are not UTF-8, are left out.
std::vector<std::string> parse_uri_list(std::string_view uri_list);
// The text/uri-list of absolute local paths (percent-encoded file: URIs, CRLF line ends).
std::string make_uri_list(const std::vector<std::string>& paths);

}  // namespace qm::uikit
