/*
 * Trims the clip history to its configured size by deleting the oldest unpinned clips, on a
 * periodic schedule, at exit or on direct demand. A request only sets a flag in the host state; a
 * later periodic run consumes it, copies the limits out of that state, and then works under the
 * store lock alone. Both the scheduled and the direct path hold the retention lock from start to
 * end, so two trims never overlap, and both delete through the same trimming function. Change
 * events go out after the store lock is released.
 */
#include "core/history/service/history_retention.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include <spdlog/logger.h>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kRetentionToastDurationMs = 5200;

// What the run saw in the host state when it decided to run.
struct RunInputs {
    // Copied while the HostState lock is held, so that the trim can use them after it is released.
    std::int32_t history_size = 0;
    bool bulk_removal_acknowledged = false;
};

// Marks the run as started when it may run now (see run_history_retention); none otherwise.
std::optional<RunInputs> begin_run(HostState& state, bool final) {
    if (state.retention_running || state.pending_history_clear) {
        return std::nullopt;
    }
    if (!final) {
        const Clock::time_point now = Clock::now();
        if (!state.retention_cleanup_due) {
            return std::nullopt;
        }
        // A request that comes too early returns here with its flag still set, so it is served
        // once the period has passed; the first run has no earlier start to wait for.
        if (state.last_retention_run && now - *state.last_retention_run < kRetentionPeriod) {
            return std::nullopt;
        }
        // Cleared before the trim rather than after it, so a request made while the trim works
        // stays set for the next run.
        state.retention_cleanup_due = false;
        state.last_retention_run = now;
    }
    state.retention_running = true;
    return RunInputs{state.clip_config.max_item_size, state.bulk_removal_acknowledged};
}

// The exit run left the history alone. In Outcome, a list holds the removed ids (empty when
// nothing was done) and a string is an error text.
struct Skipped {
    std::int64_t excess = 0;
};
using Outcome = std::variant<std::vector<std::string>, Skipped, std::string>;

Outcome trim_under_store_lock(const SharedStore& shared_store, const RunInputs& inputs,
                              bool final) {
    if (!shared_store) {
        return std::vector<std::string>{};
    }
    auto store = shared_store->lock();
    auto counts = count_clip_items_by_pin(*store);
    if (!counts) {
        return display_core_error(counts.error());
    }
    const std::int64_t effective = std::max<std::int64_t>(inputs.history_size, 1);
    // Signed, so a history below its limit gives a negative excess. With a limit of 100, 110
    // unpinned clips give 10 and are trimmed at exit; 111 give 11 and are skipped unless
    // acknowledged.
    const std::int64_t excess = static_cast<std::int64_t>(counts->unpinned) - effective;
    if (final && excess >= kBulkRemovalThreshold && !inputs.bulk_removal_acknowledged) {
        return Skipped{excess};
    }
    auto removed = trim_history(*store, inputs.history_size);
    if (!removed) {
        return display_core_error(removed.error());
    }
    return std::move(*removed);
}

}  // namespace

void run_history_retention(const HostCore& host, bool final) {
    std::unique_lock retention(*host.retention_lock);
    // The temporary HostState lock lasts until the end of this statement, so it is gone before the
    // store is locked.
    std::optional<RunInputs> inputs = begin_run(*host.state->lock(), final);
    if (!inputs) {
        return;
    }
    Outcome outcome = trim_under_store_lock(host.store, *inputs, final);
    // Reset whatever the outcome was; left set, it would make begin_run refuse each later run.
    host.state->lock()->retention_running = false;

    if (const auto* removed = std::get_if<std::vector<std::string>>(&outcome)) {
        if (!removed->empty()) {
            emit_clip_changed(*host.state, {}, *removed);
        }
    } else if (const auto* skipped = std::get_if<Skipped>(&outcome)) {
        if (host.log) {
            host.log->warn(
                "Clipboard exit flush skipped non-pinned items (bulk not acknowledged this "
                "session) count={}",
                skipped->excess);
        }
    } else {
        const std::string& error = std::get<std::string>(outcome);
        if (host.log) {
            host.log->error("History retention cleanup failed error={}", error);
        }
        if (!final) {
            const bool chinese = host_ui_language_is_chinese(host);
            show_host_toast(host,
                            (chinese ? std::string("清理剪贴板历史失败，条目已保留：")
                                     : std::string("Old history could not be cleaned up; the "
                                                   "items were kept: ")) +
                                error,
                            "error", chinese ? "错误" : "Error", kRetentionToastDurationMs);
        }
    }
}

Result<std::vector<std::string>> trim_history(StoreConnection& store, std::int32_t history_size) {
    // Clamped before the cast: a negative size would otherwise become a huge unsigned limit and
    // nothing would be trimmed.
    const std::size_t keep = static_cast<std::size_t>(std::max<std::int32_t>(history_size, 1));
    // The check runs after every burst of copies: a history within its size is told by counting,
    // without decoding every record under the store lock.
    auto counts = count_clip_items_by_pin(store);
    if (!counts) {
        return std::unexpected(std::move(counts.error()));
    }
    if (static_cast<std::size_t>(std::max(counts->unpinned, 0)) <= keep) {
        return std::vector<std::string>();
    }
    auto records = select_all_clip_items(store);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    // These point into the loaded records, which must stay alive and unmoved until the ids are
    // copied out.
    std::vector<const ClipRecord*> unpinned;
    unpinned.reserve(records->size());
    for (const ClipRecord& record : *records) {
        if (!record.is_top) {
            unpinned.push_back(&record);
        }
    }
    // Newest first, so the clips to remove are the tail. With keep 2 and creation times 10, 30, 20
    // (sub-index 1) and 20 (sub-index 0), the order is 30, 20/0, 20/1, 10, and the last two go.
    std::stable_sort(unpinned.begin(), unpinned.end(),
                     [](const ClipRecord* a, const ClipRecord* b) {
                         if (a->create_time != b->create_time) {
                             return a->create_time > b->create_time;
                         }
                         return a->sub_index < b->sub_index;
                     });
    std::vector<std::string> removed;
    for (std::size_t i = keep; i < unpinned.size(); ++i) {
        removed.push_back(unpinned[i]->id);
    }
    if (auto deleted = delete_clip_items(store, removed); !deleted) {
        return std::unexpected(std::move(deleted.error()));
    }
    return removed;
}

// Neither reads nor changes the request flag and the last run time, so the periodic schedule goes
// on as before; the bulk threshold is not applied here.
Result<std::size_t> trim_history_now(const HostCore& host) {
    std::unique_lock retention(*host.retention_lock);
    std::int32_t history_size = 0;
    {
        auto state = host.state->lock();
        if (state->pending_history_clear) {
            return std::size_t{0};
        }
        history_size = state->clip_config.max_item_size;
    }
    if (!host.store) {
        return std::size_t{0};
    }
    // The lambda bounds the store lock: it is released before the event is queued.
    Result<std::vector<std::string>> removed = [&] {
        auto store = host.store->lock();
        return trim_history(*store, history_size);
    }();
    if (!removed) {
        return std::unexpected(std::move(removed.error()));
    }
    if (!removed->empty()) {
        emit_clip_changed(*host.state, {}, *removed);
    }
    return removed->size();
}

void request_history_trim(HostState& state, bool allow_large_trim) {
    state.retention_cleanup_due = true;
    if (allow_large_trim) {
        state.bulk_removal_acknowledged = true;
    }
}

}  // namespace qm
