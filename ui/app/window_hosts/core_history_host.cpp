#include "ui/app/window_hosts/core_history_host.h"

#include <string>
#include <utility>

#include "bridge/clip_item_methods.h"
#include "bridge/history_shape_methods.h"
#include "bridge/shell_methods.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/history/service/history_item_pins.h"
#include "core/history/service/history_item_removal.h"
#include "core/history/service/split_distinct.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/surface/service/clipboard_rows/clipboard_row_requests.h"
#include "core/surface/service/sequential_paste_preview/sequential_paste_preview_requests.h"
#include "core/surface/service/history_item_actions/history_item_actions.h"
#include "core/util/operation_error.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/context_menu/menu_route_lease.h"

namespace qm {
namespace {

// The operation's outcome as the window reads it: its value, or its failure's message.
HistoryHostReply reply_of(OperationResult<Json> result) {
    if (!result)
        return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

Json id_params(const std::string& id) {
    Json params = Json::object();
    params["id"] = id;
    return params;
}

class CoreHistoryHostOperations final : public HistoryHostOperations {
public:
    explicit CoreHistoryHostOperations(HostCore host) : host_(std::move(host)) {}

    HistoryHostReply favorite_item(const std::string& id) const override {
        return reply_of(add_clip_to_favorites(favorites_context(host_), id_params(id)));
    }
    HistoryHostReply delete_item(const std::string& id) const override {
        return reply_of(delete_clip_item(host_, id_params(id)));
    }
    HistoryHostReply toggle_pin(const std::string& id) const override {
        return reply_of(toggle_clip_pin(host_, id_params(id)));
    }
    HistoryHostReply split_lines(const std::string& id) const override {
        return reply_of(split_clip_item_lines(host_, id_params(id)));
    }
    HistoryHostReply split_files(const std::string& id) const override {
        return reply_of(split_clip_item_files(host_, id_params(id)));
    }
    HistoryHostReply remove_duplicates() const override {
        return reply_of(remove_duplicate_clip_items(host_, Json{{"scope", "all"}}));
    }
    HistoryHostReply show_favor_panel(const std::string& favorite_id) const override {
        return reply_of(qm::show_favor_panel(host_, Json{{"favorId", favorite_id}}));
    }
    HistoryHostReply pin_tool_status() const override {
        return reply_of(get_pin_overlay_status(host_));
    }

private:
    HostCore host_;
};

class CoreSequentialPastePanelHost final : public SequentialPastePanelHost {
public:
    explicit CoreSequentialPastePanelHost(HostCore host) : host_(std::move(host)) {}

    Expected<SequentialPastePreviewSession, std::string> open_session(std::uint64_t lease) const override {
        const WindowHandle history_window = host_.state->lock()->history_window;
        return create_sequential_paste_preview_session(host_, lease, history_window);
    }
    bool session_valid(const SequentialPastePreviewSession& session) const override {
        const auto state = host_.state->lock();
        return validate_sequential_paste_preview_session(host_, *state, session).has_value();
    }
    Expected<Json, std::string> preview_items(const Json& request) const override {
        return reply_of(preview_sequential_paste_items(host_, request));
    }
    Expected<Json, std::string> arm(const Json& request,
                                    const SequentialPastePreviewSession& session) const override {
        return arm_sequential_paste_from_preview(host_, request, session);
    }
    bool confirm_armed(const SequentialPastePreviewSession& session, const Json& report) const override {
        return check_sequential_paste_preview_report(host_, session, report);
    }
    void release_route(std::uint64_t lease) const override {
        (void)release_input_route_lease(*core_context_menu_host(host_), lease);
    }
    Expected<SequentialPasteKeyCaptureHandle, std::string> start_key_capture(
        const SequentialPastePreviewSession& session, const SequentialPasteKeyCaptureRequest& request) const override {
        return start_sequential_paste_keyboard_capture(host_, session, request);
    }
    void end_key_capture(const SequentialPasteKeyCaptureHandle& handle) const override {
        end_sequential_paste_keyboard_capture(host_, handle);
    }
    bool accept_key_event(const SequentialPasteKeyCaptureHandle& handle, const SequentialPastePreviewSession& session,
                          const SequentialPastePreviewKeyEvent& event) const override {
        return accept_sequential_paste_key_event(host_, handle, session, event);
    }
    std::vector<SequentialPastePreviewKeyEvent> take_key_events(std::size_t limit) const override {
        return take_sequential_paste_key_events(host_, limit);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const HistoryHostOperations> core_history_host_operations(const HostCore& host) {
    return std::make_shared<const CoreHistoryHostOperations>(clone_host_handle(host));
}

std::shared_ptr<const HistoryItemOperations> core_history_item_operations(const HostCore& host) {
    auto operations = std::make_shared<HistoryItemOperations>();
    // Every call runs on the one handle of the host they were built for.
    const auto bind = [shared =
                           std::make_shared<const HostCore>(clone_host_handle(host))](auto call) {
        return [shared, call](const auto&... args) { return call(*shared, args...); };
    };
    operations->delete_items =
        bind([](const HostCore& core, const std::vector<std::string>& ids) -> HistoryHostReply {
            return reply_of(delete_clip_items_in_order(core, ids));
        });
    operations->toggle_pins =
        bind([](const HostCore& core, const std::vector<std::string>& ids) -> HistoryHostReply {
            return reply_of(toggle_clip_pins_in_order(core, ids));
        });
    operations->copy_items = bind(&copy_items_in_session);
    operations->copy_as_gif = bind(&copy_item_as_gif);
    operations->pin_items = bind(&pin_items_in_session);
    operations->paste_item = bind(&paste_item_to_target);
    operations->paste_items = bind(&paste_items_to_target);
    operations->reveal_item = bind(&reveal_item_in_session);
    operations->open_item_path = bind(&open_item_path_in_session);
    operations->open_path = bind(&open_path_request);
    operations->open_uri = bind(&open_uri_request);
    return operations;
}

std::shared_ptr<const SequentialPastePanelHost> core_sequential_paste_panel_host(const HostCore& host) {
    return std::make_shared<const CoreSequentialPastePanelHost>(clone_host_handle(host));
}

}  // namespace qm
