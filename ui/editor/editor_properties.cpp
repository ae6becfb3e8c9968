#include "ui/editor/editor_properties.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/model/editor_controls_model.h"
#include "ui/editor/model/editor_style.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

namespace {

constexpr std::string_view kPropertiesHoverKey = "identifiers-hover";
constexpr std::string_view kPropertiesFocusKey = "identifiers-focus";
constexpr std::uint32_t kPropertiesHoverNs = 120'000'000;
constexpr std::uint32_t kPropertiesFocusNs = 140'000'000;
// The value box is the text height plus this, drawn with a margin of half of it above and below
// so that the text lines up with the label.
constexpr float kPropertiesValueExtra = 12.0f;

// The sizes of the page, read anew on every render.
struct PropertiesMetrics {
    float padding_x = editor_dock_token("propPaddingX", 16);
    float padding_y = editor_dock_token("propPaddingY", 16);
    float gap = editor_dock_token("propGap", 14);
    float overview_gap = editor_dock_token("propOverviewGap", 12);
    float badge_size = editor_dock_token("propBadgeSize", 36);
    float card_radius = editor_dock_token("propCardRadius", 8);
    float text_gap = editor_dock_token("propTextGap", 4);
    float row_padding_x = editor_dock_token("propRowPaddingX", 12);
    float row_padding_y = editor_dock_token("propRowPaddingY", 10);
    float label_width = editor_dock_token("propLabelWidth", 72);
    float row_gap = editor_dock_token("propRowGap", 12);
};

// The colours of the page, from the held theme's active set.
struct PropertiesColors {
    uikit::Hsla surface;
    uikit::Hsla secondary;
    uikit::Hsla text;
    uikit::Hsla text_secondary;
    uikit::Hsla text_muted;
    uikit::Hsla border;
    uikit::Hsla border_secondary;
    uikit::Hsla hover;
    uikit::Hsla selected;
};

const ThemeTokens& properties_palette(const DesignTokens& theme, bool dark) {
    return dark ? theme.themes.dark : theme.themes.light;
}

PropertiesColors properties_colors(const DesignTokens& theme, bool dark) {
    const ThemeTokens& p = properties_palette(theme, dark);
    return PropertiesColors{
        .surface = theme_color_hsla(p.surface),
        .secondary = theme_color_hsla(p.secondary),
        .text = theme_color_hsla(p.text),
        .text_secondary = theme_color_hsla(p.text_secondary),
        .text_muted = theme_color_hsla(p.text_muted),
        .border = theme_color_hsla(p.border),
        .border_secondary = theme_color_hsla(p.border_secondary),
        .hover = theme_color_hsla(p.hover),
        .selected = theme_color_hsla(p.selected),
    };
}

bool properties_look_unchanged(const EditorProperties& held, const DesignTokens& theme, bool dark) {
    return held.dark == dark &&
           theme_tokens_equal(properties_palette(held.theme, dark),
                              properties_palette(theme, dark)) &&
           held.theme.typography.font_family == theme.typography.font_family &&
           held.theme.typography.small_font_size == theme.typography.small_font_size;
}

// The value font of a row: the monospace family for a non-blank identifier.
std::string properties_value_family(const PropertyRow& row, const DesignTokens& theme) {
    if (row.monospace && !is_blank(row.value)) {
        return std::string(kEditorMonospaceFamily);
    }
    return theme.typography.font_family;
}

// The page is narrow when the value would have 340 px or less next to its padding.
float properties_available_width(Window& window, const PropertiesMetrics& m) {
    return std::max(window.viewport_size().width - 2.0f * m.padding_x - 2.0f, 1.0f);
}

float properties_value_wrap_width(float available, bool narrow, const PropertiesMetrics& m) {
    const float label_column = narrow ? 0.0f : m.label_width + m.row_gap;
    return std::max(available - 2.0f - 2.0f * m.row_padding_x - label_column, 1.0f);
}

bool properties_tween_running(const BezierTween& tween, uikit::Instant now) {
    if (tween.from == tween.to || tween.duration.count() <= 0) {
        return false;
    }
    const auto elapsed = now < tween.start ? std::chrono::nanoseconds(0) : now - tween.start;
    return elapsed < tween.duration;
}

void properties_toggle_identifiers(EditorProperties& properties, Window& window,
                                   Context<EditorProperties>& cx) {
    properties.identifiers_expanded = !properties.identifiers_expanded;
    properties.identifiers_focus.focus(window);
    cx.notify();
}

bool properties_toggle_key(const uikit::KeyDownEvent& event) {
    const std::string& key = event.keystroke.key;
    return key == "space" || key == " " || key == "enter";
}

// Brings the input of one row to the current display text, colours and look.
void properties_sync_row(EditorProperties& properties, const PropertyRow& row, bool look_changed,
                         const PropertiesColors& colors, App& app) {
    const std::string display = property_display_text(row.value);
    auto found = properties.row_inputs.find(std::string(row.key));
    if (found == properties.row_inputs.end()) {
        auto input = app.make<widgets::MultilineInput>([](Context<widgets::MultilineInput>& icx) {
            widgets::MultilineInput field = widgets::new_multiline_input(icx.app());
            field.edit.read_only = true;
            field.padding_x = 0;
            return field;
        });
        found = properties.row_inputs
                    .emplace(std::string(row.key), PropertyInputEntry{.input = std::move(input)})
                    .first;
    }
    PropertyInputEntry& entry = found->second;
    const bool text_changed = display != entry.text;
    const bool blank = is_blank(row.value);
    app.update(entry.input,
               [&](widgets::MultilineInput& field, Context<widgets::MultilineInput>& icx) {
                   if (text_changed) {
                       widgets::set_multiline_text(field, display, icx);
                       field.layout_current = false;
                       icx.notify();
                   }
                   if (look_changed || text_changed || !entry.measured) {
                       field.background_color = colors.surface;
                       field.text_color = blank ? colors.text_muted : colors.text;
                       field.caret_color = blank ? colors.text_muted : colors.text;
                       field.selection_color = colors.selected;
                       field.layout_current = false;
                       icx.notify();
                   }
               });
    if (text_changed || look_changed) {
        entry.measured = false;
    }
    entry.text = display;
}

AnyElement properties_overview(const EditorProperties& properties, const PropertiesColors& colors,
                               const PropertiesMetrics& m) {
    const TypographyTokens& type = properties.theme.typography;
    const float icon_size = properties.theme.layout.icon_size;
    Div badge = div()
                    .flex()
                    .items_center()
                    .justify_center()
                    .flex_none()
                    .size(px(m.badge_size))
                    .border(1.0f)
                    .border_color(colors.border)
                    .rounded(m.card_radius)
                    .bg(colors.secondary)
                    .child(embedded_icon_element(
                        std::string(clip_kind_icon(properties.model.effective_kind)),
                        colors.text_secondary, icon_size));
    Div texts = div()
                    .flex()
                    .flex_col()
                    .flex_1()
                    .min_w(px(0))
                    .gap(px(m.text_gap))
                    .child(div()
                               .text_size(type.font_size)
                               .font_weight(uikit::FontWeight::Semibold)
                               .child(uikit::text(properties.model.kind_label)))
                    .child(div()
                               .text_size(type.small_font_size)
                               .text_color(colors.text_muted)
                               .child(uikit::text(properties.model.title)));
    return div()
        .id("editor-properties-overview")
        .flex()
        .flex_row()
        .items_start()
        .gap(px(m.overview_gap))
        .pb(px(m.overview_gap))
        .child(std::move(badge))
        .child(std::move(texts));
}

// The value rows of one section.
AnyElement properties_rows(EditorProperties& properties, const PropertySection& section,
                           const PropertiesColors& colors, const PropertiesMetrics& m,
                           float available, Window& window, App& app) {
    const TypographyTokens& type = properties.theme.typography;
    const bool narrow = available <= 340.0f;
    const float wrap_width = properties_value_wrap_width(available, narrow, m);
    Div column = div().flex().flex_col().w_full().min_w(px(0));
    for (std::size_t i = 0; i < section.rows.size(); ++i) {
        const PropertyRow& row = section.rows[i];
        const auto found = properties.row_inputs.find(std::string(row.key));
        if (found == properties.row_inputs.end()) {
            continue;
        }
        PropertyInputEntry& entry = found->second;
        const std::string family = properties_value_family(row, properties.theme);
        const float font_size = type.small_font_size;
        if (!entry.measured || entry.wrap_width != wrap_width || entry.font_size != font_size) {
            const float estimate =
                estimate_text_height(entry.text, family, window, wrap_width, font_size);
            app.update(entry.input,
                       [&](widgets::MultilineInput& field, Context<widgets::MultilineInput>& icx) {
                           field.font_size = std::max(font_size, 1.0f);
                           field.height = std::max(estimate + kPropertiesValueExtra, 1.0f);
                           field.layout_current = false;
                           icx.notify();
                       });
            entry.measured = true;
            entry.wrap_width = wrap_width;
            entry.font_size = font_size;
            entry.height = estimate + kPropertiesValueExtra;
        }
        const float value_height = entry.height - kPropertiesValueExtra;
        const float label_height =
            estimate_text_height(row.label, type.font_family, window,
                                 narrow ? wrap_width : m.label_width, type.small_font_size);
        const float content_height = narrow ? label_height + m.text_gap + value_height
                                            : std::max(label_height, value_height);
        const float row_height = content_height + 2.0f * m.row_padding_y + (i > 0 ? 1.0f : 0.0f);

        Div label = div()
                        .id("label")
                        .text_size(type.small_font_size)
                        .line_height(type.line_height)
                        .text_color(colors.text_muted)
                        .min_h(px(label_height))
                        .child(uikit::text(row.label));
        if (!narrow) {
            label.w(px(m.label_width)).flex_none();
        }
        Div value = div()
                        .id("value")
                        .min_w(px(0))
                        .h(px(entry.height))
                        .my(px(-kPropertiesValueExtra / 2.0f))
                        .font_family(family)
                        .child(uikit::AnyView(entry.input));
        if (narrow) {
            value.w_full().flex_none();
        } else {
            value.flex_1();
        }

        Div line = div()
                       .id(std::string("editor-property-") + std::string(row.key))
                       .flex()
                       .w_full()
                       .h(px(row_height))
                       .min_h(px(row_height))
                       .py(px(m.row_padding_y))
                       .px_(px(m.row_padding_x))
                       .items_start()
                       .gap(px(narrow ? m.text_gap : m.row_gap))
                       .child(std::move(label))
                       .child(std::move(value));
        if (narrow) {
            line.flex_col();
        } else {
            line.flex_row();
        }
        if (i > 0) {
            line.border_t(1.0f).border_color(colors.border_secondary);
        }
        column.child(std::move(line));
    }
    return column;
}

AnyElement properties_identifiers_header(EditorProperties& properties,
                                         const PropertySection& section,
                                         const PropertiesColors& colors, const PropertiesMetrics& m,
                                         Window& window, Context<EditorProperties>& cx) {
    const TypographyTokens& type = properties.theme.typography;
    const uikit::Instant now = cx.app().now();
    const bool reduced = reduced_motion(cx.app());
    const float hover = animate_keyed_value(properties.animations, std::string(kPropertiesHoverKey),
                                            kPropertiesHoverNs, now,
                                            properties.identifiers_hovered ? 1.0f : 0.0f, reduced);
    const float focus = animate_keyed_value(
        properties.animations, std::string(kPropertiesFocusKey), kPropertiesFocusNs, now,
        properties.identifiers_focus.is_focused(window) ? 1.0f : 0.0f, reduced);
    const float t = std::min(1.0f, std::max(0.0f, std::max(hover, focus)));
    const uikit::Hsla background = lerp_hsla(colors.surface, colors.hover, t);

    Div header =
        div()
            .id(std::string(kPropertiesIdentifiersId))
            .track_focus(properties.identifiers_focus)
            .cursor(uikit::CursorStyle::PointingHand)
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .px_(px(m.row_padding_x))
            .py(px(m.row_padding_y))
            .bg(background)
            .child(div()
                       .text_size(type.small_font_size)
                       .font_weight(uikit::FontWeight::Semibold)
                       .text_color(colors.text_secondary)
                       .child(uikit::text(section.title)))
            .child(embedded_icon_element(
                properties.identifiers_expanded ? "collapse.svg" : "chevron-right.svg",
                colors.text_muted, properties.theme.layout.icon_size))
            .on_hover(cx.listener(
                [](EditorProperties& self, bool hovered, Window&, Context<EditorProperties>& hcx) {
                    self.identifiers_hovered = hovered;
                    hcx.notify();
                }))
            .on_click(cx.listener([](EditorProperties& self, const uikit::ClickEvent&, Window& w,
                                     Context<EditorProperties>& ccx) {
                properties_toggle_identifiers(self, w, ccx);
            }))
            .on_key_down(cx.listener([](EditorProperties& self, const uikit::KeyDownEvent& event,
                                        Window& w, Context<EditorProperties>& kcx) {
                if (!properties_toggle_key(event) || event.is_held) {
                    return;
                }
                w.stop_propagation();
                w.prevent_default();
                properties_toggle_identifiers(self, w, kcx);
            }));
    if (properties.identifiers_expanded) {
        header.border_b(1.0f).border_color(colors.border);
    }
    return header;
}

AnyElement properties_card(EditorProperties& properties, const PropertySection& section,
                           const PropertiesColors& colors, const PropertiesMetrics& m,
                           float available, Window& window, Context<EditorProperties>& cx) {
    const TypographyTokens& type = properties.theme.typography;
    Div card = div()
                   .id(std::string("editor-properties-section-") + std::string(section.key))
                   .flex()
                   .flex_col()
                   .w_full()
                   .overflow_hidden()
                   .rounded(m.card_radius)
                   .border(1.0f)
                   .border_color(colors.border)
                   .bg(colors.surface);
    bool show_rows = true;
    if (section.collapsible) {
        card.child(properties_identifiers_header(properties, section, colors, m, window, cx));
        show_rows = properties.identifiers_expanded;
    } else {
        card.child(div()
                       .px_(px(m.row_padding_x))
                       .py(px(m.row_padding_y))
                       .border_b(1.0f)
                       .border_color(colors.border)
                       .text_size(type.small_font_size)
                       .font_weight(uikit::FontWeight::Semibold)
                       .text_color(colors.text_secondary)
                       .child(uikit::text(section.title)));
    }
    if (show_rows) {
        card.child(properties_rows(properties, section, colors, m, available, window, cx.app()));
    }
    return card;
}

}  // namespace

