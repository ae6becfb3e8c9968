#include "ui/lists/appearance_controls.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Rgba;
using uikit::text;

constexpr std::array<HoverAction, 5> kHoverActionOrder{HoverAction::Primary, HoverAction::Edit,
                                                       HoverAction::Pin, HoverAction::Favorite,
                                                       HoverAction::Delete};

Json custom_patch(const ClipListCustomAppearance& custom) {
    Json patch = Json::object();
    patch["clipListAppearanceSlot"] = appearance_slot_name(ListAppearanceSlot::Custom);
    patch["clipListCustomAppearance"] = write_custom_appearance(custom);
    return patch;
}

bool contains(const std::vector<HoverAction>& actions, HoverAction action) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// Enabling walks the canonical order, so the list comes out ordered and free of duplicates
// whatever order the stored list had; disabling keeps the others as they were.
std::vector<HoverAction> toggled_hover_actions(const std::vector<HoverAction>& actions,
                                               HoverAction action, bool enable) {
    std::vector<HoverAction> result;
    if (enable) {
        for (HoverAction candidate : kHoverActionOrder)
            if (candidate == action || contains(actions, candidate))
                result.push_back(candidate);
        return result;
    }
    for (HoverAction kept : actions)
        if (kept != action)
            result.push_back(kept);
    return result;
}

std::string_view hover_action_label(HoverAction action) {
    switch (action) {
        case HoverAction::Primary:
            return process_ui_text("复制 / 粘贴", "Copy / paste");
        case HoverAction::Edit:
            return process_ui_text("编辑", "Edit");
        case HoverAction::Pin:
            return process_ui_text("置顶", "Pin");
        case HoverAction::Favorite:
            return process_ui_text("收藏", "Favorite");
        case HoverAction::Delete:
            return process_ui_text("删除", "Delete");
    }
    return {};
}

struct ControlColors {
    Rgba text;
    Rgba text_secondary;
    Rgba accent;
    Rgba tab_active;
    Rgba border_secondary;
    Rgba secondary;
    Rgba surface;
    Rgba hover;
};

ControlColors control_colors(const ThemeTokens& palette) {
    return {theme_color_hsla(palette.text),
            theme_color_hsla(palette.text_secondary),
            theme_color_hsla(palette.accent),
            theme_color_hsla(palette.tab_active),
            theme_color_hsla(palette.border_secondary),
            theme_color_hsla(palette.secondary),
            theme_color_hsla(palette.surface),
            theme_color_hsla(palette.hover)};
}

// Every chip and check row applies its own edit through the entity.
uikit::ClickListener edit_listener(AppearanceEdit edit, Context<AppearanceControls>& cx) {
    return cx.listener([edit](AppearanceControls& controls, const uikit::ClickEvent&,
                              uikit::Window&, Context<AppearanceControls>& context) {
        emit_appearance_edit(controls, edit, context);
    });
}

AnyElement section_label(std::string_view label, const ControlColors& colors) {
    return div()
        .mt(px(4))
        .text_size(12)
        .font_weight(uikit::FontWeight::Medium)
        .text_color(colors.text_secondary)
        .child(text(std::string(label)));
}

Div chip_row() {
    return div().flex().flex_row().gap(px(4)).flex_none();
}

AnyElement option_chip(std::string id, std::string_view label, bool selected, AppearanceEdit edit,
                       const ControlColors& colors, float chip_height,
                       Context<AppearanceControls>& cx) {
    const Rgba hover = colors.hover;
    return div()
        .id(std::move(id))
        .flex_1()
        .min_w(px(42))
        .h(px(chip_height))
        .px_(px(6))
        .rounded(5.0f)
        .border(1.0f)
        .border_color(selected ? colors.accent : colors.border_secondary)
        .bg(selected ? colors.tab_active : colors.secondary)
        .flex()
        .items_center()
        .justify_center()
        .text_size(12)
        .text_color(colors.text)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
        .on_click(edit_listener(std::move(edit), cx))
        .child(text(std::string(label)));
}

