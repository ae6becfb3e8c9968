#include "ui/history/list_settings_dialog.h"

#include <deque>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/clip_config_writes.h"
#include "ui/history/dialog_frame.h"
#include "ui/history/filter_panel.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/list_appearance.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/button.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::text;

// The settings page of the clipboard configuration.
constexpr std::string_view kClipSettingsRoute = "/main/settings/clip";
constexpr std::string_view kPreviewNotice[2] = {"设计预览不连接设置",
                                                "Settings are unavailable in design preview"};

void show_preview_notice(HistoryListView& view, uikit::Window& window,
                         Context<HistoryListView>& cx) {
    view.show_view_notice(std::string(process_ui_text(kPreviewNotice[0], kPreviewNotice[1])),
                          window, cx);
}

// The controls follow the view: the stored settings are the truth for the appearance, and a
// change of theme or dark mode shows in the next frame.
void sync_controls(const ListSettingsDialogState& state, const ListAppearance& appearance,
                   const EffectiveTheme& theme, App& app) {
    const AppearanceControls& current = app.read(state.controls);
    if (current.appearance == appearance && current.theme.dark == theme.dark &&
        current.theme.tokens == theme.tokens)
        return;
    app.update(state.controls, [&](AppearanceControls& controls, Context<AppearanceControls>&) {
        controls.appearance = appearance;
        controls.theme = theme;
    });
}

AnyElement form_element(const ListSettingsDialogState& state, const EffectiveTheme& theme,
                        uikit::Window& window, App& app) {
    auto form = state.forms->render_form("clip", list_settings_form_keys(), theme, window, app);
    if (form)
        return std::move(*form);
    // The form's own error stands in its place.
    return div()
        .id("list-settings-form-error")
        .text_size(12)
        .text_color(theme_color_hsla(theme.palette().error))
        .child(text(form.error()));
}

}  // namespace

std::vector<std::string> list_settings_form_keys() {
    return {"ClipListSeparatePinnedUi",
            "ClipListImageHoverPreviewEnabled",
            "ClipListImagePreviewMaxHeightPx",
            "EnableNoFocusMode",
            "DismissBehavior",
            "ClipListExecuteMode"};
}

void close_list_settings(HistoryListView& view, Context<HistoryListView>& cx) {
    if (!view.list_settings)
        return;
    view.list_settings.reset();
    cx.notify();
}

void toggle_list_settings(HistoryListView& view, uikit::Window& window,
                          Context<HistoryListView>& cx) {
    if (view.filter_panel)
        close_filter_panel(view, window, cx);
    view.category_menu_open = false;
    if (view.list_settings) {
        close_list_settings(view, cx);
        return;
    }
    if (!view.config.source || !view.config.source->is_live()) {
        show_preview_notice(view, window, cx);
        return;
    }
    const EffectiveTheme& theme = view.theme;
    const ListAppearance appearance = read_list_appearance(view.config.user_settings);
    auto controls = cx.app().make<AppearanceControls>([&](Context<AppearanceControls>&) {
        return AppearanceControls{appearance, theme};
    });
    // Events carry no window: the handler finds the list's window by its handle.
    const uikit::AnyWindowHandle handle = window.handle();
    uikit::Subscription subscription = cx.subscribe<AppearanceChanged>(
        controls, [handle](HistoryListView& self, const uikit::Entity<AppearanceControls>&,
                           const AppearanceChanged& event, Context<HistoryListView>& vcx) {
            (void)handle.update(vcx.app(), [&](uikit::Window& list_window, App&) {
                apply_list_settings_event(self, event, list_window, vcx);
            });
        });
    std::shared_ptr<ListSettingsForms> forms =
        view.config.settings_forms ? view.config.settings_forms : unavailable_settings_forms();
    view.list_settings = std::make_shared<ListSettingsDialogState>(
        ListSettingsDialogState{std::move(forms), std::move(controls), std::move(subscription)});
    cx.notify();
}

void apply_list_settings_event(HistoryListView& view, const AppearanceChanged& event,
                               uikit::Window& window, Context<HistoryListView>& cx) {
    if (!view.config.source || !view.config.source->is_live() || !event.patch.is_object())
        return;
    Json settings =
        view.config.user_settings.is_object() ? view.config.user_settings : Json::object();
    for (const auto& [key, value] : event.patch.items())
        settings[key] = value;
    view.apply_user_settings(std::move(settings), window, cx);
    if (view.list_settings) {
        const ListAppearance appearance = read_list_appearance(view.config.user_settings);
        view.list_settings->controls.update(
            cx.app(), [&](AppearanceControls& controls, Context<AppearanceControls>& ccx) {
                controls.appearance = appearance;
                ccx.notify();
            });
    }
    // Rows change height with the appearance: measure them again where they stand.
    if (view.scroll_cell)
        reset_list_scroll_state(*view.scroll_cell);
    view.list.list_state.remeasure();
    cx.notify();
    queue_clip_config_write(view, event.patch, cx);
}

