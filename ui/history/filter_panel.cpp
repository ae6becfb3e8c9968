/*
 * Builds, draws and runs the card that edits the history list's filter. Opening it creates three
 * date inputs, filled from the view's filter, with subscriptions that lead their changes back to
 * the view. At each draw the card reads the filter afresh, so the chips and the switch hold no
 * state of their own. A click or an edit ends in an action function that writes the filter value
 * first, then reloads the list and asks for a repaint. The paste switch also sends its new state
 * to the host configuration when the value changes.
 */
#include "ui/history/filter_panel.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/history/clip_config_writes.h"
#include "ui/history/dialog_frame.h"
#include "ui/history/history_list_view.h"
#include "ui/history/list_settings_dialog.h"
#include "ui/lists/effective_theme.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::Entity;
using uikit::px;
using uikit::Window;
using widgets::SearchInput;
using widgets::SearchInputEvent;

// The least width of the card while the window has room for it; filter_card_width may widen it for
// long placeholders or narrow it for a small window.
constexpr float kCardWidth = 300;
// The distance from the top and right edges; filter_card_width takes it twice from the window's
// width, so the same margin remains on the left.
constexpr float kCardInset = 8;
constexpr float kCardPadding = 12;
constexpr float kCardRadius = 8;
constexpr float kSectionGap = 8;
constexpr float kDateRowGap = 6;
constexpr float kSwitchWidth = 32;
constexpr float kSwitchHeight = 18;
// A 14 px knob in the 18 px high pill leaves (18 - 14) / 2 = 2 px on each side, and pin_switch
// uses that as the side padding. The knob thus moves 32 - 14 - 2 * 2 = 14 px between off and on.
constexpr float kSwitchKnob = 14;

// The two created-filter values that need typed dates: -1 for a range, -2 for a single date.
// render_filter_panel tests the same values itself when it adds the date row, so a further mode
// with inputs has to be added in both places.
bool shows_date_inputs(const HistoryFilterState& filter) {
    return filter.create_time_filter == -1 || filter.create_time_filter == -2;
}

// Sends {"autoSortAfterPaste": on} to the live host; the design preview has no configuration.
void send_auto_sort_after_paste(HistoryListView& view, bool on, Context<HistoryListView>& cx) {
    queue_clip_config_write(view, Json{{"autoSortAfterPaste", on}}, cx);
}

// The element of a date input as the panel shows it.
// The placeholder of the date box at `index` (start, end, single date) in the UI language.
std::string date_input_placeholder(std::size_t index) {
    // The indices follow FilterPanelState::input, default case included, so a box and its
    // placeholder stay matched.
    switch (index) {
        case 0:
            return process_ui_string("开始 YYYY-MM-DD", "Start YYYY-MM-DD");
        case 1:
            return process_ui_string("结束 YYYY-MM-DD", "End YYYY-MM-DD");
        default:
            return process_ui_string("日期 YYYY-MM-DD", "Date YYYY-MM-DD");
    }
}

// Gives the date box at `index` the placeholder of the UI language in effect: an open panel
// follows a switch of the language.
void follow_placeholder_language(const FilterPanelState& panel, std::size_t index, App& app) {
    std::string placeholder = date_input_placeholder(index);
    // The panel calls this at each draw. Leaving when the text already matches keeps a plain
    // redraw from updating and notifying the input again.
    if (panel.input(index).read(app).placeholder == placeholder)
        return;
    panel.input(index).update(app, [&](SearchInput& input, Context<SearchInput>& cx) {
        input.placeholder = std::move(placeholder);
        cx.notify();
    });
}

// The focus is read while drawing, so the border colour is right as of this draw; whoever moves
// the focus has to ask for a repaint, as press_in_card does.
Div date_box(const FilterPanelState& panel, std::size_t index, std::string id,
             const ThemeTokens& palette, Window& window, App& app) {
    const auto& input = panel.input(index);
    const bool focused = input.read(app).focus_handle.is_focused(window);
    return render_date_box(std::move(id), input, focused, palette);
}