EditorProperties::EditorProperties(App& app, DesignTokens theme_in, bool dark_in)
    : theme(std::move(theme_in)),
      dark(dark_in),
      identifiers_focus(uikit::FocusHandle(app).tab_index(0)) {}

AnyElement EditorProperties::render(Window& window, Context<EditorProperties>& cx) {
    return render_editor_properties(*this, window, cx);
}

std::string property_display_text(std::string_view value) {
    if (is_blank(value)) {
        return std::string(process_ui_text("未提供", "Not provided"));
    }
    return std::string(value);
}

float estimate_text_height(std::string_view text, std::string_view font_family, Window& window,
                           float wrap_width, float font_size) {
    const float row_height = font_size + 6.0f;
    const uikit::Font font{.family = std::string(font_family),
                           .weight = uikit::FontWeight::Normal,
                           .style = uikit::FontStyle::Normal};
    float total = 0.0f;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view segment = text.substr(start, end - start);
        if (!segment.empty() && segment.back() == '\r') {
            segment.remove_suffix(1);
        }
        std::size_t rows = 1;
        if (!segment.empty()) {
            const uikit::TextRun run{.len = segment.size(), .font = font};
            const uikit::WrappedText wrapped = window.text_system().shape_text(
                segment, font_size, std::span(&run, 1), wrap_width, row_height);
            rows = std::max<std::size_t>(wrapped.rows().size(), 1);
        }
        total += std::max(row_height * static_cast<float>(rows), row_height);
        if (end >= text.size()) {
            break;
        }
        start = end + 1;
    }
    return total;
}