bool escape_list_settings(HistoryListView& view, Context<HistoryListView>& cx) {
    if (!view.list_settings)
        return false;
    close_list_settings(view, cx);
    return true;
}

std::optional<AnyElement> render_list_settings_dialog(HistoryListView& view, uikit::Window& window,
                                                      Context<HistoryListView>& cx) {
    if (!view.list_settings)
        return std::nullopt;
    const std::shared_ptr<ListSettingsDialogState> state = view.list_settings;
    const EffectiveTheme& theme = view.theme;
    sync_controls(*state, read_list_appearance(view.config.user_settings), theme, cx.app());
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const SettingsTokens& settings = theme.tokens.settings;

    Div header =
        div()
            .pt(px(12))
            .pr(px(14))
            .pb(px(4))
            .pl(px(14))
            .text_size(13)
            .font_weight(uikit::FontWeight::Semibold)
            .child(text(std::string(process_ui_text("列表常用设置", "Common list settings"))));

    const uikit::ElementId scroll_id("list-settings-scroll");
    Div body = div()
                   .id(scroll_id)
                   .flex()
                   .flex_col()
                   .gap(px(12))
                   .px_(px(14))
                   .flex_auto()
                   .min_h(px(0))
                   .overflow_y_scroll()
                   .track_scroll(state->scroll)
                   .child(form_element(*state, theme, window, cx.app()))
                   .child(uikit::AnyView(state->controls));
    body = install_smooth_wheel_with_handle(std::move(body), scroll_id, state->scroll, cx);
    ScrollbarAppearance bar_look{theme_color_hsla(palette.text), theme.tokens.scrollbar, false};
    Div scroll_area =
        div()
            .relative()
            .flex()
            .flex_col()
            .flex_auto()
            .min_h(px(0))
            .child(std::move(body))
            .child(build_overlay_scrollbar(
                       state->scrollbar, uikit::ElementId("list-settings-scrollbar"), state->scroll,
                       1, bar_look, [](uikit::Window& w, App&) { w.refresh(); })
                       .absolute()
                       .top(px(0))
                       .right(px(0))
                       .bottom(px(0)));

    auto close = cx.listener([](HistoryListView& self, const uikit::ClickEvent&, uikit::Window&,
                                Context<HistoryListView>& vcx) { close_list_settings(self, vcx); });
    auto more = cx.listener([](HistoryListView& self, const uikit::ClickEvent&, uikit::Window& w,
                               Context<HistoryListView>& vcx) {
        // The design preview has no settings window; the dialog stays open either way.
        if (!self.config.source || !self.config.source->is_live()) {
            show_preview_notice(self, w, vcx);
            return;
        }
        const std::shared_ptr<ListSettingsForms> forms =
            self.config.settings_forms ? self.config.settings_forms : unavailable_settings_forms();
        if (auto opened = forms->open_settings(std::string(kClipSettingsRoute)); !opened) {
            self.list.load_error = std::move(opened.error());
            vcx.notify();
        }
    });
    Div footer =
        div()
            .flex()
            .flex_row()
            .py(px(10))
            .px_(px(14))
            .gap(px(8))
            .border_t(1.0f)
            .border_color(theme_color_hsla(palette.border))
            .child(button("list-settings-more",
                          std::string(process_ui_text("更多设置", "More settings")),
                          button_look(palette, layout, ButtonVariant::Standard))
                       .on_click(std::move(more)))
            .child(button("list-settings-done", std::string(process_ui_text("完成", "Done")),
                          button_look(palette, layout, ButtonVariant::Primary))
                       .on_click(std::move(close)));

    Div card = div()
                   .id("list-settings")
                   .absolute()
                   .bottom(px(layout.footer_height + layout.content_padding_y))
                   .left(px(layout.content_padding_x + 4))
                   .w(px(settings.panel_width))
                   .max_w(uikit::relative(0.92f))
                   .max_h(uikit::relative(0.8f))
                   .flex()
                   .flex_col()
                   .bg(floating_card_color(palette, view.config.theme))
                   .border(1.0f)
                   .border_color(theme_color_hsla(palette.border_secondary))
                   .rounded(settings.card_radius)
                   .text_color(theme_color_hsla(palette.text))
                   .on_mouse_down(uikit::MouseButton::Left, keep_press_inside())
                   .child(std::move(header))
                   .child(std::move(scroll_area))
                   .child(std::move(footer));

    return popup_backdrop(
               "list-settings-backdrop",
               cx.listener([](HistoryListView& self, const uikit::MouseDownEvent&, uikit::Window&,
                              Context<HistoryListView>& vcx) { close_list_settings(self, vcx); }))
        .child(std::move(card));
}

}  // namespace qm
