#pragma once
// A window's native interactions: the one record through which a window that lists history
// items or favorites takes part in drag and drop with other programs and shows row previews.
// It ties together the window's drop target, its drag dispatcher, the page the window shows
// (NativePageKey), the outgoing drags in preparation and the window's hover owner.
//
// What a window does with it, on its UI thread:
// - once its native window exists: attach (the "not available" form before and without one);
// - whenever the page it shows or its own state changes: update_native_interaction_page, with
//   active only while the window takes drops (visible, ready for input, no modal state);
// - once per frame: poll_native_interaction_events, and react to each event;
// - when it goes away: detach (dropping the last reference does the same).
// Results of other threads (imports, outgoing drags, rejected drops) that belong to an older
// page never come out of the poll.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drop/native_interaction_types.h"
#include "core/util/expected.h"
#include "ui/drag_drop/drop_host.h"
#include "ui/drag_drop/drop_routing.h"
#include "ui/hover/hover_registry.h"
#include "uikit/app.h"

namespace qm::uikit {
class Window;
}

namespace qm {

class UikitHoverOwnerWindows;
class NativeRuntime;

class NativeInteractions {
public:
    virtual ~NativeInteractions() = default;
    // Whether the interactions are attached to the window (only then is there a hover owner).
    virtual bool attached() const = 0;
    // Drops the owner's queued hover requests, its pending and shown hover, and hides the
    // preview; never fails.
    virtual void cancel_owner_hover() = 0;
    // Rebinds the drop target, the drag dispatcher and the hover owner to the page shown under
    // `presentation_generation`; while `active` is false no drop is taken and no hover shows.
    // Results of the page shown before are dropped from then on. The error text, or none.
    virtual std::optional<std::string> update_native_interaction_page(
        std::uint64_t presentation_generation, bool active, const NativePageKey& key) = 0;
    // A further reference to the window's hover owner registration; none while the page allows
    // no hover or without interactions.
    virtual std::optional<HoverOwner> hover_owner() const = 0;
    // Whether a new hover owner registration starts suppressed (a menu of the window is open).
    virtual void set_hover_suppressed(bool suppressed) { (void)suppressed; }
    // The folder rows or tiles of the page shown that take a drop from another program into
    // their folder (replacing the earlier ones); the drop target reads them at the drop.
    virtual void set_folder_drop_spots(std::vector<FolderDropSpot> spots) { (void)spots; }
    // The events that arrived since the last poll, in order: the event channel's, the finished
    // outgoing drags', the rejections of drops of the current page, a hover notice.
    virtual std::vector<NativeInteractionEvent> poll_native_interaction_events() { return {}; }
    // Whether a drag of another program is over the window now (its drop target took it at the
    // enter and it has not left or dropped yet).
    virtual bool external_drag_over() const { return false; }
    // The folder of the folder drop spot under such a drag, as the window drew its last frame
    // ("" for a spot of the top level); none while no drag is over one.
    virtual std::optional<std::string> external_drag_folder() const { return std::nullopt; }
    // Ends the pending gestures, the hover owner, the drop target and the dispatcher; the record
    // is not attached afterwards. Idempotent.
    virtual void detach_native_interactions() {}
};

// The form of a window without native interactions: never attached, the poll is empty; a rebind
// answers "Rebinding the window's native interactions is not available in this process.".
std::shared_ptr<NativeInteractions> unavailable_native_interactions();

// What attaching needs of the process: the host, the async runtime for the drop imports
// (native_runtime_handle), and the row previews' hover service with its owner windows
// (native_hover_service; none: the process shows no row previews, and the record registers no
// hover owner). Made by the composition root.
struct NativeInteractionHost {
    // What the drops and drags ask of the host (the composition's core_drop_host); never null.
    std::shared_ptr<const DropHost> host;
    // The runtime handle, or "Native runtime is unavailable." / "Native runtime has stopped.".
    std::function<Expected<std::shared_ptr<NativeRuntime>, std::string>()> runtime;
    // The hover service, or "Native hover requires a running desktop host." / "Native hover is
    // unavailable.".
    std::function<Expected<std::shared_ptr<HoverRegistry>, std::string>()> hover_service;
    std::shared_ptr<UikitHoverOwnerWindows> hover_windows;
};

// Attaches the record to `window` and binds it, active, to the page `key` under `generation`:
// registers the window's drop target and drag dispatcher and, for the main window's pages
// ("clipboard", "favorites", "history"), installs the dispatcher as the host's drag runner.
// Fails with "Native interactions require a desktop window." in headless mode, the runtime's,
// the registrations' and the first rebinding's texts; nothing stays registered then.
Expected<std::shared_ptr<NativeInteractions>, std::string> attach_native_interactions(
    const NativeInteractionHost& native_host, uikit::Window& window, std::uint64_t generation,
    const NativePageKey& key);

// What the windows of the App attach with (the composition root installs it once).
void install_native_interaction_host(uikit::App& app, NativeInteractionHost native_host);
// Whether the composition installed one (a process without it keeps every window at the "not
// available" form).
bool native_interaction_host_installed(uikit::App& app);
// attach_native_interactions with the App's installed host; without one, "Native interactions
// is not available in this process." (prefixed "Attaching native interactions").
Expected<std::shared_ptr<NativeInteractions>, std::string> attach_native_interactions(
    uikit::Window& window, std::uint64_t generation, const NativePageKey& key);

// How a window that attaches through its composition gets attached.
using AttachNativeInteractions =
    std::function<Expected<std::shared_ptr<NativeInteractions>, std::string>(
        uikit::Window& window, std::uint64_t generation, const NativePageKey& key)>;

// A fresh value of the App's page generation (one counter for every window of the process,
// made on first use); never 0 and never a value handed out before.
std::uint64_t next_page_generation(uikit::App& app);

}  // namespace qm
