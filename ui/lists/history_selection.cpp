#include "ui/lists/history_selection.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace qm {
namespace {

struct KeyName {
    std::string_view name;
    NavStep step;
};

constexpr std::array kKeyNames{
    KeyName{"Left", NavStep::Left},      KeyName{"left", NavStep::Left},
    KeyName{"ArrowLeft", NavStep::Left}, KeyName{"Right", NavStep::Right},
    KeyName{"right", NavStep::Right},    KeyName{"ArrowRight", NavStep::Right},
    KeyName{"Up", NavStep::Up},          KeyName{"up", NavStep::Up},
    KeyName{"ArrowUp", NavStep::Up},     KeyName{"Down", NavStep::Down},
    KeyName{"down", NavStep::Down},      KeyName{"ArrowDown", NavStep::Down},
    KeyName{"Home", NavStep::Home},      KeyName{"home", NavStep::Home},
    KeyName{"End", NavStep::End},        KeyName{"end", NavStep::End},
    KeyName{" ", NavStep::Space},        KeyName{"Space", NavStep::Space},
    KeyName{"space", NavStep::Space},    KeyName{"Spacebar", NavStep::Space},
};

// The new selection, revealed when it has a focus that is new or moved.
NavOutcome select(HistorySelection next, std::optional<std::size_t> old_focus) {
    const bool reveal = next.focus && (!old_focus || *next.focus != *old_focus);
    return NavSelect{std::move(next), reveal};
}

}  // namespace

NavStep parse_history_nav_key(std::string_view name) {
    for (const KeyName& key : kKeyNames) {
        if (key.name == name)
            return key.step;
    }
    return NavStep::None;
}

std::optional<std::size_t> find_focus_index(std::span<const std::string> row_ids,
                                            std::string_view focus_id) {
    if (focus_id.empty())
        return std::nullopt;
    const auto found = std::ranges::find(row_ids, focus_id);
    if (found == row_ids.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - row_ids.begin());
}

HistorySelection working_selection(std::span<const std::string> row_ids,
                                   const HistorySelectionState& stored) {
    return HistorySelection{.focus = find_focus_index(row_ids, stored.focus_id),
                            .range_anchor = stored.range_anchor,
                            .selected_ids = stored.selected_ids};
}

HistorySelectionState stored_selection(std::span<const std::string> row_ids,
                                       const HistorySelection& selection) {
    HistorySelectionState stored{.focus_id = {},
                                 .range_anchor = selection.range_anchor,
                                 .selected_ids = selection.selected_ids};
    if (selection.focus && *selection.focus < row_ids.size())
        stored.focus_id = row_ids[*selection.focus];
    return stored;
}

NavOutcome compute_nav_step(std::span<const std::string> row_ids, const HistorySelection& selection,
                            NavStep step, bool extend) {
    if (step == NavStep::Left)
        return NavSwitchCategory{.forward = false};
    if (step == NavStep::Right)
        return NavSwitchCategory{.forward = true};
    if (step == NavStep::None || row_ids.empty())
        return std::monostate{};

    const std::size_t last = row_ids.size() - 1;
    if (step == NavStep::Space) {
        // One pass over the rows: a selection of every loaded row must not cost rows x rows.
        // An id counts at its first row only, as a lookup by id would find it.
        std::unordered_set<std::string_view> pending(selection.selected_ids.begin(),
                                                     selection.selected_ids.end());
        std::optional<std::size_t> lo;
        std::optional<std::size_t> hi;
        for (std::size_t at = 0; at < row_ids.size() && !pending.empty(); ++at) {
            if (pending.erase(row_ids[at]) == 0)
                continue;
            if (!lo)
                lo = at;
            hi = at;
        }
        if (!lo)
            return select(select_single_row(row_ids, 0), selection.focus);
        if (*hi >= last)
            return std::monostate{};
        HistorySelection next = select_row_range(row_ids, selection.range_anchor, *lo, *hi + 1);
        next.range_anchor = *lo;
        return select(std::move(next), selection.focus);
    }

    const std::size_t here = selection.focus.value_or(0);
    std::size_t target = 0;
    switch (step) {
        case NavStep::Up:
            target = here == 0 ? 0 : here - 1;
            break;
        case NavStep::Down:
            target = std::min(here + 1, last);
            break;
        case NavStep::End:
            target = last;
            break;
        default:
            target = 0;
            break;
    }
    if (!extend)
        return select(select_single_row(row_ids, target), selection.focus);
    const std::size_t start = selection.range_anchor.value_or(here);
    return select(select_row_range(row_ids, selection.range_anchor, start, target),
                  selection.focus);
}

HistorySelection select_single_row(std::span<const std::string> row_ids, std::size_t index) {
    HistorySelection selection{.focus = index, .range_anchor = index};
    if (index < row_ids.size())
        selection.selected_ids.push_back(row_ids[index]);
    return selection;
}

HistorySelection select_row_range(std::span<const std::string> row_ids,
                                  std::optional<std::size_t> anchor, std::size_t start,
                                  std::size_t end) {
    HistorySelection selection{.focus = end, .range_anchor = anchor};
    if (row_ids.empty())
        return selection;
    const std::size_t lo = std::min(start, end);
    const std::size_t hi = std::min(std::max(start, end), row_ids.size() - 1);
    for (std::size_t i = lo; i <= hi; ++i)
        selection.selected_ids.push_back(row_ids[i]);
    return selection;
}

std::optional<std::size_t> next_category_index(std::span<const CategoryTab> tabs,
                                               std::string_view active_id, bool forward) {
    if (tabs.empty())
        return std::nullopt;
    const auto found = std::ranges::find(tabs, active_id, &CategoryTab::id);
    const std::size_t count = tabs.size();
    if (found == tabs.end())
        return forward ? (count > 1 ? 1 : 0) : count - 1;
    const auto at = static_cast<std::size_t>(found - tabs.begin());
    if (forward)
        return at + 1 == count ? 0 : at + 1;
    return at == 0 ? count - 1 : at - 1;
}

}  // namespace qm
