#pragma once
// The host's record of an internal drag coming into one of its surfaces. When a drag begins in a
// window, each page that window shows is told that a drag of the program's own items is on its
// way (the host records the surface and a drag sequence number); the drag clears the record
// again when it ends, unless a newer drag replaced it meanwhile.
//
// The program's own drags leave the host's incoming-drop record alone (drags from other programs
// set it, ui/drag_drop/drop_routing.h): while it is set the host routes no key to the windows,
// and a drag carried from the history list to the favorites turns the page with Tab. The one
// implementation, UnavailableIncomingDrags, refuses every begin with a clear error (the drag then
// goes on without a mark) and has nothing to clear.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "ui/content_drag/drag_host.h"

namespace qm {

// A native window id (an X window); the same type the host keeps windows by.
using WindowHandle = std::uint64_t;

// The surfaces that take part in internal drags.
inline constexpr std::string_view kClipboardDragSurface = "clipboard";
inline constexpr std::string_view kFavoritesDragSurface = "favorites";
inline constexpr std::string_view kPanelDragSurface = "panel";

class IncomingDrags {
public:
    virtual ~IncomingDrags();

    // Records an incoming internal drag on the host for the surface shown in the native window:
    // its drag sequence number, or why none was recorded ("Unsupported native drop source.",
    // "Incoming drag sequence is exhausted.", "Drag request belongs to a retired window or
    // page.").
    virtual Expected<std::uint64_t, std::string> begin_incoming_native_drop(
        const DragHost& host, std::string_view surface, WindowHandle native_window) const = 0;
    // Clears the host's incoming-drag record when it still carries `sequence`; a newer record
    // stays.
    virtual void clear_incoming_drop(const DragHost& host, std::uint64_t sequence) const = 0;
};

// No incoming-drag record on the host: every begin fails with "Incoming drag records are not
// available in this process.".
class UnavailableIncomingDrags final : public IncomingDrags {
public:
    Expected<std::uint64_t, std::string> begin_incoming_native_drop(
        const DragHost& host, std::string_view surface, WindowHandle native_window) const override;
    void clear_incoming_drop(const DragHost& host, std::uint64_t sequence) const override;
};

}  // namespace qm
