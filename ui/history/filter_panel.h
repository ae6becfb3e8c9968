#pragma once
// The filter panel: a card over the history list that edits the list's filter values (the
// usage filter, the creation-date filter with its dates, and "Pin after pasting", which is both
// the list's ordering and the host's clip setting "autoSortAfterPaste"). Every change applies
// at once: the list reloads while the panel stays open; Done only closes it. The values live in
// the view's HistoryFilterState, so they stay in force after the panel closes.
//
// The view draws the panel (render_filter_panel) while `view.filter_panel` is present. The
// backdrop `filter-backdrop` is absolutely positioned over the whole of its containing block
// (the list view's root, which is relative), with the card `filter-panel` near its top right.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/preview/layout_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "ui/widgets/button.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

class HistoryListView;

// The open panel: the three date inputs and their change subscriptions. Dropping it closes the
// panel and ends the subscriptions.
struct FilterPanelState {
    uikit::Entity<widgets::SearchInput> start_input;  // createTimeFilterStart
    uikit::Entity<widgets::SearchInput> end_input;    // createTimeFilterEnd
    uikit::Entity<widgets::SearchInput> date_input;   // createTimeFilterDate
    // One per input, in the order start, end, date.
    std::array<uikit::Subscription, 3> subscriptions;

    // The input of an index (0 start, 1 end, 2 date; anything else is the date input).
    const uikit::Entity<widgets::SearchInput>& input(std::size_t index) const;
};

// One chip of the usage or the creation-date options.
struct FilterOption {
    std::int32_t value = 0;
    std::string_view chinese;
    std::string_view english;
};

// The usage options (0 all, 1 used, 2 unused) and the creation-date options in bar order
// (0, 1, 2, 7, 30 days, -1 range, -2 one date).
inline constexpr std::array<FilterOption, 3> kUsageFilterOptions{{
    {0, "全部", "All"},
    {1, "已使用", "Used"},
    {2, "未使用", "Unused"},
}};
inline constexpr std::array<FilterOption, 7> kCreatedFilterOptions{{
    {0, "忽略", "Any time"},
    {1, "1天", "1 day"},
    {2, "2天", "2 days"},
    {7, "7天", "7 days"},
    {30, "30天", "30 days"},
    {-1, "按范围", "Date range"},
    {-2, "按日期", "On date"},
}};

// The filter button's action: closes the more-categories menu; opens the panel when it is
// closed (closing the list settings dialog, making the inputs from the current date texts),
// else closes it as close_filter_panel does.
void toggle_filter_panel(HistoryListView& view, uikit::Window& window,
                         uikit::Context<HistoryListView>& cx);

// The backdrop `filter-backdrop` with the card `filter-panel` (section titles, the
// "Pin after pasting" switch, the usage and creation-date chips, the date inputs of the range
// or date mode, Reset and Done).
uikit::AnyElement render_filter_panel(HistoryListView& view, const FilterPanelState& panel,
                                      uikit::Window& window, uikit::Context<HistoryListView>& cx);

// A chip of an option (`selected`: the option in force); the caller adds its click.
uikit::Div render_filter_chip(std::string id, std::string label, bool selected,
                              const ThemeTokens& palette, const LayoutTokens& layout);
// A date input in its box: a 1 px border in `accent` while the input has the keyboard focus,
// in `borderSecondary` otherwise.
uikit::Div render_date_box(std::string id, const uikit::Entity<widgets::SearchInput>& input,
                           bool focused, const ThemeTokens& palette);
// The title above a group of the panel's controls.
uikit::Div render_filter_section_title(std::string label, const ThemeTokens& palette);
// A footer button of the panel (`primary`: the accent-coloured main action).
Button render_filter_button(std::string id, std::string label, bool primary,
                            const ThemeTokens& palette, const LayoutTokens& layout);

// One date input: a single-line field holding `text`, with `placeholder` and the colours of the
// view's effective theme in its light or dark mode.
uikit::Entity<widgets::SearchInput> new_date_input(const HistoryListView& view,
                                                   std::string_view text, std::string placeholder,
                                                   uikit::App& app);

// ----- The actions behind the panel's controls (each reloads the list but the last)

// A usage chip: `usageFilter` := value.
void set_usage_filter(HistoryListView& view, std::int32_t value, uikit::Window& window,
                      uikit::Context<HistoryListView>& cx);
// A creation-date chip: `createTimeFilter` := value; the dates typed stay.
void set_created_filter(HistoryListView& view, std::int32_t value, uikit::Window& window,
                        uikit::Context<HistoryListView>& cx);
// The "Pin after pasting" switch, drawn on (`was_on`) or off at the click: `sortType` := 0 when
// it was on, else 1. When that changes the value and the list shows the live host, the host's
// clip configuration gets {"autoSortAfterPaste": the new state} off the UI thread; a failure's
// text becomes the list's error line and the value stays.
void toggle_pin_after_paste(HistoryListView& view, bool was_on, uikit::Window& window,
                            uikit::Context<HistoryListView>& cx);
// A change of a date input's text: the text trimmed of white space becomes the start (index 0),
// end (1) or date (2) text of the filter.
void apply_date_input_change(HistoryListView& view, std::size_t index, std::string_view text,
                             uikit::Window& window, uikit::Context<HistoryListView>& cx);
// Reset: clears the inputs and the dates, sets the three numbers to 0 and, when "Pin after
// pasting" was on and the list shows the live host, sends {"autoSortAfterPaste": false}. The
// panel stays open.
void reset_history_filters(HistoryListView& view, uikit::Window& window,
                           uikit::Context<HistoryListView>& cx);
// Done or a press on the backdrop: drops the panel, focuses the list, cancels the pending hover
// preview and repaints; nothing reloads.
void close_filter_panel(HistoryListView& view, uikit::Window& window,
                        uikit::Context<HistoryListView>& cx);

}  // namespace qm
