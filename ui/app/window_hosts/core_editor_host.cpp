/*
 * Carries out the editor windows' reads, saves and clipboard access through one host handle, and
 * reduces the results to JSON, bytes, a snapshot or error text. An item is named by a key with an
 * id and a favourite flag, and the flag chooses between the favourites and the history for both
 * details and images. Saves take separate paths for history items, for favourites and for an edit
 * kept as a new item. The object holds nothing but the handle, so sessions and window state live
 * in the host or in the store passed in.
 */
#include "ui/app/window_hosts/core_editor_host.h"

#include <utility>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/clipboard_service.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/history/service/item_detail.h"
#include "core/history/service/item_patch.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/item_images.h"
#include "core/host/service/notice_toasts.h"
#include "core/input/routing/input_routing_state.h"
#include "core/shell/service/pick_sessions.h"
#include "core/util/operation_error.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

class CoreEditorHost final : public EditorHost {
public:
    explicit CoreEditorHost(HostCore host) : host_(std::move(host)) {}

    Json create_edit_session() const override { return create_web_session(host_); }

    Expected<void, std::string> delete_edit_session(std::string_view session_id) const override {
        // The interface reports only success or failure, so a successful result is dropped and an
        // error is turned into its display text.
        auto deleted = delete_web_session(host_, session_id);
        if (!deleted)
            return std::unexpected(display_operation_error(deleted.error()));
        return {};
    }

    Expected<Json, std::string> item_detail(const EditorItemKey& key) const override {
        Json params = Json::object();
        params["id"] = key.id;
        // Both stores take the id in the same JSON object, so an id x is sent as {"id": x}
        // whichever way the flag points. The flag must be right: the other store is not tried when
        // the first finds nothing.
        return with_error_text(key.is_favorite ? get_favor_item(favorites_context(host_), params)
                                               : get_clip_item_detail(host_, params));
    }

    std::optional<std::vector<std::uint8_t>> item_image(const EditorItemKey& key) const override {
        // Chooses by the same flag as item_detail, so the image and the details of one key come
        // from the same side.
        auto image =
            key.is_favorite ? load_favorite_image(host_, key.id) : load_clip_image(host_, key.id);
        // The caller learns only that there is no image, not why; no error text leaves this
        // method.
        if (!image)
            return std::nullopt;
        // Copies the bytes into a vector of the caller's own, which stays valid after the loaded
        // image is gone.
        return std::vector<std::uint8_t>(image->bytes.begin(), image->bytes.end());
    }

    Expected<Json, std::string> favorite_items_by_ids(const Json& params) const override {
        return with_error_text(get_favor_items_by_ids(favorites_context(host_), params));
    }

    // Returns plain JSON with no error channel, so a caller has to look for a failure in the reply
    // itself.
    Json host_command(const Json& command) const override {
        return handle_host_command(host_, command);
    }

    Json window_state_command(WindowStateStore& window_states, std::string_view command, bool value,
                              std::string_view surface) const override {
        return handle_window_state_command(host_, window_states, command, value, surface);
    }

    Expected<Json, std::string> patch_clip_item(const Json& request) const override {
        return with_error_text(qm::patch_clip_item(host_, request));
    }

    Expected<Json, std::string> update_favorite_item(const Json& request) const override {
        return with_error_text(update_favor_item(favorites_context(host_), request));
    }

    Expected<Json, std::string> keep_clip_edit_as_new_item(const Json& request) const override {
        return with_error_text(qm::keep_clip_edit_as_new_item(host_, request));
    }

    void show_warning_toast(std::string_view message) const override {
        qm::show_warning_toast(host_, message);
    }

    std::optional<WindowHandle> history_window() const override {
        return history_window_handle(host_);
    }

    bool history_window_must_stay(WindowHandle window) const override {
        // A handle without state holds no window back, so the answer is false.
        if (!host_.state)
            return false;
        // Held to the end of the method, so the window comparison and the routing flags describe
        // the same moment.
        auto state = host_.state->lock();
        // The flags below speak of the current history window only. If the state records window
        // 20, a question about window 10 is answered false even while 20 is being moved.
        if (state->history_window != window)
            return false;
        const InputRoutingState& routing = state->input_routing;
        // One of the four conditions is enough: the window is hidden at a screen edge, is marked
        // as moving in either of two ways, or is the surface named as moving.
        return routing.clipboard_edge_hidden || routing.clipboard_moving ||
               routing.clipboard_system_moving || routing.moving_surface == kHistorySurface;
    }

    std::optional<ClipboardSnapshot> read_clipboard_snapshot() const override {
        // The pointers are tested here because both are dereferenced below. A headless host gives
        // no snapshot even when it has a clipboard.
        if (host_is_headless(host_) || !host_.platform || !host_.platform->clipboard)
            return std::nullopt;
        const ClipboardReader reader{
            *host_.platform->clipboard, *host_.services->capture_services, {}};
        auto read = read_clipboard_payload(reader, false, false, 0);
        // The result has two levels: the first test catches a read that failed, the second a read
        // that brought no payload. The order matters, as the inner value may be looked at only
        // when the outer one exists. Both cases give the caller nullopt.
        if (!read || !*read)
            return std::nullopt;
        // The payload is local and ends with this call, so the snapshot is moved out of it instead
        // of copied.
        return std::move((*read)->snapshot);
    }

    Expected<std::optional<std::string>, std::string> read_clipboard_text_or_files()
        const override {
        // Unlike read_clipboard_snapshot, this keeps a failed read (the error) apart from a read
        // that found nothing (an empty optional).
        return host_.services->clipboard->read_text_or_files(host_);
    }

    Expected<Json, std::string> pick_files(std::shared_ptr<const std::atomic<bool>> alive,
                                           std::uint32_t owner_window) const override {
        // The flag is shared and const: the picking code can read through this pointer whether the
        // caller is still alive, but cannot change it.
        return pick_files_for_window(*host_.services->shell, std::move(alive), owner_window);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const EditorHost> core_editor_host(const HostCore& host) {
    return std::make_shared<const CoreEditorHost>(clone_host_handle(host));
}

}  // namespace qm