// The font of the card's texts: the typography's family, else the window's.
uikit::Font filter_panel_font(const EffectiveTheme& theme, const Window& window) {
    // The same test for an empty family decides in render_filter_panel whether the card sets a
    // font. The two must agree, or the widths are measured in another font than the one drawn.
    const std::string& family = theme.tokens.typography.font_family;
    return family.empty() ? window.text_style().font : uikit::Font{family};
}

// The width of `text` in `font` at `size`.
float text_width(std::string_view text, const uikit::Font& font, float size, Window& window) {
    // One run covers the whole text. Its length is counted in bytes, not characters, which matters
    // for the Chinese labels.
    uikit::TextRun run;
    run.len = text.size();
    run.font = font;
    return window.text_system().shape_line(text, size, {&run, 1}).width();
}

// The width one date box needs to show its whole placeholder: the shaped text, the input's
// padding and the box's border, with a pixel to spare for rounding.
float date_box_min_width(const Entity<SearchInput>& entity, const uikit::Font& font, Window& window,
                         App& app) {
    const SearchInput& input = entity.read(app);
    // Measured at the input's own font size, not the card's. For a text 110.4 px wide and
    // padding_x 8 the result is 111 + 16 + 2 + 3 = 132.
    return std::ceil(text_width(input.placeholder, font, input.font_size, window)) +
           2 * input.padding_x + 2 + 3;
}

// The card's width: the standard width, widened (within the window) so that the two date
// boxes of the range row show their placeholders whole.
float filter_card_width(const FilterPanelState& panel, const uikit::Font& font,
                        float separator_width, Window& window, App& app) {
    // The range row is measured in every filter mode, so the card keeps its width when the user
    // moves between the modes. Its three children, box, separator and box, have two gaps between
    // them.
    const float range_row = date_box_min_width(panel.input(0), font, window, app) +
                            date_box_min_width(panel.input(1), font, window, app) +
                            separator_width + 2 * kDateRowGap;
    // The last 2 is the card's border, 1 px on each side. With two boxes of 132 and a separator of
    // 15 the row takes 132 + 132 + 15 + 12 = 291, and the card wants 291 + 24 + 2 = 317.
    const float wanted = std::max(kCardWidth, range_row + 2 * kCardPadding + 2);
    const float room = window.viewport_size().width - 2 * kCardInset;
    // The window has the last word: a wanted 317 stays 317 in a window 1000 px wide, but a window
    // of 280 leaves room for 264 and the card becomes 264.
    return std::max(std::min(wanted, room), std::min(kCardWidth, room));
}

// The small on/off switch: a pill in `accent` with the knob at the right while on.
Div pin_switch(bool on, const ThemeTokens& palette) {
    // The knob's place comes from the pill's justification alone. The pill has no click handler
    // here; the caller adds it.
    Div knob = div();
    knob.id("knob").size(px(kSwitchKnob)).rounded(kSwitchKnob / 2).bg(uikit::kWhite);
    Div pill = div();
    pill.id("filter-sort-switch")
        .flex()
        .flex_none()
        .items_center()
        .w(px(kSwitchWidth))
        .h(px(kSwitchHeight))
        .px_(px((kSwitchHeight - kSwitchKnob) / 2))
        .rounded(kSwitchHeight / 2)
        .bg(theme_color_rgba(on ? palette.accent : palette.border_secondary))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(knob));
    if (on)
        pill.justify_end();
    else
        pill.justify_start();
    return pill;
}