AnyElement toggle_row(std::string id, std::string_view label, bool checked, AppearanceEdit edit,
                      const ControlColors& colors, Context<AppearanceControls>& cx) {
    const Rgba hover = colors.hover;
    Div box = div()
                  .size(px(14))
                  .flex_none()
                  .border(1.0f)
                  .rounded(3.0f)
                  .border_color(checked ? colors.accent : colors.border_secondary)
                  .bg(checked ? colors.tab_active : colors.surface)
                  .flex()
                  .items_center()
                  .justify_center()
                  .text_size(11);
    if (checked)
        box.child(text("✓"));
    return div()
        .id(std::move(id))
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .rounded(4.0f)
        .min_h(px(24))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
        .on_click(edit_listener(std::move(edit), cx))
        .child(std::move(box))
        .child(text(std::string(label)));
}

}  // namespace

Json apply_appearance_edit(ListAppearance& appearance, const AppearanceEdit& edit) {
    if (const auto* slot = std::get_if<SetAppearanceSlot>(&edit)) {
        appearance.slot = slot->slot;
        Json patch = Json::object();
        patch["clipListAppearanceSlot"] = appearance_slot_name(slot->slot);
        return patch;
    }
    if (const auto* density = std::get_if<SetLayoutDensity>(&edit)) {
        appearance.relaxed = density->relaxed;
        Json patch = Json::object();
        patch["clipListLayoutDensity"] = density->relaxed ? "relaxed" : "compact";
        return patch;
    }
    ClipListCustomAppearance& custom = appearance.custom;
    std::visit(
        [&custom](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SetRowChrome>) {
                custom.chrome = e.chrome;
            } else if constexpr (std::is_same_v<E, SetRowLayout>) {
                custom.minimal = e.minimal;
            } else if constexpr (std::is_same_v<E, SetShowProcess>) {
                custom.show_process = e.show;
            } else if constexpr (std::is_same_v<E, SetShowTime>) {
                custom.show_time = e.show;
            } else if constexpr (std::is_same_v<E, ToggleHoverAction>) {
                custom.hover_actions =
                    toggled_hover_actions(custom.hover_actions, e.action, e.enable);
            } else if constexpr (std::is_same_v<E, CopyAppearancePreset>) {
                custom = e.preset == AppearancePreset::Simple ? simple_appearance_preset()
                                                              : standard_appearance_preset();
            }
        },
        edit);
    appearance.slot = ListAppearanceSlot::Custom;
    return custom_patch(custom);
}

void emit_appearance_edit(AppearanceControls& controls, const AppearanceEdit& edit,
                          Context<AppearanceControls>& cx) {
    Json patch = apply_appearance_edit(controls.appearance, edit);
    cx.emit(AppearanceChanged{std::move(patch)});
    cx.notify();
}

