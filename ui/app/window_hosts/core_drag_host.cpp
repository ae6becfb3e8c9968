/*
 * Serves the windows' drags over cloned host handles, with one class for internal drags and one
 * for the exchange with other programs. For a drop from outside, admit_external_drop writes the
 * host and the surface session into the route, and import_drop later works from that route alone.
 * begin_incoming_drop yields the sequence number that end_incoming_drop takes. A drag out of the
 * application runs on a temporary handle that carries the runner of its own window.
 */
#include "ui/app/window_hosts/core_drag_host.h"

#include <string>
#include <utility>

#include "core/drop/service/drag_out.h"
#include "core/drop/service/native_drop_import.h"
#include "core/favorites/service/favorite_drag.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

class CoreDragHost final : public DragHost {
public:
    explicit CoreDragHost(const HostCore& host) : host_(clone_host_handle(host)) {}

    std::shared_ptr<platform::Platform> platform() const override { return host_.platform; }
    // Asks the favourites store anew at each call, so a refresh during a long drag sees the
    // revision of that moment.
    Expected<std::string, std::string> read_drag_revision() const override {
        return with_error_text(read_favorite_drag_revision(favorites_context(host_)));
    }

private:
    HostCore host_;
};

class CoreDropHost final : public DropHost {
public:
    explicit CoreDropHost(const HostCore& host) : host_(clone_host_handle(host)) {}

    bool headless() const override {
        // A handle without a process mode counts as not headless; the pointer is tested before it
        // is used.
        return host_.process_mode && host_.process_mode->is_headless_mode();
    }
    std::shared_ptr<spdlog::logger> log() const override { return host_.log; }
    bool ui_language_is_chinese() const override { return host_ui_language_is_chinese(host_); }
    void install_drag_runner(std::shared_ptr<OutgoingDragRunner> runner) const override {
        // Puts the runner into the slot that host_ refers to, unlike start_drag_out, which gives
        // one drag a slot of its own.
        install_outgoing_drag_runner(host_.outgoing_drag_runner, std::move(runner));
    }

    Expected<std::uint64_t, std::string> begin_incoming_drop(std::string_view surface,
                                                             WindowHandle window) const override {
        return begin_incoming_native_drop(host_, surface, window);
    }
    bool end_incoming_drop(std::uint64_t sequence) const override {
        return end_incoming_native_drop(host_, sequence);
    }

    Expected<void, std::string> admit_external_drop(DropRoute& route) const override {
        // The host is set before the check below, so a refused route carries one too. The caller
        // must therefore stop on an error: import_drop tests only that the host is present, not
        // that the route was admitted.
        route.host = std::make_shared<const HostCore>(clone_host_handle(host_));
        const auto state = host_.state->lock();
        // Checks the route's kind and window against the locked state. The session is read under
        // the same lock, so its values belong to the state that passed the check; on an error the
        // session is not written.
        QM_TRY(check_drag_request_current(host_, *state, route.kind, route.window));
        route.session = surface_session_values(*state, route.kind);
        return {};
    }
    std::shared_ptr<const CaptureServices> capture_services() const override {
        return host_.services->capture_services;
    }
    Expected<NativeDropImport, std::string> import_drop(const ClipboardSnapshot& snapshot,
                                                        const DropRoute& route) const override {
        // The route carries the host that admitted it; a route without one is of no page.
        if (!route.host)
            return std::unexpected(std::string(kRetiredPageText));
        // Imports through the host in the route and not through host_, so the import stays with
        // the host that admitted the drop.
        return import_native_drop(*route.host, snapshot, route);
    }

    Expected<void, std::string> apply_favorite_drag(const Json& request) const override {
        // Only success or failure matters to the caller: the value of a successful call is
        // dropped, and an error becomes its display text.
        if (auto applied = qm::apply_favorite_drag(favorites_context(host_), request); !applied)
            return std::unexpected(display_operation_error(applied.error()));
        return {};
    }
    Expected<Json, std::string> start_drag_out(const Json& request,
                                               std::shared_ptr<OutgoingDragRunner> runner) const override {
        // A handle of its own whose runner slot holds the window's runner, so that this drag
        // runs from the window whose gesture it is, whichever window the host's slot names.
        HostCore host = clone_host_handle(host_);
        // Replaces the slot pointer in the local handle only. Storing the runner in the existing
        // slot instead would change it for whoever else uses that slot.
        host.outgoing_drag_runner = std::make_shared<OutgoingDragRunnerSlot>(std::move(runner));
        return start_native_drag_out(host, request);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const DragHost> core_drag_host(const HostCore& host) {
    return std::make_shared<const CoreDragHost>(host);
}

std::shared_ptr<const DropHost> core_drop_host(const HostCore& host) {
    return std::make_shared<const CoreDropHost>(host);
}

}  // namespace qm
