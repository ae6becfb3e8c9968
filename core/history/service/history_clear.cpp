#include "core/history/service/history_clear.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/commands/service/host_toast.h"
#include "core/history/service/clear_journal.h"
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
constexpr std::int32_t kCommitFailedToastMs = 5200;
constexpr std::string_view kJournalFailedChinese = "无法记录清空操作，未清空任何条目：";
constexpr std::string_view kJournalFailedEnglish =
    "The clear could not be recorded, so nothing was cleared: ";
constexpr std::string_view kUndoJournalFailedChinese = "无法记录撤销，清空仍在进行：";
constexpr std::string_view kUndoJournalFailedEnglish =
    "The undo could not be recorded, so the clear goes on: ";

// The data root whose journal keeps the pending clear; none for a host without one (a bare
// test host), which then keeps its clear in memory only.
std::optional<std::filesystem::path> journal_root(const HostCore& host) {
    if (!host.layout || host.layout->root.empty()) {
        return std::nullopt;
    }
    return host.layout->root;
}

// The error of a clear step whose journal could not be changed, in the UI language.
OperationError journal_error(const HostCore& host, std::string_view chinese,
                             std::string_view english, const std::string& reason) {
    const bool in_chinese = host_ui_language_is_chinese(host);
    return OperationError::failed(std::string(in_chinese ? chinese : english) + reason);
}

// Records `clear` as the pending one on disk before anyone is told it started.
Expected<void, OperationError> journal_clear(const HostCore& host,
                                             const PendingHistoryClear& clear) {
    const std::optional<std::filesystem::path> root = journal_root(host);
    if (!root) {
        return {};
    }
    if (auto written = write_clear_journal(clear, *root); !written) {
        if (host.log) {
            host.log->error("History clear not started; its journal cannot be written error={}",
                            written.error());
        }
        return std::unexpected(
            journal_error(host, kJournalFailedChinese, kJournalFailedEnglish, written.error()));
    }
    return {};
}

// Forgets the journaled clear on disk; the system's error text when it stays.
Expected<void, std::string> forget_journal(const HostCore& host) {
    const std::optional<std::filesystem::path> root = journal_root(host);
    if (!root) {
        return {};
    }
    return remove_clear_journal(*root);
}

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
    restart_undo_time(clear);
    return clear;
}

void restart_undo_time(PendingHistoryClear& clear) {
    clear.deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHistoryClearDelayMs);
    clear.expires_at = from_unix_millis(unix_millis(now_utc()) + kHistoryClearDelayMs);
}

std::optional<std::chrono::milliseconds> pending_clear_time_left(const HostCore& host,
                                                                 std::string_view clear_id) {
    const auto now = std::chrono::steady_clock::now();
    auto state = host.state->lock();
    const std::optional<PendingHistoryClear>& pending = state->pending_history_clear;
    if (!pending || pending->clear_id != clear_id) {
        return std::nullopt;
    }
    if (pending->deadline <= now) {
        return std::chrono::milliseconds(0);
    }
    // Rounded up, so that a clear still pending never reads as out of time.
    return std::chrono::ceil<std::chrono::milliseconds>(pending->deadline - now);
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
        }
        if (dropped) {
            if (auto forgotten = forget_journal(host); !forgotten) {
                return std::unexpected(journal_error(host, kUndoJournalFailedChinese,
                                                     kUndoJournalFailedEnglish, forgotten.error()));
            }
            auto state = host.state->lock();
            state->pending_history_clear.reset();
            rebuild_hidden_clear_ids(*state);
        }
        if (dropped) {
            emit_clip_reload_notice(host);
        }
        return empty_clear_reply(spare_pinned);
    }

    PendingHistoryClear clear = new_pending_history_clear(std::move(ids), spare_pinned);
    // On disk first: once the items are hidden and the caller is told, no exit or kill may
    // bring them back; only an undo does.
    if (auto journaled = journal_clear(host, clear); !journaled) {
        return std::unexpected(std::move(journaled.error()));
    }
    Json reply;
    {
        auto state = host.state->lock();
        // The undo time runs from here, where the items are hidden and the caller is about to be
        // told: the journal's flush before it can take seconds on a busy disk, and that time must
        // not come out of the user's.
        restart_undo_time(clear);
        reply = pending_clear_json(clear);
        state->pending_history_clear = std::move(clear);
        rebuild_hidden_clear_ids(*state);
    }
    wake_maintenance(host);
    emit_clip_reload_notice(host);
    return reply;
}

