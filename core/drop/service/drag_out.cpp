#include "core/drop/service/drag_out.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/file_modes.h"
#include "core/util/path.h"
#include "platform/api/platform.h"
#include "platform/api/processes.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

bool is_headless(const HostCore& host) {
    return host.process_mode && host.process_mode->is_headless_mode();
}

// Clears the host's outgoing-drag flag when it goes, whatever the outcome.
class OutgoingDragFlag {
public:
    explicit OutgoingDragFlag(const HostCore& host) : host_(host) {}
    ~OutgoingDragFlag() { host_.state->lock()->outgoing_drag_active = false; }
    OutgoingDragFlag(const OutgoingDragFlag&) = delete;
    OutgoingDragFlag& operator=(const OutgoingDragFlag&) = delete;

private:
    const HostCore& host_;
};

// What the payload is shaped by, read under the host lock, with the remembered paste target's
// process described outside it.
DragPayloadOptions read_payload_options(const HostCore& host) {
    DragPayloadOptions options;
    WindowHandle target = 0;
    {
        const auto state = host.state->lock();
        options.text_only = state->clip_config.plain_text_paste_by_default;
        options.standard_paste = state->clip_config.standard_paste;
        options.paste_with_new_line = state->clip_config.paste_with_new_line;
        target = state->input_routing.last_external_window;
    }
    if (target != 0 && host.platform) {
        if (const auto owner = host.platform->windows->window_owner(target)) {
            if (auto path = host.platform->processes->executable_path(owner->process_id)) {
                std::string name = path_file_name(*path);
                if (!name.empty()) {
                    options.target_process = std::move(name);
                }
            }
        }
    }
    return options;
}

// The records of a window's drag, in request order.
Expected<std::vector<ClipRecord>, std::string> read_drag_records(const HostCore& host,
                                                                 const DragOutRequest& request) {
    std::vector<ClipRecord> records;
    if (request.ids.empty()) {
        return records;
    }
    auto store = host.store->lock();
    for (const std::string& id : request.ids) {
        if (request.history) {
            auto record = select_clip_item_by_id(*store, id);
            if (!record) {
                return std::unexpected(display_core_error(record.error()));
            }
            records.push_back(std::move(*record));
            continue;
        }
        auto favorite = select_favor_item_by_id(*store, id);
        if (!favorite) {
            if (favorite.error().kind == CoreErrorKind::NotFound) {
                continue;
            }
            return std::unexpected(display_core_error(favorite.error()));
        }
        if (favorite->is_folder || favorite->kind == ClipKind::FavoriteClipItem) {
            continue;
        }
        auto record = favorite_as_clip_item(*favorite);
        if (!record) {
            return std::unexpected(std::move(record.error()));
        }
        records.push_back(std::move(*record));
    }
    return records;
}

// A picture the program keeps is private (0600) like the rest of its data; a file manager that
// takes it from a drag copies its mode too. The pictures dragged out get the mode the user's own
// files have (0666 & ~umask), as a file row's file has: they stay unreachable to others in their
// private folder. Files of the user's (a file row) are left as they are.
void give_dragged_pictures_the_user_mode(const HostCore& host,
                                         const std::vector<ClipRecord>& records,
                                         const DragPayload& payload) {
    if (!host.layout) {
        return;
    }
    for (const ClipRecord& record : records) {
        if (record.kind != ClipKind::ImageClipItem || !record.image_path) {
            continue;
        }
        const std::string& path = *record.image_path;
        if (std::ranges::find(payload.file_paths, path) == payload.file_paths.end() ||
            !is_inside_data_folders(*host.layout, path)) {
            continue;
        }
        if (auto mode = apply_user_file_mode(path); !mode && host.log) {
            host.log->warn("A dragged picture keeps its private mode: {}", mode.error());
        }
    }
}

// Runs the payload through the runner; without one, headless does nothing and a desktop
// process has no way to run it on this thread. Whether a drag was run, or the error text.
Expected<bool, std::string> run_drag(const HostCore& host, const std::shared_ptr<OutgoingDragRunner>& runner,
                                     DragPayload payload) {
    if (runner) {
        auto ran = runner->run(OutgoingDragRequest{.payload = std::move(payload)});
        if (!ran) {
            return std::unexpected(std::move(ran.error()));
        }
        return true;
    }
    if (is_headless(host)) {
        return false;
    }
    return std::unexpected(std::string(kNoOutgoingDragRunnerText));
}

}  // namespace

