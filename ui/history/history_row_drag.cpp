#include "ui/history/history_row_drag.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "core/util/text.h"
#include "core/util/utf.h"
#include "uikit/div.h"

namespace qm {

namespace {

// The first line of `text` that holds more than white space, trimmed.
std::string_view first_filled_line(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = trim_unicode(text.substr(0, end));
        if (!line.empty())
            return line;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

std::string history_drag_label(std::span<const HistoryRow* const> rows, bool chinese) {
    if (rows.size() > 1)
        return std::to_string(rows.size()) + (chinese ? " 条记录" : " clips");
    if (rows.empty() || rows.front() == nullptr)
        return {};
    const HistoryRow& row = *rows.front();
    const std::string text = to_valid_utf8(row.preview_text);
    const std::string_view line = first_filled_line(text);
    if (line.empty())
        return row.item.kind;
    if (scalar_count(line) <= kHistoryDragLabelChars)
        return std::string(line);
    return std::string(trim_unicode_end(first_scalars(line, kHistoryDragLabelChars))) + "…";
}

std::vector<std::string> history_drag_ids(std::span<const std::string> list_ids,
                                          std::span<const std::string> selected_ids,
                                          const std::string& pressed_id) {
    if (std::find(selected_ids.begin(), selected_ids.end(), pressed_id) == selected_ids.end())
        return {pressed_id};
    const std::unordered_set<std::string> selected(selected_ids.begin(), selected_ids.end());
    std::vector<std::string> ids;
    std::unordered_set<std::string> taken;
    for (const std::string& id : list_ids)
        if (selected.contains(id) && taken.insert(id).second)
            ids.push_back(id);
    return ids;
}

ContentDrag build_history_content_drag(std::vector<std::string> ids, std::string label,
                                       std::uintptr_t page_token, std::uint64_t generation) {
    return start_drag_gesture(DragSource{DragSource::Kind::History, std::string(), std::nullopt},
                              std::move(ids), {}, page_token, generation, std::move(label));
}

}  // namespace qm