// A row of chips for one option table, the chip of `current` selected.
template <std::size_t N>
Div option_chips(const std::array<FilterOption, N>& options, std::string_view prefix,
                 std::int32_t current,
                 void (*apply)(HistoryListView&, std::int32_t, Window&, Context<HistoryListView>&),
                 const ThemeTokens& palette, const LayoutTokens& layout,
                 Context<HistoryListView>& cx) {
    // Serves both option tables: the caller passes the table, a prefix for the ids and the action
    // that a click runs. Chips appear in table order and wrap to a new line when the row is full.
    Div row = div();
    row.flex().flex_row().flex_wrap().gap(px(layout.chip_gap));
    for (const FilterOption& option : options) {
        // The listener runs long after this function has returned, so it captures copies of the
        // value and the function pointer and no reference to the parameters.
        const std::int32_t value = option.value;
        // The id joins prefix and value, as in "usage-1" or "created-30". The prefix is needed
        // because 0, 1 and 2 occur in both tables.
        row.child(render_filter_chip(fmt::format("{}{}", prefix, value),
                                     process_ui_string(option.chinese, option.english),
                                     value == current, palette, layout)
                      .on_click(cx.listener([apply, value](HistoryListView& view,
                                                           const uikit::ClickEvent&, Window& w,
                                                           Context<HistoryListView>& vcx) {
                          apply(view, value, w, vcx);
                      })));
    }
    return row;
}

// A left press inside the card stays there (it neither closes the panel nor reaches the list).
// While the date inputs are shown, a press that focused nothing else hands the keyboard focus
// to the first of them, so that typing reaches the dates.
void press_in_card(HistoryListView& view, const uikit::MouseDownEvent&, Window& window,
                   Context<HistoryListView>& cx) {
    // Comes before the early return so that the press stays in the card in every filter mode, also
    // when no date input is shown.
    window.stop_propagation();
    // A prevented default means that something under the pointer has taken the focus already, such
    // as a date input that was pressed; moving it again would take it away from there.
    if (!view.filter_panel || !shows_date_inputs(view.filter) || window.default_prevented())
        return;
    // Range mode starts at input 0, the start date; single-date mode uses input 2.
    const std::size_t first = view.filter.create_time_filter == -1 ? 0 : 2;
    window.focus(view.filter_panel->input(first).read(cx.app()).focus_handle);
    // Marks the press as having set the focus, the same sign this function tests above, so that
    // later handling leaves the focus where it is.
    window.prevent_default();
    cx.notify();
}

}  // namespace

// The one mapping from index to input, shared by drawing, the subscriptions and reset. The
// reference points into this state and is good only while the panel exists.
const Entity<SearchInput>& FilterPanelState::input(std::size_t index) const {
    switch (index) {
        case 0:
            return start_input;
        case 1:
            return end_input;
        default:
            return date_input;
    }
}

void toggle_filter_panel(HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
    // Done before the branch, so the menu closes whether the panel is about to open or to close.
    view.category_menu_open = false;
    if (view.filter_panel) {
        close_filter_panel(view, window, cx);
        return;
    }
    // The list settings dialog and the filter panel are never open together.
    close_list_settings(view, cx);
    App& app = cx.app();
    // The subscriptions start out empty because they need the finished inputs; the loop below
    // fills them in.
    auto panel = std::make_shared<FilterPanelState>(FilterPanelState{
        new_date_input(view, view.filter.create_time_filter_start, date_input_placeholder(0), app),
        new_date_input(view, view.filter.create_time_filter_end, date_input_placeholder(1), app),
        new_date_input(view, view.filter.create_time_filter_date, date_input_placeholder(2), app),
        {}});
    // The event callback receives no Window, yet the reload needs one. The handle lets the
    // callback enter the window later; if that fails, the change is dropped without a message.
    const uikit::AnyWindowHandle handle = window.handle();
    for (std::size_t index = 0; index < panel->subscriptions.size(); ++index) {
        panel->subscriptions[index] = cx.subscribe<SearchInputEvent>(
            panel->input(index),
            [index, handle](HistoryListView& self, const Entity<SearchInput>&,
                            const SearchInputEvent& event, Context<HistoryListView>& vcx) {
                // Other events of the input, whatever their kind, leave the filter alone.
                if (event.kind != SearchInputEvent::Kind::Changed)
                    return;
                (void)handle.update(vcx.app(), [&](Window& w, App&) {
                    apply_date_input_change(self, index, event.text, w, vcx);
                });
            });
    }
    // Stored last, when inputs and subscriptions are complete, because the presence of this
    // pointer is what makes the view draw the panel.
    view.filter_panel = std::move(panel);
    cx.notify();
}