Expected<Json, std::string> start_native_drag_out(const HostCore& host, const Json& request_json) {
    const DragOutRequest request = read_drag_out_request(request_json);
    auto records = read_drag_records(host, request);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    if (records->empty() && !request.internal_drag_token) {
        return drag_out_result(false, std::nullopt);
    }

    {
        auto state = host.state->lock();
        if (state->outgoing_drag_active) {
            return std::unexpected(std::string(kClipboardDragInProgressText));
        }
        InputRoutingState& routing = state->input_routing;
        forget_menu_for_drag(*host.services->super_menu);
        clear_menu_session(routing);
        end_no_focus_keyboard_session(host, *state);
        state->outgoing_drag_active = true;
    }
    const OutgoingDragFlag flag(host);

    const DragPayloadOptions options = read_payload_options(host);
    DragPayload payload = build_drag_payload(*records, options);
    if (request.internal_drag_token) {
        attach_internal_drag_token(payload, *records, request.ids.size(),
                                   *request.internal_drag_token);
    }
    if (auto files = check_dragged_files_exist(payload); !files) {
        return std::unexpected(std::move(files.error()));
    }
    if (!drag_payload_offers_anything(payload)) {
        return drag_out_result(false, std::nullopt);
    }
    give_dragged_pictures_the_user_mode(host, *records, payload);
    auto ran = run_drag(host, installed_outgoing_drag_runner(host.outgoing_drag_runner), std::move(payload));
    if (!ran) {
        return std::unexpected(std::move(ran.error()));
    }
    return drag_out_result(*ran, records->size());
}

Expected<Json, ClipboardDragFailure> begin_outgoing_drag_by_ids(
    const HostCore& host, const Json& body, const std::shared_ptr<OutgoingDragRunner>& runner) {
    const std::vector<std::string> ids = read_item_ids(body);
    if (ids.empty()) {
        return drag_out_result(false, std::nullopt);
    }
    std::vector<ClipRecord> records;
    {
        auto store = host.store->lock();
        auto found = select_clip_items_by_ids(*store, ids);
        if (!found) {
            return std::unexpected(ClipboardDragFailure{
                .internal = true, .message = display_core_error(found.error())});
        }
        for (const std::string& id : ids) {
            if (const auto record = found->find(id); record != found->end()) {
                records.push_back(record->second);
            }
        }
    }
    if (records.empty()) {
        return drag_out_result(false, std::nullopt);
    }

    {
        auto state = host.state->lock();
        if (state->outgoing_drag_active) {
            return std::unexpected(ClipboardDragFailure{
                .internal = false, .message = std::string(kClipboardDragInProgressText)});
        }
        InputRoutingState& routing = state->input_routing;
        // The keys queued for the route's owner go: the drag takes the pointer from here.
        ++routing.input_route_token;
        host.services->input_router->clear_key_routing_buffers(routing);
        end_no_focus_keyboard_session(host, *state);
        state->outgoing_drag_active = true;
    }
    const OutgoingDragFlag flag(host);

    const DragPayloadOptions options = read_payload_options(host);
    DragPayload payload = build_drag_payload(records, options);
    if (!drag_payload_offers_anything(payload)) {
        if (host.log) {
            host.log->warn("BeginOleDragByIds: no transferable formats for {} id(s).", ids.size());
        }
        return drag_out_result(false, std::nullopt);
    }
    // A file that went since it was stored is not handed to the drop target under its name.
    if (auto files = check_dragged_files_exist(payload); !files) {
        return std::unexpected(ClipboardDragFailure{.internal = false, .message = files.error()});
    }
    give_dragged_pictures_the_user_mode(host, records, payload);
    auto ran = run_drag(host, runner, std::move(payload));
    if (!ran) {
        if (host.log) {
            host.log->error("BeginOleDragByIds failed: {}", ran.error());
        }
        return std::unexpected(
            ClipboardDragFailure{.internal = false, .message = std::move(ran.error())});
    }
    return drag_out_result(*ran, records.size());
}

Expected<Json, ClipboardDragFailure> HostClipboardDrags::start_clipboard_outgoing_drag(
    const HostCore& host, const Json& request) const {
    return begin_outgoing_drag_by_ids(host, request,
                                 installed_outgoing_drag_runner(host.services->route_drag_runner));
}

}  // namespace qm
