#include "core/history/service/sequential_paste_toasts.h"

#include <algorithm>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/hotkeys/hotkey_text.h"
#include "core/model/clip_text_forms.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kDefaultHotkeyLabel = "Alt+`";
constexpr std::string_view kToastPlacement = "bottom-center";
constexpr std::int32_t kMinIdleSeconds = 10;
constexpr std::int32_t kMaxIdleSeconds = 600;

std::string_view toast_title(bool chinese) {
    return chinese ? "连续粘贴" : "Sequential paste";
}

// Whether `older` was created more than `gap_seconds` before `newer` (an exact gap is inside).
// Compared as seconds and nanoseconds so that the whole record date range cannot overflow.
bool gap_exceeds(const Instant& newer, const Instant& older, std::int32_t gap_seconds) {
    std::int64_t seconds = newer.seconds - older.seconds;
    std::int64_t nanos = std::int64_t{newer.nanos} - older.nanos;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        seconds -= 1;
    }
    return seconds > gap_seconds || (seconds == gap_seconds && nanos > 0);
}

// The text as one line: CR and LF become blanks, then it is trimmed.
std::string single_line(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return std::string(trim_unicode(line));
}

// The summary of the stored item `id`; none when it cannot be read or has no text to show.
std::optional<std::string> stored_item_summary(const SharedStore& store, const std::string& id) {
    if (!store) {
        return std::nullopt;
    }
    Result<ClipRecord> record = [&] {
        auto connection = store->lock();
        return select_clip_item_by_id(*connection, id);
    }();
    if (!record) {
        return std::nullopt;
    }
    const ClipboardItemDto dto = build_clipboard_item_dto(*record, std::nullopt);
    return short_item_summary(dto.summary, dto.display_text, dto.title);
}

}  // namespace

std::vector<std::string> sequential_paste_items_after(std::span<const SequentialPasteCandidateRow> rows,
                                          std::string_view anchor_id,
                                          std::int32_t burst_gap_seconds, std::int32_t limit,
                                          bool skip_pinned) {
    const auto anchor = std::find_if(
        rows.begin(), rows.end(), [&](const SequentialPasteCandidateRow& row) { return row.id == anchor_id; });
    if (anchor == rows.end()) {
        return {};
    }
    std::vector<const SequentialPasteCandidateRow*> taken{&*anchor};
    const std::size_t cap =
        limit < 2 ? 1 : static_cast<std::size_t>(std::min(limit, kMaxSequentialPasteBurstItems));
    for (auto row = std::next(anchor); row != rows.end() && taken.size() < cap; ++row) {
        if (skip_pinned && row->pinned) {
            continue;
        }
        if (gap_exceeds(taken.back()->create_time, row->create_time, burst_gap_seconds)) {
            break;
        }
        taken.push_back(&*row);
    }
    std::vector<std::string> ids;
    ids.reserve(taken.size());
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        ids.push_back((*it)->id);
    }
    return ids;
}

std::optional<std::string> short_item_summary(std::string_view first, std::string_view second,
                                              std::string_view third) {
    for (const std::string_view text : {first, second, third}) {
        std::string line = single_line(text);
        if (line.empty()) {
            continue;
        }
        return truncate_with_ellipsis(line, kSequentialSummaryMaxChars);
    }
    return std::nullopt;
}

std::int32_t sequential_paste_idle_seconds(std::int32_t session_idle_seconds) {
    return std::clamp(session_idle_seconds, kMinIdleSeconds, kMaxIdleSeconds);
}

std::string format_quick_paste_hint(std::int64_t position, std::int64_t total,
                                    std::string_view summary, std::string_view hotkey_label,
                                    bool chinese) {
    const std::string_view trimmed_label = trim_unicode(hotkey_label);
    const std::string_view hotkey = trimmed_label.empty() ? kDefaultHotkeyLabel : trimmed_label;
    std::string message = std::to_string(position) + "/" + std::to_string(total);
    message += chinese ? " · 下一项：" : " · Next: ";
    message += summary;
    message += " · ";
    message += hotkey;
    message += chinese ? " 粘贴 · Esc 取消" : " to paste · Esc to cancel";
    return message;
}

void show_sequential_paste_toast(const HostCore& host) {
    std::vector<std::string> queue;
    std::uint64_t generation = 0;
    std::int64_t total = 0;
    std::int64_t pasted = 0;
    std::string hotkey_label;
    std::int32_t duration_ms = 0;
    {
        const auto state = host.state->lock();
        const SequentialPasteSession session = read_sequential_paste_session(*host.services->sequential_paste);
        if (!session.queue || session.queue->empty() || session.total_count < 1) {
            return;
        }
        queue = *session.queue;
        generation = session.generation;
        total = session.total_count;
        const auto remaining = static_cast<std::int64_t>(queue.size());
        pasted = remaining > total ? 0 : total - remaining;
        hotkey_label = hotkey_display_label(state->global_hotkeys.hotkey_quick_paste);
        duration_ms =
            sequential_paste_idle_seconds(state->quick_paste_config.session_idle_seconds) * 1000;
    }

    const bool chinese = host_ui_language_is_chinese(host);
    const std::optional<std::string> summary = stored_item_summary(host.store, queue.front());
    const std::string message = format_quick_paste_hint(
        pasted + 1, total,
        summary ? std::string_view(*summary) : (chinese ? "下一项" : "Next item"), hotkey_label,
        chinese);
    // A step that happened while the item was read shows its own toast; this one is stale. The
    // check and the showing share one lock hold, so no step can slip in between.
    emit_toast_event_if(
        host, message, "info", toast_title(chinese), duration_ms, kToastPlacement, std::nullopt,
        [&](const HostState&) {
            const SequentialPasteSession session = read_sequential_paste_session(*host.services->sequential_paste);
            return session.generation == generation && session.queue && *session.queue == queue;
        },
        kSequentialPasteToastSeries);
}

void show_sequential_paste_done_toast(const HostCore& host) {
    const bool chinese = host_ui_language_is_chinese(host);
    emit_toast_event_if(host, chinese ? "连续粘贴完成" : "Sequential paste completed", "success",
                        toast_title(chinese), kSequentialPasteDoneToastMs, kToastPlacement,
                        std::nullopt, nullptr, kSequentialPasteToastSeries);
}

}  // namespace qm