AnyElement render_filter_panel(HistoryListView& view, const FilterPanelState& panel, Window& window,
                               Context<HistoryListView>& cx) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const HistoryFilterState& filter = view.filter;
    App& app = cx.app();
    // Must come before any measuring: the card's width is derived from the placeholders, and after
    // a language switch the old texts would give the wrong width.
    for (std::size_t index = 0; index < 3; ++index)
        follow_placeholder_language(panel, index, app);

    // The click listener below keeps this value, so a click acts on the state the user saw, not on
    // what the filter holds by then.
    const bool sort_on = filter.sort_type == 1;
    Div sort_row = div();
    sort_row.id("filter-sort")
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(px(kSectionGap))
        .child(div()
                   .text_color(theme_color_rgba(palette.text))
                   .child(uikit::text(process_ui_string("粘贴后置顶", "Pin after pasting"))))
        .child(pin_switch(sort_on, palette)
                   .on_click(cx.listener([sort_on](HistoryListView& self, const uikit::ClickEvent&,
                                                   Window& w, Context<HistoryListView>& vcx) {
                       toggle_pin_after_paste(self, sort_on, w, vcx);
                   })));

    // The card's texts are measured in the font it draws them with.
    const uikit::Font font = filter_panel_font(theme, window);
    // The same string is measured here and drawn between the two boxes below, so the width and the
    // text cannot drift apart.
    const std::string separator = process_ui_string("至", "to");
    const float separator_width =
        std::ceil(text_width(separator, font, theme.tokens.typography.font_size, window));
    // Children are appended from top to bottom; the date row and the footer follow further down,
    // so the order of these blocks is the order on screen. The left-press listener stops a press
    // inside the card before the backdrop, its parent, can take it as a wish to close.
    Div card = div();
    card.id("filter-panel")
        .absolute()
        .top(px(kCardInset))
        .right(px(kCardInset))
        .w(px(filter_card_width(panel, font, separator_width, window, app)))
        .flex()
        .flex_col()
        .gap(px(kSectionGap))
        .p(px(kCardPadding))
        .rounded(kCardRadius)
        .border(1.0f)
        .border_color(theme_color_rgba(palette.border))
        .bg(floating_card_color(palette, view.config.theme))
        .shadow({uikit::BoxShadow{uikit::kBlack.opacity(0.18f), {0, 4}, 16, 0}})
        .text_size(px(theme.tokens.typography.font_size))
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, cx.listener(&press_in_card))
        .child(
            render_filter_section_title(process_ui_string("粘贴行为", "Paste behavior"), palette))
        .child(std::move(sort_row))
        .child(render_filter_section_title(process_ui_string("按使用状态筛选", "Filter by usage"),
                                           palette))
        .child(option_chips(kUsageFilterOptions, "usage-", filter.usage_filter, &set_usage_filter,
                            palette, layout, cx))
        .child(render_filter_section_title(
            process_ui_string("按创建时间筛选", "Filter by creation date"), palette))
        .child(option_chips(kCreatedFilterOptions, "created-", filter.create_time_filter,
                            &set_created_filter, palette, layout, cx));

    if (!theme.tokens.typography.font_family.empty())
        card.font_family(theme.tokens.typography.font_family);

    // Both boxes share the free width equally but do not shrink below their placeholders. With any
    // value other than -1 and -2 no date row is added, while the dates typed earlier remain in the
    // filter.
    if (filter.create_time_filter == -1) {
        card.child(
            div()
                .id("filter-dates")
                .flex()
                .flex_row()
                .items_center()
                .gap(px(kDateRowGap))
                .child(date_box(panel, 0, "filter-date-start", palette, window, app)
                           .flex_1()
                           .min_w(px(date_box_min_width(panel.input(0), font, window, app))))
                .child(div()
                           .flex_none()
                           .text_color(theme_color_rgba(palette.text_secondary))
                           .child(uikit::text(separator)))
                .child(date_box(panel, 1, "filter-date-end", palette, window, app)
                           .flex_1()
                           .min_w(px(date_box_min_width(panel.input(1), font, window, app)))));
    } else if (filter.create_time_filter == -2) {
        // The single box has the whole row to itself, so it needs no measured minimum and may
        // shrink with the card.
        card.child(
            div()
                .id("filter-dates")
                .flex()
                .flex_row()
                .child(
                    date_box(panel, 2, "filter-date", palette, window, app).flex_1().min_w(px(0))));
    }

    card.child(
        div()
            .flex()
            .flex_row()
            .justify_end()
            .gap(px(layout.chip_gap))
            .pt(px(4))
            .child(render_filter_button("filter-reset", process_ui_string("重置", "Reset"), false,
                                        palette, layout)
                       .on_click(cx.listener([](HistoryListView& self, const uikit::ClickEvent&,
                                                Window& w, Context<HistoryListView>& vcx) {
                           reset_history_filters(self, w, vcx);
                       })))
            .child(render_filter_button("filter-done", process_ui_string("完成", "Done"), true,
                                        palette, layout)
                       .on_click(cx.listener([](HistoryListView& self, const uikit::ClickEvent&,
                                                Window& w, Context<HistoryListView>& vcx) {
                           close_filter_panel(self, w, vcx);
                       }))));

    // The card is a child of the backdrop, so a press that reaches this listener was outside the
    // card. Stopping it there means that the press closes the panel and does not also act on a
    // list row below.
    return AnyElement(
        popup_backdrop("filter-backdrop", cx.listener([](HistoryListView& self,
                                                         const uikit::MouseDownEvent&, Window& w,
                                                         Context<HistoryListView>& vcx) {
            w.stop_propagation();
            close_filter_panel(self, w, vcx);
        })).child(std::move(card)));
}

