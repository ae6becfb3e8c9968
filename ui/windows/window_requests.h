#pragma once
// The table that routes the host's window requests: each request kind to the window that owns
// it. A window registers its kinds and their handler from its own folder; the window that drains
// the queue hands every request to the table and applies through it only what it registered
// itself. A kind no window serves is refused in the draining window with the name of the window
// it asks for ("The quick-paste overlay is not available in this process."). A window may define
// kinds of its own (is_window_request_kind): one registration of the kind in its module and the
// code that pushes it, which names the window it asks for in the request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/surface/surface_queue.h"

namespace qm {

// The window that drained a request, as a handler sees it.
class WindowRequestDrain {
public:
    virtual ~WindowRequestDrain();
    // Tells the user that `window_name` (the request's own name when it has one) is not built in
    // this process, where the draining window shows its errors.
    virtual void refuse(const SurfaceRequest& request, std::string_view window_name) = 0;
    // Tells the user why a window that is built could not do what was asked (`text` as its
    // window gave it), where the draining window shows its errors.
    virtual void notice(std::string_view text) = 0;
    // Applies a request of a kind the draining window serves itself (registered with
    // WindowRequestRegistry::add_drained): its handler needs the window's state, which only the
    // window holds while it drains. Nothing by default.
    virtual void apply_own(const SurfaceRequestEnvelope& envelope);
    // Opens the route the host stored for `surface` ("main") in the window that shows it (a
    // management page in the management window, a settings page in the settings window),
    // `envelope` being the request that asked: the draining window parks it while something holds
    // it back (the settings window saving before it closes, the quit). Nothing by default.
    virtual void open_stored_route(const SurfaceRequestEnvelope& envelope,
                                   std::string_view surface);
    // Drops the route request it parked, if any. Nothing by default.
    virtual void drop_stored_route();
};

// Applies one request of a kind its window registered (on the UI thread).
using WindowRequestHandler =
    std::function<void(const SurfaceRequestEnvelope& envelope, WindowRequestDrain& drain)>;

// The window that asks for a kind when none serves it: "The quick-paste overlay" for
// ShowQuickPaste, "The item editor" for OpenCopyToastEditor, "The super menu" for ShowSuperMenu,
// "The favorite panel" for ShowPanel; none for the kinds that only hide or update a window, which
// need nothing when the window is not there.
std::optional<std::string_view> window_asked_by(std::uint8_t kind);

class WindowRequestRegistry {
public:
    // Makes `owner` (the window's name, for the table's readers) the window of `kind`, applied by
    // `handler`; a later registration of the same kind takes its place.
    void add(SurfaceRequestKind kind, std::string_view owner, WindowRequestHandler handler);
    // Makes `owner`, the window that drains the queue, the window of `kind`: the drain applies
    // it itself (WindowRequestDrain::apply_own).
    void add_drained(SurfaceRequestKind kind, std::string_view owner);

    // Makes `handler` follow every request of `kind` after its owner applied it (for a request
    // that concerns several windows, such as the end of an input-route ownership); followers run
    // in the order they were added, also when no window owns the kind.
    void follow(SurfaceRequestKind kind, WindowRequestHandler handler);

    // The name of the window that serves `kind`; none when no window does (and for a byte that
    // names no kind).
    std::optional<std::string_view> owner_of(std::uint8_t kind) const;

    // The owner's handler; for a kind no window serves, the drain's refusal with window_asked_by's
    // name (for a window's own kind, the request's name), or nothing when the kind asks for no
    // window.
    void apply(const SurfaceRequestEnvelope& envelope, WindowRequestDrain& drain) const;

private:
    struct Route {
        std::string owner;
        WindowRequestHandler handler;
    };
    // One slot per byte: the host's kinds and the windows' own.
    static constexpr std::size_t kKindBytes = 256;
    std::array<Route, kKindBytes> routes_;
    std::array<std::vector<WindowRequestHandler>, kKindBytes> followers_;
};

}  // namespace qm