void refresh_editor_properties(EditorProperties& properties, const std::optional<Json>& detail,
                               bool is_favorite, const EditorDraft& working_copy,
                               const std::optional<EditorImageSize>& image_size,
                               const DesignTokens& theme, bool dark, Window&,
                               Context<EditorProperties>& cx) {
    PropertiesModel model = build_properties_model(detail, is_favorite, working_copy, image_size);
    const bool look_changed = !properties_look_unchanged(properties, theme, dark);
    const bool same_item =
        model.is_favorite == properties.model.is_favorite && model.id == properties.model.id;
    if (same_item && model == properties.model && !look_changed) {
        return;
    }
    if (!same_item) {
        properties.identifiers_expanded = false;
        properties.scroll.set_offset({0, 0});
        properties.row_inputs.clear();
    }
    properties.theme = theme;
    properties.dark = dark;
    const PropertiesColors colors = properties_colors(properties.theme, properties.dark);
    for (const auto& section : model.sections) {
        for (const auto& row : section.rows) {
            properties_sync_row(properties, row, look_changed, colors, cx.app());
        }
    }
    properties.model = std::move(model);
    cx.notify();
}

void refresh_editor_properties(const uikit::Entity<EditorProperties>& properties,
                               const std::optional<Json>& detail, bool is_favorite,
                               const EditorDraft& working_copy,
                               const std::optional<EditorImageSize>& image_size,
                               const DesignTokens& theme, bool dark, Window& window, App& app) {
    app.update(properties, [&](EditorProperties& page, Context<EditorProperties>& cx) {
        refresh_editor_properties(page, detail, is_favorite, working_copy, image_size, theme, dark,
                                  window, cx);
    });
}