Div render_filter_chip(std::string id, std::string label, bool selected, const ThemeTokens& palette,
                       const LayoutTokens& layout) {
    Div chip = div();
    chip.id(std::move(id))
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .h(px(layout.chip_height))
        .px_(px(layout.chip_padding_x))
        .rounded(layout.chip_radius)
        .whitespace_nowrap()
        .cursor(uikit::CursorStyle::PointingHand)
        .child(uikit::text(std::move(label)));
    if (selected) {
        chip.bg(theme_color_rgba(palette.accent)).text_color(uikit::kWhite);
    } else {
        // Computed now and captured by value, since the style callback runs after the palette
        // reference may have gone. A selected chip gets no hover colour and looks the same under
        // the pointer.
        const uikit::Rgba hover = theme_color_rgba(palette.hover);
        chip.bg(theme_color_rgba(palette.secondary))
            .text_color(theme_color_rgba(palette.text_secondary))
            .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    }
    return chip;
}

Div render_date_box(std::string id, const Entity<SearchInput>& input, bool focused,
                    const ThemeTokens& palette) {
    // Clipping the overflow keeps the input's square background inside the rounded corners.
    return div()
        .id(std::move(id))
        .flex()
        .flex_row()
        .overflow_hidden()
        .rounded(6.0f)
        .border(1.0f)
        .border_color(theme_color_rgba(focused ? palette.accent : palette.border_secondary))
        .child(uikit::AnyView(input));
}

Div render_filter_section_title(std::string label, const ThemeTokens& palette) {
    return div()
        .text_color(theme_color_rgba(palette.text_secondary))
        .font_weight(uikit::FontWeight::Semibold)
        .child(uikit::text(std::move(label)));
}

Button render_filter_button(std::string id, std::string label, bool primary,
                            const ThemeTokens& palette, const LayoutTokens& layout) {
    return button(
        std::move(id), std::move(label),
        button_look(palette, layout, primary ? ButtonVariant::Primary : ButtonVariant::Standard));
}

