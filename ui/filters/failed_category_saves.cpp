/*
 * Reads the failed saves kept in the shared state and submits new or replacing saves on top of
 * them. The lookups lock the state themselves and hand out copies, so callers work on the results
 * without the mutex. A replacement first finds its kept entry, checks session and data root, and
 * then goes to submit_category_save with the kept writer.
 */
#include "ui/filters/failed_category_saves.h"

#include <mutex>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

// Takes no lock: the caller must hold the state's mutex, which is not recursive. Lines follow the
// session keys, not the write ids, so "#7: ..." may come before "#3: ...".
std::optional<std::string> category_save_failure_message(const CategorySaveState& state) {
    if (state.failed.empty())
        return std::nullopt;
    const std::string_view label = process_ui_text("分类保存失败", "Category save failed");
    std::string summary;
    for (const auto& [key, entry] : state.failed) {
        if (!summary.empty())
            summary += '\n';
        summary += label;
        summary += " #";
        summary += std::to_string(entry.write_id);
        summary += ": ";
        summary += entry.error;
    }
    return summary;
}

Expected<FailedCategorySave, std::string> get_failed_category_save(CategorySaveState& state,
                                                                   std::uint64_t write_id) {
    std::lock_guard lock(state.mutex);
    // The map is keyed by session, so a write id has to be searched for.
    for (const auto& [key, entry] : state.failed) {
        if (entry.write_id != write_id)
            continue;
        // A newer save of the same session is still queued or being written, and its outcome may
        // remove or replace this entry, so the draft is not handed out yet.
        if (state.in_flight.contains(key))
            return std::unexpected(category_save_text(
                "分类仍在保存，请完成后再恢复草稿。",
                "Categories are still saving. Wait before restoring the draft."));
        return entry;
    }
    return std::unexpected(
        category_save_text("没有该失败分类保存。", "No failed category save with this ID."));
}

std::vector<FailedCategorySaveSummary> list_failed_category_saves(CategorySaveState& state) {
    std::lock_guard lock(state.mutex);
    std::vector<FailedCategorySaveSummary> summaries;
    summaries.reserve(state.failed.size());
    for (const auto& [key, entry] : state.failed)
        summaries.push_back(FailedCategorySaveSummary{
            entry.save_text, entry.draft_text, entry.data_root_text, entry.error, entry.write_id});
    return summaries;
}

Expected<AcceptedCategorySave, std::string> submit_category_replacement(
    uikit::App& app, CategorySaveState& state, std::uint64_t session_key, bool replace,
    std::uint64_t write_id, std::shared_ptr<const CategoryTabsHost> host,
    std::string_view category_text) {
    // Read before any state lock is taken, because the host may use locks of its own. `host` must
    // not be null.
    std::string data_root = read_data_root_text(*host);
    // The same text serves as save and draft, so if this save fails too, the user gets back
    // exactly what was submitted.
    CategorySaveRequest request{std::string(category_text), std::string(category_text), data_root};
    if (!replace)
        return submit_category_save(app, state, session_key, false, 0, filter_items_writer(host),
                                    std::move(request));
    auto kept = get_failed_category_save(state, write_id);
    if (!kept)
        return std::unexpected(std::move(kept.error()));
    if (kept->session_key != session_key)
        return std::unexpected(category_save_text(
            "失败分类保存属于另一设置会话，未提交替换。",
            "The failed category save belongs to another settings session. Replacement was "
            "not accepted."));
    // Keeps a draft made for one data root from being written after the host has moved to another.
    if (kept->data_root_text != data_root)
        return std::unexpected(category_save_text(
            "失败分类保存属于另一数据目录，未提交替换。",
            "The failed category save belongs to another data root. Replacement was not "
            "accepted."));
    // The mutex was released after the lookup, so the entry may have changed since. Passing
    // `write_id` makes the submit check it again and refuse if the entry is gone or newer.
    return submit_category_save(app, state, session_key, true, write_id, std::move(kept->writer),
                                std::move(request));
}

std::string read_data_root_text(const CategoryTabsHost& host) {
    return host.data_root_text();
}

// Compares the texts byte for byte with the root read now; two spellings of one directory count as
// different.
bool is_current_data_root(const CategoryTabsHost& host, std::string_view text) {
    return read_data_root_text(host) == text;
}

}  // namespace qm