AnyElement render_appearance_controls(AppearanceControls& controls,
                                      Context<AppearanceControls>& cx) {
    const ControlColors colors = control_colors(controls.theme.palette());
    const float chip_height = controls.theme.tokens.settings.chip_height;
    const ListAppearance& appearance = controls.appearance;
    auto chip = [&](std::string id, std::string_view label, bool selected, AppearanceEdit edit) {
        return option_chip(std::move(id), label, selected, std::move(edit), colors, chip_height,
                           cx);
    };

    Div root = div()
                   .flex()
                   .flex_col()
                   .w_full()
                   .min_w(px(0))
                   .flex_none()
                   .gap(px(4))
                   .text_size(12)
                   .text_color(colors.text);
    root.child(section_label(process_ui_text("列表显示", "List display"), colors));
    root.child(chip_row()
                   .child(chip("appearance-compact", process_ui_text("紧凑", "Compact"),
                               !appearance.relaxed, SetLayoutDensity{false}))
                   .child(chip("appearance-relaxed", process_ui_text("宽松", "Relaxed"),
                               appearance.relaxed, SetLayoutDensity{true})));
    root.child(section_label(process_ui_text("外观配置", "Appearance"), colors));
    root.child(chip_row()
                   .child(chip("appearance-standard", process_ui_text("标准", "Standard"),
                               appearance.slot == ListAppearanceSlot::Standard,
                               SetAppearanceSlot{ListAppearanceSlot::Standard}))
                   .child(chip("appearance-simple", process_ui_text("简约", "Simple"),
                               appearance.slot == ListAppearanceSlot::Simple,
                               SetAppearanceSlot{ListAppearanceSlot::Simple}))
                   .child(chip("appearance-custom", process_ui_text("我的", "Mine"),
                               appearance.slot == ListAppearanceSlot::Custom,
                               SetAppearanceSlot{ListAppearanceSlot::Custom})));
    if (appearance.slot != ListAppearanceSlot::Custom)
        return root;

    // The editor of the user's own appearance exists only in its slot.
    const ClipListCustomAppearance& custom = appearance.custom;
    root.child(
        chip_row()
            .gap(px(6))
            .mt(px(4))
            .child(chip("appearance-copy-standard", process_ui_text("从标准复制", "Copy standard"),
                        false, CopyAppearancePreset{AppearancePreset::Standard}))
            .child(chip("appearance-copy-simple", process_ui_text("从简约复制", "Copy simple"),
                        false, CopyAppearancePreset{AppearancePreset::Simple})));
    root.child(section_label(process_ui_text("外壳", "Shell"), colors));
    root.child(
        chip_row()
            .child(chip("appearance-rounded", process_ui_text("圆角", "Rounded"),
                        custom.chrome == RowChrome::Rounded, SetRowChrome{RowChrome::Rounded}))
            .child(chip("appearance-hairline", process_ui_text("横线", "Hairline"),
                        custom.chrome == RowChrome::Hairline, SetRowChrome{RowChrome::Hairline}))
            .child(chip("appearance-flush", process_ui_text("无框", "Flush"),
                        custom.chrome == RowChrome::Flush, SetRowChrome{RowChrome::Flush})));
    root.child(section_label(process_ui_text("行布局", "Row layout"), colors));
    root.child(chip_row()
                   .child(chip("appearance-standard-row", process_ui_text("标准行", "Standard row"),
                               !custom.minimal, SetRowLayout{false}))
                   .child(chip("appearance-minimal-row", process_ui_text("简洁行", "Minimal row"),
                               custom.minimal, SetRowLayout{true})));
    root.child(toggle_row("appearance-process",
                          process_ui_text("显示来源进程", "Show source process"),
                          custom.show_process, SetShowProcess{!custom.show_process}, colors, cx));
    root.child(toggle_row("appearance-time", process_ui_text("显示时间", "Show time"),
                          custom.show_time, SetShowTime{!custom.show_time}, colors, cx));
    root.child(section_label(process_ui_text("悬停按键", "Hover actions"), colors));
    for (HoverAction action : kHoverActionOrder) {
        const bool enabled = contains(custom.hover_actions, action);
        root.child(toggle_row("appearance-toggle-" + std::string(hover_action_name(action)),
                              hover_action_label(action), enabled,
                              ToggleHoverAction{action, !enabled}, colors, cx));
    }
    return root;
}

AnyElement AppearanceControls::render(uikit::Window&, Context<AppearanceControls>& cx) {
    return render_appearance_controls(*this, cx);
}

std::optional<HoverAction> next_supported_hover_action(SupportedHoverActionWalk& walk) {
    while (walk.position < walk.candidates.size()) {
        const HoverAction candidate = walk.candidates[walk.position++];
        if (walk.mode == 1 && candidate == HoverAction::Primary)
            continue;
        const std::string_view name = hover_action_name(candidate);
        if (std::find(walk.supported.begin(), walk.supported.end(), name) != walk.supported.end())
            return candidate;
    }
    return std::nullopt;
}

}  // namespace qm
