#pragma once
// A window's native interactions as its steps see them: the hover owner that shows
// row previews beside the window, and the page that the window's drop target, drag gesture and
// hover owner are bound to. Every page carries a value of the process-wide page generation,
// drawn fresh whenever the rows it showed are no longer the ones under the pointer, so that
// late drops, drags and hovers of an older page are ignored by the binding.
//
// The desktop side installs its binding once it attaches to the window; until then (and in a
// process without it) the window holds the "not available" form, which is never attached: the
// steps that need a binding skip, and a rebind asked of it answers that it is not available.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/hover/hover_registry.h"
#include "uikit/app.h"

namespace qm::uikit {
class Window;
}

namespace qm {

class UikitHoverOwnerWindows;

// The page the interactions are bound to: its surface, its scope (none for the page itself)
// and its id (-1 for none).
struct InteractionPageRoute {
    std::string surface;
    std::optional<std::string> scope;
    std::int64_t id = -1;

    bool operator==(const InteractionPageRoute&) const = default;
};

class NativeInteractions {
public:
    virtual ~NativeInteractions() = default;
    // Whether the interactions are attached to the window (only then is there a hover owner).
    virtual bool attached() const = 0;
    // Drops the owner's queued hover requests, its pending and shown hover, and hides the
    // preview; never fails.
    virtual void cancel_owner_hover() = 0;
    // Rebinds the drop target, drag gesture and hover owner to the page of `page_generation`;
    // from then on events of older pages are ignored. The error text, or none.
    virtual std::optional<std::string> update_native_interaction_page(
        std::uint64_t page_generation, bool hover_allowed, const InteractionPageRoute& route) = 0;
    // A further reference to the window's hover owner registration; none while the page allows
    // no hover or without interactions.
    virtual std::optional<HoverOwner> hover_owner() const = 0;
};

// The form of a window without native interactions: never attached; a rebind answers
// "Rebinding the window's native interactions is not available in this process.".
std::shared_ptr<NativeInteractions> unavailable_native_interactions();

// The interactions of a window whose native side is its hover owner (the window has no drop
// target or drag gesture of its own): `window` is added to the owner windows, and each rebind
// registers it with the registry for the page (page token: the page generation) unless its
// registration is for that page and still current; a page that allows no hover takes the
// window's preview down and gives its registration up. Fails with the owner windows' text
// (no X window). UI thread.
Expected<std::shared_ptr<NativeInteractions>, std::string> attach_hover_interactions(
    std::shared_ptr<HoverRegistry> registry, const std::shared_ptr<UikitHoverOwnerWindows>& windows,
    uikit::Window& window);

// A fresh value of the App's page generation (one counter for every window of the process,
// made on first use); never 0 and never a value handed out before.
std::uint64_t next_page_generation(uikit::App& app);

}  // namespace qm
