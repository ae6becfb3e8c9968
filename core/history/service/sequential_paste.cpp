#include "core/history/service/sequential_paste.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/sequential_paste_toasts.h"
#include "core/host/host_core.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::int32_t kCancelToastMs = 2200;

// What a locked step of the session asks to show once the lock is released.
enum class SequentialPasteToastKind { None, Progress, Done };

void show_sequential_paste_toast_kind(const HostCore& host, SequentialPasteToastKind toast) {
    if (toast == SequentialPasteToastKind::Progress) {
        show_sequential_paste_toast(host);
    } else if (toast == SequentialPasteToastKind::Done) {
        show_sequential_paste_done_toast(host);
    }
}

// A quick-paste session that pastes from the current queue would paste from a queue that is
// about to be replaced or dropped: end it first. The HostState lock is held.
void end_bound_quick_paste(const HostCore& host) {
    const std::uint64_t generation = host.services->sequential_paste->session->lock()->generation;
    host.services->input_router->end_sequential_paste_bound_quick_paste(*host.quick_paste->lock(), generation);
}

// The cancel's locked part (the HostState lock is held): ends the session and bumps the
// generation. True when a non-empty queue was ended (the caller then shows the cancel toast).
bool cancel_locked(const HostCore& host) {
    end_bound_quick_paste(host);
    const auto session = host.services->sequential_paste->session->lock();
    const bool had_queue = sequential_paste_items_left(*session);
    session->generation += 1;
    session->queue.reset();
    session->total_count = 0;
    session->armed_at.reset();
    return had_queue;
}

// The cancel notice, in the UI language.
void show_cancel_toast(const HostCore& host, std::string_view reason) {
    std::string_view message = process_ui_text("连续粘贴已取消", "Sequential paste cancelled");
    if (reason == kSequentialPasteCancelTimeout) {
        message =
            process_ui_text("连续粘贴已取消（超时）", "Sequential paste cancelled (timed out)");
    } else if (reason == kSequentialPasteCancelNewCopy) {
        message = process_ui_text("连续粘贴已取消（有新复制）",
                                  "Sequential paste cancelled (something new was copied)");
    }
    emit_toast_event_if(host, message, "warning", process_ui_text("连续粘贴", "Sequential paste"),
                        kCancelToastMs, "bottom-center", std::nullopt, nullptr,
                        kSequentialPasteToastSeries);
}

// The ids of the "ids" array as the arm takes them: strings only, trimmed, blanks and repeats
// left out, the first occurrence keeping its place.
std::vector<std::string> usable_ids(const Json& array) {
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const Json& element : array) {
        if (!element.is_string()) {
            continue;
        }
        std::string id(trim_unicode(element.get_ref<const std::string&>()));
        if (id.empty() || !seen.insert(id).second) {
            continue;
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

Json string_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const std::string& text : texts) {
        array.push_back(text);
    }
    return array;
}

}  // namespace

