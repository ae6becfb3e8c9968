#include "core/surface/service/sequential_paste_preview/sequential_paste_preview_requests.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <utility>
#include <vector>

#include "core/history/items/item_requests.h"
#include "core/history/service/sequential_paste.h"
#include "core/history/service/sequential_paste_toasts.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/surface/service/surface_queue_service.h"
#include "platform/api/clipboard.h"

namespace qm {

namespace {

std::unexpected<std::string> stale() {
    return std::unexpected(std::string(kSequentialPastePreviewStaleText));
}

Json string_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const std::string& text : texts) {
        array.push_back(text);
    }
    return array;
}

// The records of the ids in queue order; the first that cannot be read ends the load.
Expected<std::vector<ClipRecord>, std::string> load_queue_records(
    const HostCore& host, const std::vector<std::string>& ids) {
    if (!host.store) {
        return std::unexpected(std::string("Item not found."));
    }
    std::vector<ClipRecord> records;
    records.reserve(ids.size());
    auto connection = host.store->lock();
    for (const std::string& id : ids) {
        Result<ClipRecord> record = select_clip_item_by_id(*connection, id);
        if (!record) {
            return std::unexpected(describe_item_error(record.error()).message);
        }
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace

std::optional<std::uint32_t> current_clipboard_sequence(const HostCore& host) {
    if (host.process_mode && host.process_mode->is_headless_mode()) {
        return std::nullopt;
    }
    return host.platform->clipboard->sequence_number();
}

SequentialPastePreviewContext sequential_paste_preview_context(const HostCore& host, const HostState& state) {
    const InputRoutingState& r = state.input_routing;
    SequentialPastePreviewContext context{
        .clipboard_sequence = current_clipboard_sequence(host),
        .host = host.state.get(),
        .history_window = state.history_window,
        .window_input_generation = state.clipboard_input_revision,
        .presentation_generation = state.clipboard_presentation_revision,
        .sequential_paste_revision = read_sequential_paste_generation(*host.services->sequential_paste),
    };
    if (r.route_owner_surface) {
        context.route_owner_token = r.route_owner_token;
        context.route_owner_name = r.route_owner_surface;
        context.route_owner_window = r.route_owner_window;
    }
    context.usable = state.history_window_active && state.history_surface_live &&
                     r.history_window_visible && !r.clipboard_collapsed &&
                     !r.clipboard_edge_hidden && !r.clipboard_keyboard_hold;
    return context;
}

Expected<void, std::string> validate_sequential_paste_preview_session(const HostCore& host,
                                                          const HostState& state,
                                                          const SequentialPastePreviewSession& session) {
    if (!sequential_paste_preview_session_matches(session, sequential_paste_preview_context(host, state))) {
        return stale();
    }
    return {};
}

Expected<SequentialPastePreviewSession, std::string> create_sequential_paste_preview_session(
    const HostCore& host, std::uint64_t lease, WindowHandle history_window) {
    const auto state = host.state->lock();
    const SequentialPastePreviewContext context = sequential_paste_preview_context(host, *state);
    SequentialPastePreviewSession session{
        .clipboard_sequence = context.clipboard_sequence,
        .host = context.host,
        .history_window = history_window,
        .window_input_generation = context.window_input_generation,
        .presentation_generation = context.presentation_generation,
        .lease = lease,
        .route_owner_name = context.route_owner_name,
        .route_owner_window = context.route_owner_window,
        .sequential_paste_revision = context.sequential_paste_revision,
    };
    if (!sequential_paste_preview_session_matches(session, context)) {
        return stale();
    }
    return session;
}

std::optional<std::string> sequential_paste_next_summary(const ClipRecord& record) {
    const ClipboardItemDto dto = build_clipboard_item_dto(record, std::nullopt);
    return short_item_summary(dto.summary, dto.display_text, dto.title);
}

void release_history_window_routing(const HostCore& host, HostState& state) {
    hide_history_window_state(host, state);
    state.input_routing.caps_lock_held_at_takeover = false;
}

Expected<Json, std::string> arm_sequential_paste_from_preview(const HostCore& host, const Json& request,
                                                  const SequentialPastePreviewSession& session) {
    {
        const auto state = host.state->lock();
        QM_TRY(validate_sequential_paste_preview_session(host, *state, session));
    }
    OperationResult<std::vector<std::string>> read = read_sequential_paste_arm_ids(request);
    if (!read) {
        return std::unexpected(std::move(read.error().message));
    }
    const std::vector<std::string> ids = std::move(*read);
    QM_ASSIGN_OR_RETURN(const std::vector<ClipRecord> records, load_queue_records(host, ids));
    {
        const auto state = host.state->lock();
        QM_TRY(validate_sequential_paste_preview_session(host, *state, session));
    }
    const std::optional<std::string> next_summary = sequential_paste_next_summary(records.front());
    {
        auto state = host.state->lock();
        QM_TRY(validate_sequential_paste_preview_session(host, *state, session));
        const std::uint64_t revision = install_sequential_paste_queue(host, *state, ids);
        release_history_window_routing(host, *state);
        SequentialPasteArmedSnapshot snapshot{
            .ids = ids,
            .window_input_generation = state->clipboard_input_revision,
            .presentation_generation = state->clipboard_presentation_revision,
            .sequential_paste_revision = revision,
        };
        *session.armed->lock() = std::move(snapshot);
    }
    show_sequential_paste_toast(host);

    const Json id_list = string_array(ids);
    Json reply = Json::object();
    reply["armed"] = true;
    reply["ids"] = id_list;
    reply["remainingIds"] = id_list;
    reply["remainingCount"] = ids.size();
    reply["totalCount"] = ids.size();
    reply["nextId"] = ids.front();
    reply["nextSummary"] = next_summary ? Json(*next_summary) : Json(nullptr);
    return reply;
}

bool check_sequential_paste_preview_report(const HostCore& host, const SequentialPastePreviewSession& session,
                               const Json& report) {
    const std::optional<SequentialPasteArmedSnapshot> armed = *session.armed->lock();
    if (!armed) {
        return false;
    }
    const std::optional<std::uint32_t> sequence = current_clipboard_sequence(host);
    const auto state = host.state->lock();
    if (session.host != host.state.get()) {
        return false;
    }
    if (!report.is_object()) {
        return false;
    }
    const auto armed_member = report.find("armed");
    const auto remaining = report.find("remainingIds");
    if (armed_member == report.end() || *armed_member != Json(true) || remaining == report.end() ||
        *remaining != string_array(armed->ids)) {
        return false;
    }
    const InputRoutingState& r = state->input_routing;
    if (state->history_window != session.history_window || !state->history_window_active ||
        !state->history_surface_live || r.history_window_visible || r.route_owner_surface) {
        return false;
    }
    if (state->clipboard_input_revision != armed->window_input_generation ||
        state->clipboard_presentation_revision != armed->presentation_generation) {
        return false;
    }
    const auto sequential_paste = host.services->sequential_paste->session->lock();
    if (sequential_paste->generation != armed->sequential_paste_revision || !sequential_paste->queue || *sequential_paste->queue != armed->ids) {
        return false;
    }
    return sequence == session.clipboard_sequence;
}

}  // namespace qm
