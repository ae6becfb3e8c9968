#pragma once
// The native interactions record of an attached window (see native_interactions.h): its drop
// target and drag dispatcher registrations, the page key shared with the drop handler and the
// drag event sink, the event and rejection channels, the outgoing drags in preparation and the
// hover owner. UI thread only; other threads reach it only through the channels, the workers'
// result channels and the bindings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drop/native_interaction_types.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/drop_host.h"
#include "ui/drag_drop/drop_target.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/drag_drop/drag_dispatcher.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

inline constexpr std::string_view kNativeInteractionsHeadlessText =
    "Native interactions require a desktop window.";
inline constexpr std::string_view kDragWorkerInterruptedText =
    "Native drag worker was interrupted.";

// What attach hands the record; for tests, the desktop queries of the dispatcher.
struct NativeInteractionOptions {
    DragDispatcherDesktop dispatcher_desktop;
    DropFormatReading drop_formats = accepted_drop_format_reading();
};

class WindowNativeInteractions final : public NativeInteractions {
public:
    struct Parts;
    explicit WindowNativeInteractions(Parts parts);
    ~WindowNativeInteractions() override;

    bool attached() const override;
    void cancel_owner_hover() override;
    std::optional<std::string> update_native_interaction_page(std::uint64_t presentation_generation,
                                                              bool active,
                                                              const NativePageKey& key) override;
    std::optional<HoverOwner> hover_owner() const override;
    void set_hover_suppressed(bool suppressed) override;
    void set_folder_drop_spots(std::vector<FolderDropSpot> spots) override;
    std::vector<NativeInteractionEvent> poll_native_interaction_events() override;
    bool external_drag_over() const override;
    std::optional<std::string> external_drag_folder() const override;
    void detach_native_interactions() override;

    // ----- For the outgoing drags of the window
    const std::shared_ptr<const DropHost>& host() const;
    // None once detached.
    std::shared_ptr<DragDispatcher> dispatcher() const;
    // The drag exchange of the window's App.
    const std::shared_ptr<DragExchange>& drag_exchange() const;
    WindowHandle window_handle() const;
    uikit::WindowId window_id() const;
    // A drag whose preparation thread started.
    void add_outgoing_drag(PendingGesture gesture, DragWorker worker);
    const std::vector<PendingGesture>& pending_gestures() const;
    std::size_t drag_worker_count() const;
    // A sender on the window's event channel.
    NativeEventSender event_sender() const;
    // The page key the callbacks read.
    NativePageKey page_key() const;
    // The drop target (none once detached), for tests.
    DropTargetRegistration* drop_target() const;

    struct Parts {
        NativeInteractionHost native_host;
        std::shared_ptr<NativeRuntime> runtime;
        uikit::App* app = nullptr;
        uikit::WindowId window = 0;
        WindowHandle window_handle = 0;
    };

private:
    friend Expected<std::shared_ptr<NativeInteractions>, std::string> attach_window_interactions(
        const NativeInteractionHost&, uikit::Window&, std::uint64_t, const NativePageKey&,
        NativeInteractionOptions);
    struct State;
    std::unique_ptr<State> state_;
};

// attach_native_interactions with options (the shipped path passes none).
Expected<std::shared_ptr<NativeInteractions>, std::string> attach_window_interactions(
    const NativeInteractionHost& native_host, uikit::Window& window, std::uint64_t generation,
    const NativePageKey& key, NativeInteractionOptions options);

// The attached record of the window, if any.
std::shared_ptr<WindowNativeInteractions> find_window_native_interactions(uikit::Window& window);

}  // namespace qm