OperationResult<Json> cancel_clip_clear(const HostCore& host, const Json& params) {
    const std::string clear_id = requested_clear_id(params);
    {
        // The clear lock keeps a new clear and the commit from changing the pending clear while
        // its journal is removed; the HostState lock is not held across the file operation.
        std::lock_guard clearing(*host.history_clear_lock);
        {
            auto state = host.state->lock();
            const std::optional<PendingHistoryClear>& pending = state->pending_history_clear;
            // No clear to undo, or not the one named: nothing of what was asked exists.
            if (!pending || (!clear_id.empty() && clear_id != pending->clear_id)) {
                return std::unexpected(
                    OperationError::not_found(std::string(kCancelFailedMessage)));
            }
        }
        // The journal goes first: an undo that reported success and came back after a crash
        // would delete what the user kept.
        if (auto forgotten = forget_journal(host); !forgotten) {
            if (host.log) {
                host.log->error("History clear undo refused; its journal stays error={}",
                                forgotten.error());
            }
            return std::unexpected(journal_error(host, kUndoJournalFailedChinese,
                                                 kUndoJournalFailedEnglish, forgotten.error()));
        }
        auto state = host.state->lock();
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

namespace {

// When a commit runs: the maintenance tick's, once the deadline has passed; the exit's and the
// start's, whatever the deadline says.
enum class CommitMoment { WhenDue, AtExit, AtStart };

// The outcome of a commit that found a clear to carry out: its id, mode and item count, and
// what the delete answered.
struct CommitOutcome {
    std::string clear_id;
    bool non_top = false;
    std::size_t item_count = 0;
    Result<std::uint64_t> deleted;
};

// Whether the pending clear is to be committed at `moment`.
bool commit_now(const HostState& state, CommitMoment moment) {
    return moment == CommitMoment::WhenDue ? clear_due(state, std::chrono::steady_clock::now())
                                           : state.pending_history_clear.has_value();
}

// Deletes the pending clear's items in one transaction when `moment` says it is time, then
// forgets it and its journal. A failed delete at the maintenance tick shows the items again and
// tells the user; at the exit or the start nobody can be told, so the clear and its journal
// stay and the next start (or the next tick) tries again. None when nothing was to commit.
std::optional<CommitOutcome> commit_pending_clear(const HostCore& host, CommitMoment moment) {
    std::lock_guard committing(*host.clear_commit_lock);
    // A cheap look first: the maintenance task also wakes for its other duties and then nearly
    // always finds nothing due.
    if (!commit_now(*host.state->lock(), moment)) {
        return std::nullopt;
    }
    // The clear lock is held through the delete, so that an undo or a new clear waits for the
    // commit instead of answering for a clear whose items are being deleted.
    std::lock_guard clearing(*host.history_clear_lock);
    CommitOutcome outcome;
    std::vector<std::string> ids;
    {
        auto state = host.state->lock();
        if (!commit_now(*state, moment)) {
            return std::nullopt;
        }
        ids = state->pending_history_clear->ids;
        outcome.clear_id = state->pending_history_clear->clear_id;
        outcome.non_top = state->pending_history_clear->non_top;
    }
    outcome.item_count = ids.size();

    outcome.deleted = [&] {
        auto connection = host.store->lock();
        return delete_clip_items(*connection, ids);
    }();
    if (!outcome.deleted && moment != CommitMoment::WhenDue) {
        return outcome;
    }

    // After a failed delete too: the user is told the items were kept, so a later start must
    // not delete them after all.
    if (auto forgotten = forget_journal(host); !forgotten && host.log) {
        host.log->warn(
            "History clear journal cannot be removed; the next start deletes its "
            "items again clearId={} error={}",
            outcome.clear_id, forgotten.error());
    }
    {
        auto state = host.state->lock();
        state->pending_history_clear.reset();
        rebuild_hidden_clear_ids(*state);
    }

    if (!outcome.deleted) {
        const std::string error = display_core_error(outcome.deleted.error());
        if (host.log) {
            host.log->error("Deferred history clear failed; restored list visibility error={}",
                            error);
        }
        const bool chinese = host_ui_language_is_chinese(host);
        const std::string_view prefix =
            chinese ? "清空剪贴板历史失败，条目已保留："
                    : "The history could not be cleared; the items were kept: ";
        show_host_toast(host, std::string(prefix) + error, "error", chinese ? "错误" : "Error",
                        kCommitFailedToastMs);
    }
    emit_clip_reload_notice(host);
    return outcome;
}

}  // namespace

void commit_deferred_clear(const HostCore& host) {
    (void)commit_pending_clear(host, CommitMoment::WhenDue);
}

void commit_pending_clear_at_exit(const HostCore& host) {
    const std::optional<CommitOutcome> outcome = commit_pending_clear(host, CommitMoment::AtExit);
    if (!outcome || !host.log) {
        return;
    }
    if (outcome->deleted) {
        host.log->info("Pending history clear committed at exit clearId={} items={}",
                       outcome->clear_id, outcome->item_count);
    } else {
        host.log->error(
            "Pending history clear failed at exit; the next start commits it "
            "clearId={} error={}",
            outcome->clear_id, display_core_error(outcome->deleted.error()));
    }
}

void commit_journaled_clear_at_start(const HostCore& host) {
    const std::optional<std::filesystem::path> root = journal_root(host);
    if (!root) {
        return;
    }
    const std::filesystem::path path = clear_journal_path(*root);
    auto text = read_clear_journal(*root);
    if (!text) {
        if (host.log) {
            host.log->error(
                "History clear journal cannot be read; it stays and its items are "
                "kept path={} error={}",
                path.string(), text.error());
        }
        return;
    }
    if (!*text) {
        return;
    }
    auto journal = decode_clear_journal(**text, *root);
    if (!journal) {
        if (host.log) {
            host.log->warn(
                "History clear journal refused; its items are kept and it is set "
                "aside path={} aside={} error={}",
                path.string(), rejected_clear_journal_path(*root).string(), journal.error());
        }
        if (auto aside = set_aside_clear_journal(*root); !aside && host.log) {
            host.log->error("History clear journal cannot be set aside path={} error={}",
                            path.string(), aside.error());
        }
        return;
    }

    // The journaled clear becomes the pending one, due at once: its items stay hidden until
    // they are deleted, and a delete that fails now is tried again by the maintenance tick.
    PendingHistoryClear clear;
    clear.clear_id = std::move(journal->clear_id);
    clear.non_top = journal->non_top;
    clear.ids = std::move(journal->ids);
    clear.deadline = std::chrono::steady_clock::now();
    clear.expires_at = now_utc();
    {
        std::lock_guard clearing(*host.history_clear_lock);
        auto state = host.state->lock();
        state->pending_history_clear = std::move(clear);
        rebuild_hidden_clear_ids(*state);
    }
    const std::optional<CommitOutcome> outcome = commit_pending_clear(host, CommitMoment::AtStart);
    if (!outcome || !host.log) {
        return;
    }
    if (outcome->deleted) {
        host.log->info(
            "Journaled history clear committed at start clearId={} mode={} items={} "
            "deleted={}",
            outcome->clear_id, outcome->non_top ? "nonTop" : "all", outcome->item_count,
            *outcome->deleted);
    } else {
        host.log->error(
            "Journaled history clear failed at start; its items stay hidden and "
            "the delete is tried again clearId={} error={}",
            outcome->clear_id, display_core_error(outcome->deleted.error()));
    }
}

}  // namespace qm