Entity<SearchInput> new_date_input(const HistoryListView& view, std::string_view text,
                                   std::string placeholder, App& app) {
    const EffectiveTheme& theme = view.theme;
    const ThemeTokens& palette = theme.palette();
    // Colours and font size are copied from the theme at this moment; a redraw of the panel
    // refreshes only the placeholder.
    return app.make<SearchInput>([&](Context<SearchInput>& cx) {
        SearchInput input = widgets::new_search_input(cx.app());
        input.placeholder = std::move(placeholder);
        input.background_color = theme_color_rgba(palette.search_background);
        input.text_color = theme_color_rgba(palette.text);
        input.placeholder_color = theme_color_rgba(palette.text_muted);
        input.border_color = theme_color_rgba(palette.border_secondary);
        input.selection_color = theme_color_rgba(palette.accent).opacity(0.3f);
        input.caret_color = theme_color_rgba(palette.accent);
        // A theme size of zero or less keeps the input's default, so the text cannot vanish.
        // filter_card_width measures with this same value.
        input.font_size = theme.tokens.typography.font_size > 0 ? theme.tokens.typography.font_size
                                                                : input.font_size;
        widgets::set_input_text(input, text, cx);
        return input;
    });
}

void set_usage_filter(HistoryListView& view, std::int32_t value, Window& window,
                      Context<HistoryListView>& cx) {
    // Written before the reload so that the reload sees the new value. A click on the chip already
    // in force reloads too, as no comparison is made; set_created_filter works the same way.
    view.filter.usage_filter = value;
    view.reload_history_list(window, cx);
    cx.notify();
}

void set_created_filter(HistoryListView& view, std::int32_t value, Window& window,
                        Context<HistoryListView>& cx) {
    view.filter.create_time_filter = value;
    view.reload_history_list(window, cx);
    cx.notify();
}

void toggle_pin_after_paste(HistoryListView& view, bool was_on, Window& window,
                            Context<HistoryListView>& cx) {
    // The target follows from the state drawn, not from toggling the present value. Two clicks
    // before a redraw, both drawn as off, each ask for 1: the first sends the setting, the second
    // finds nothing changed and just reloads.
    const std::int32_t next = was_on ? 0 : 1;
    const bool changed = view.filter.sort_type != next;
    view.filter.sort_type = next;
    if (changed)
        send_auto_sort_after_paste(view, next == 1, cx);
    view.reload_history_list(window, cx);
    cx.notify();
}

void apply_date_input_change(HistoryListView& view, std::size_t index, std::string_view text,
                             Window& window, Context<HistoryListView>& cx) {
    // " 2024-05-01 " becomes "2024-05-01", and white space alone becomes an empty text. The input
    // keeps what was typed, so the caret does not jump. The text is not checked for being a date
    // here.
    std::string trimmed(trim_unicode(text));
    switch (index) {
        case 0:
            view.filter.create_time_filter_start = std::move(trimmed);
            break;
        case 1:
            view.filter.create_time_filter_end = std::move(trimmed);
            break;
        default:
            view.filter.create_time_filter_date = std::move(trimmed);
            break;
    }
    // Runs for each change of the text, so the list also reloads while a date is half typed.
    view.reload_history_list(window, cx);
    cx.notify();
}

void reset_history_filters(HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
    // Without an open panel there are no inputs to clear, and the filter is reset all the same.
    if (view.filter_panel) {
        for (std::size_t index = 0; index < 3; ++index) {
            view.filter_panel->input(index).update(
                cx.app(), [](SearchInput& input, Context<SearchInput>& icx) {
                    widgets::set_input_text(input, "", icx);
                });
        }
    }
    // Has to be read before the next line overwrites the filter; afterwards nothing would tell
    // whether the host still has the setting on.
    const bool was_sorted = view.filter.sort_type != 0;
    view.filter = HistoryFilterState{};
    if (was_sorted)
        send_auto_sort_after_paste(view, false, cx);
    view.reload_history_list(window, cx);
    cx.notify();
}

void close_filter_panel(HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
    // Drops the view's hold on the inputs and their subscriptions. The filter itself is not
    // touched.
    view.filter_panel.reset();
    // A date input may have held the keyboard focus and is going away, so the list takes it back
    // and keys work there again.
    view.focus_handle.focus(window);
    view.cancel_list_hover();
    cx.notify();
}

}  // namespace qm