AnyElement render_editor_properties(EditorProperties& properties, Window& window,
                                    Context<EditorProperties>& cx) {
    const uikit::Instant now = cx.app().now();
    for (const auto& [key, tween] : properties.animations) {
        if (properties_tween_running(tween, now)) {
            window.request_animation_frame();
            break;
        }
    }
    const PropertiesMetrics m;
    const PropertiesColors colors = properties_colors(properties.theme, properties.dark);
    const TypographyTokens& type = properties.theme.typography;
    const float available = properties_available_width(window, m);

    Div column = div().flex().flex_col().w_full().min_w(px(0)).gap(px(m.gap)).child(
        properties_overview(properties, colors, m));
    for (const auto& section : properties.model.sections) {
        column.child(properties_card(properties, section, colors, m, available, window, cx));
    }
    const uikit::ElementId scroll_id = uikit::element_id(std::string(kPropertiesScrollId));
    Div scroller = div()
                       .id(std::string(kPropertiesScrollId))
                       .size_full()
                       .overflow_y_scroll()
                       .track_scroll(properties.scroll)
                       .pl(px(m.padding_x))
                       .pr(px(m.padding_x))
                       .pt(px(m.padding_y))
                       .pb(px(m.padding_y))
                       .text_color(colors.text)
                       .font_family(type.font_family)
                       .line_height(px(type.line_height * type.font_size))
                       .child(std::move(column));
    return install_smooth_wheel_with_handle(std::move(scroller), scroll_id, properties.scroll, cx);
}

}  // namespace qm
