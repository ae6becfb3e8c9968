#include "core/history/service/history_clear.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/tables/clip_table.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::string_view kCancelFailedMessage = "Operation failed.";
constexpr std::string_view kCommitFailedPrefix = "清空剪贴板历史失败，条目已保留：";
constexpr std::int32_t kCommitFailedToastMs = 5200;

// The clear id a cancel names: "clearId", else "ClearId", trimmed; empty when neither is a
// string.
std::string requested_clear_id(const Json& params) {
    for (const std::string_view key : {"clearId", "ClearId"}) {
        if (const std::optional<std::string> text = string_member(params, key)) {
            return std::string(trim_unicode(*text));
        }
    }
    return {};
}

// Whether a pending clear is due at `now`.
bool clear_due(const HostState& state, std::chrono::steady_clock::time_point now) {
    return state.pending_history_clear && now >= state.pending_history_clear->deadline;
}

// The reply of a clear that found nothing to clear.
Json empty_clear_reply(bool spare_pinned) {
    Json reply = Json::object();
    reply["clearId"] = "";
    reply["mode"] = spare_pinned ? "nonTop" : "all";
    reply["itemCount"] = 0;
    reply["delayMs"] = kHistoryClearDelayMs;
    reply["expiresAtUnixMs"] = unix_millis(now_utc());
    return reply;
}

}  // namespace

PendingHistoryClear new_pending_history_clear(std::vector<std::string> ids, bool non_top) {
    PendingHistoryClear clear;
    clear.clear_id = new_uuid_hex();
    clear.non_top = non_top;
    clear.ids = std::move(ids);
    clear.deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHistoryClearDelayMs);
    clear.expires_at = from_unix_millis(unix_millis(now_utc()) + kHistoryClearDelayMs);
    return clear;
}

void emit_clip_reload_notice(const HostCore& host) {
    emit_host_event(*host.state, "clipChanged", Json{{"ts", unix_millis(now_utc())}});
}

Json pending_clear_json(const PendingHistoryClear& clear) {
    Json report = Json::object();
    report["clearId"] = clear.clear_id;
    report["mode"] = clear.non_top ? "nonTop" : "all";
    report["itemCount"] = static_cast<std::uint64_t>(clear.ids.size());
    report["delayMs"] = kHistoryClearDelayMs;
    report["expiresAtUnixMs"] = unix_millis(clear.expires_at);
    return report;
}

Json get_pending_clear_status(const HostCore& host) {
    auto state = host.state->lock();
    if (!state->pending_history_clear) {
        return Json(nullptr);
    }
    return pending_clear_json(*state->pending_history_clear);
}

OperationResult<Json> start_clip_clear(const HostCore& host, bool spare_pinned) {
    std::lock_guard clearing(*host.history_clear_lock);
    Result<std::vector<ClipRecord>> records = select_all_clip_items(*host.store->lock());
    if (!records) {
        return std::unexpected(OperationError::from_core(records.error()));
    }
    std::vector<std::string> ids;
    ids.reserve(records->size());
    for (ClipRecord& record : *records) {
        if (!(spare_pinned && record.is_top)) {
            ids.push_back(std::move(record.id));
        }
    }

    if (ids.empty()) {
        bool dropped = false;
        {
            auto state = host.state->lock();
            dropped = state->pending_history_clear.has_value();
            state->pending_history_clear.reset();
            rebuild_hidden_clear_ids(*state);
        }
        if (dropped) {
            emit_clip_reload_notice(host);
        }
        return empty_clear_reply(spare_pinned);
    }

    PendingHistoryClear clear = new_pending_history_clear(std::move(ids), spare_pinned);
    Json reply = pending_clear_json(clear);
    {
        auto state = host.state->lock();
        state->pending_history_clear = std::move(clear);
        rebuild_hidden_clear_ids(*state);
    }
    emit_clip_reload_notice(host);
    return reply;
}

OperationResult<Json> cancel_clip_clear(const HostCore& host, const Json& params) {
    const std::string clear_id = requested_clear_id(params);
    {
        std::lock_guard clearing(*host.history_clear_lock);
        auto state = host.state->lock();
        const std::optional<PendingHistoryClear>& pending = state->pending_history_clear;
        if (!pending || (!clear_id.empty() && clear_id != pending->clear_id)) {
            return std::unexpected(OperationError::failed(std::string(kCancelFailedMessage)));
        }
        state->pending_history_clear.reset();
        rebuild_hidden_clear_ids(*state);
    }
    emit_clip_reload_notice(host);
    return Json{{"ok", true}};
}

void rebuild_hidden_clear_ids(HostState& state) {
    auto hidden = std::make_shared<std::set<std::string>>();
    if (state.pending_history_clear) {
        hidden->insert(state.pending_history_clear->ids.begin(),
                       state.pending_history_clear->ids.end());
    }
    *state.pending_clear_hidden_ids->lock() = std::move(hidden);
}

void commit_deferred_clear(const HostCore& host) {
    std::lock_guard committing(*host.clear_commit_lock);
    // A cheap look first: the maintenance tick runs every 50 ms and nearly always finds nothing
    // due.
    if (!clear_due(*host.state->lock(), std::chrono::steady_clock::now())) {
        return;
    }
    // The clear lock is held through the delete, so that an undo or a new clear waits for the
    // commit instead of answering for a clear whose items are being deleted.
    std::lock_guard clearing(*host.history_clear_lock);
    std::vector<std::string> ids;
    {
        auto state = host.state->lock();
        if (!clear_due(*state, std::chrono::steady_clock::now())) {
            return;
        }
        ids = state->pending_history_clear->ids;
    }

    Result<std::uint64_t> deleted = [&] {
        auto connection = host.store->lock();
        return delete_clip_items(*connection, ids);
    }();

    {
        auto state = host.state->lock();
        state->pending_history_clear.reset();
        rebuild_hidden_clear_ids(*state);
    }

    if (!deleted) {
        const std::string error = display_core_error(deleted.error());
        if (host.log) {
            host.log->error("Deferred history clear failed; restored list visibility error={}",
                            error);
        }
        const std::string_view title = host_ui_language_is_chinese(host) ? "错误" : "Error";
        show_host_toast(host, std::string(kCommitFailedPrefix) + error, "error", title,
                        kCommitFailedToastMs);
    }
    emit_clip_reload_notice(host);
}

}  // namespace qm