OperationResult<std::vector<std::string>> read_sequential_paste_arm_ids(const Json& params) {
    if (params.is_null() || params.is_discarded()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    if (!params.is_object()) {
        return std::unexpected(OperationError::invalid_params("ids is empty."));
    }
    const auto ids_member = params.find("ids");
    if (ids_member == params.end() || !ids_member->is_array() || ids_member->empty()) {
        return std::unexpected(OperationError::invalid_params("ids is empty."));
    }
    std::vector<std::string> ids = usable_ids(*ids_member);
    if (ids.empty()) {
        return std::unexpected(OperationError::invalid_params("Unable to arm FIFO paste."));
    }
    return ids;
}

OperationResult<Json> arm_sequential_paste(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(std::vector<std::string> ids, read_sequential_paste_arm_ids(params));
    arm_sequential_paste_queue(host, std::move(ids));
    // The queue stands whether or not this process can hide the window.
    (void)hide_history_window(host);
    return get_sequential_paste_status(host);
}

std::uint64_t install_sequential_paste_queue(const HostCore& host, HostState& state,
                                 std::vector<std::string> ids) {
    if (ids.empty()) {
        return host.services->sequential_paste->session->lock()->generation;
    }
    end_bound_quick_paste(host);
    std::uint64_t generation = 0;
    {
        const auto session = host.services->sequential_paste->session->lock();
        session->generation += 1;
        session->total_count = static_cast<std::uint32_t>(
            std::min<std::size_t>(ids.size(), std::numeric_limits<std::uint32_t>::max()));
        session->queue = std::move(ids);
        session->armed_at = std::chrono::steady_clock::now();
        generation = session->generation;
    }
    // The armed queue is work for the quick-paste tick (the target's window verdicts).
    wake_quick_paste_tick(state.input_routing);
    return generation;
}

std::uint64_t arm_sequential_paste_queue(const HostCore& host, std::vector<std::string> ids) {
    std::uint64_t generation = 0;
    {
        const auto state = host.state->lock();
        if (ids.empty()) {
            return host.services->sequential_paste->session->lock()->generation;
        }
        generation = install_sequential_paste_queue(host, *state, std::move(ids));
    }
    show_sequential_paste_toast(host);
    return generation;
}

Json get_sequential_paste_status(const HostCore& host) {
    prune_sequential_paste_queue(host);

    std::vector<std::string> queue;
    std::uint32_t total_count = 0;
    const SharedStore store = host.store;
    {
        const auto state = host.state->lock();
        const auto session = host.services->sequential_paste->session->lock();
        if (session->queue) {
            queue = *session->queue;
        }
        total_count = session->total_count;
    }

    std::optional<std::string> next_summary;
    if (!queue.empty() && store) {
        Result<ClipRecord> head = [&] {
            auto connection = store->lock();
            return select_clip_item_by_id(*connection, queue.front());
        }();
        if (head) {
            const ClipboardItemDto dto = build_clipboard_item_dto(*head, std::nullopt);
            next_summary = short_item_summary(dto.summary, dto.display_text, dto.title);
        }
    }

    Json status = Json::object();
    status["armed"] = !queue.empty();
    status["ids"] = string_array(queue);
    status["remainingIds"] = string_array(queue);
    status["remainingCount"] = queue.size();
    status["totalCount"] = total_count;
    status["nextId"] = queue.empty() ? Json(nullptr) : Json(queue.front());
    status["nextSummary"] = next_summary ? Json(*next_summary) : Json(nullptr);
    return status;
}

void cancel_sequential_paste(const HostCore& host, std::string_view reason, bool bound,
                       std::uint64_t expected_generation) {
    bool had_queue = false;
    {
        const auto state = host.state->lock();
        if (bound &&
            expected_generation != host.services->sequential_paste->session->lock()->generation) {
            return;
        }
        had_queue = cancel_locked(host);
    }
    if (had_queue) {
        show_cancel_toast(host, reason);
    }
}

Json cancel_sequential_paste_from_api(const HostCore& host) {
    cancel_sequential_paste(host, kSequentialPasteCancelApi, false, 0);
    return get_sequential_paste_status(host);
}

void prune_sequential_paste_queue(const HostCore& host) {
    std::vector<std::string> copied;
    std::uint64_t generation = 0;
    const SharedStore store = host.store;
    {
        const auto state = host.state->lock();
        const auto session = host.services->sequential_paste->session->lock();
        if (!session->queue) {
            return;
        }
        copied = *session->queue;
        generation = session->generation;
    }
    if (!store) {
        return;
    }

    std::vector<std::string> retained;
    {
        auto connection = store->lock();
        for (const std::string& id : copied) {
            const Result<ClipRecord> record = select_clip_item_by_id(*connection, id);
            if (record) {
                retained.push_back(id);
            } else if (record.error().kind != CoreErrorKind::NotFound) {
                // Without a sure answer for every id the queue is left as it is.
                return;
            }
        }
    }

    SequentialPasteToastKind toast = SequentialPasteToastKind::None;
    {
        const auto state = host.state->lock();
        const auto locked = host.services->sequential_paste->session->lock();
        SequentialPasteSession& session = *locked;
        // Re-armed, consumed or cancelled meanwhile: the lookups describe an older queue.
        if (session.generation != generation || !session.queue || *session.queue != copied) {
            return;
        }
        if (!retained.empty()) {
            session.queue = std::move(retained);
        } else {
            const std::uint32_t total_count = session.total_count;
            session.queue.reset();
            session.total_count = 0;
            session.armed_at.reset();
            if (total_count >= 1) {
                toast = SequentialPasteToastKind::Done;
            }
        }
    }
    show_sequential_paste_toast_kind(host, toast);
}

void consume_sequential_paste_head(const HostCore& host, std::string_view item_id, std::uint64_t generation) {
    SequentialPasteToastKind toast = SequentialPasteToastKind::None;
    {
        const auto state = host.state->lock();
        const auto locked = host.services->sequential_paste->session->lock();
        SequentialPasteSession& session = *locked;
        if (session.generation != generation || !sequential_paste_items_left(session) ||
            session.queue->front() != item_id) {
            return;
        }
        session.queue->erase(session.queue->begin());
        if (!session.queue->empty()) {
            session.armed_at = std::chrono::steady_clock::now();
            toast = SequentialPasteToastKind::Progress;
        } else {
            session.queue.reset();
            session.total_count = 0;
            session.armed_at.reset();
            toast = SequentialPasteToastKind::Done;
        }
    }
    show_sequential_paste_toast_kind(host, toast);
}

bool run_sequential_paste_idle_check(const HostCore& host, std::chrono::steady_clock::time_point now) {
    {
        // The check and the cancel share one lock hold, so a queue armed or advanced just
        // after the check is never cancelled for the idle time of the one before it.
        const auto state = host.state->lock();
        const SequentialPasteSession session = *host.services->sequential_paste->session->lock();
        if (!sequential_paste_items_left(session) || !session.armed_at) {
            return false;
        }
        const std::chrono::seconds idle_limit(
            sequential_paste_idle_seconds(state->quick_paste_config.session_idle_seconds));
        if (now - *session.armed_at < idle_limit) {
            return false;
        }
        cancel_locked(host);
    }
    show_cancel_toast(host, kSequentialPasteCancelTimeout);
    return true;
}

OperationResult<Json> hide_history_window(const HostCore& host) {
    {
        const auto state = host.state->lock();
        if (auto hidden = host.services->surfaces->hide_history_window(*state); !hidden) {
            return std::unexpected(OperationError::failed(std::move(hidden.error())));
        }
    }
    Json reply = Json::object();
    reply["ok"] = true;
    return reply;
}

}  // namespace qm
