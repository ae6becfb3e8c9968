#include "ui/settings/line_list.h"

#include <algorithm>
#include <utility>

#include "core/util/text.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/drag_drop.h"
#include "uikit/style.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr std::string_view kLineListSeparator = "---";

// The drag preview's box.
constexpr float kLineDragRadius = 5;
constexpr float kLineDragPaddingY = 6;
constexpr float kLineDragPaddingX = 10;
constexpr float kLineDragTextSize = 12;

constexpr float kLineRowGap = 4;
constexpr float kLineDropBorder = 2;
constexpr float kLineEndButtonOpacity = 0.4f;

std::string line_list_text(const SettingsForm& form, std::string_view chinese,
                           std::string_view english) {
    return std::string(form.language == 2 ? english : chinese);
}

std::string line_row_element_id(std::string_view prefix, std::string_view key,
                                uikit::EntityId row) {
    return std::string(prefix) + std::string(key) + "-" + std::to_string(row);
}

std::vector<PathListRow>* line_list_rows(SettingsForm& form, std::string_view key) {
    const auto found = form.path_list_rows.find(std::string(key));
    return found == form.path_list_rows.end() ? nullptr : &found->second;
}

std::optional<std::size_t> line_row_index(const std::vector<PathListRow>& rows,
                                          uikit::EntityId row) {
    const auto found = std::ranges::find_if(
        rows, [row](const PathListRow& entry) { return entry.input.id() == row; });
    if (found == rows.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

// Whether a drag payload belongs to this form, its current load and the field `key`, and the
// form may take it now.
bool line_drag_accepted(const SettingsForm& form, const SettingsLineDrag& drag,
                        std::string_view key, uikit::EntityId owner, uikit::Window& window,
                        uikit::App& app) {
    return !form.locked && drag.owner == owner && drag.config_id == form.config_id &&
           drag.generation == form.generation && drag.key == key &&
           !settings_form_is_busy(form, window, app);
}

// The drag preview: the payload drawn as its own view, made once when the drag starts.
struct SettingsLineDragPreview {
    SettingsLineDrag drag;

    uikit::AnyElement render(uikit::Window&, uikit::Context<SettingsLineDragPreview>&) {
        return render_settings_line_drag(drag);
    }
};

}  // namespace

std::string line_list_row_label(std::string_view text, std::uint8_t language) {
    if (trim_unicode(text) == kLineListSeparator) {
        return language == 2 ? "Separator" : "分隔线";
    }
    return std::string(text);
}

uikit::AnyElement render_settings_line_drag(const SettingsLineDrag& drag) {
    return uikit::AnyElement(
        uikit::div()
            .rounded(kLineDragRadius)
            .py(px(kLineDragPaddingY))
            .px_(px(kLineDragPaddingX))
            .shadow({uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 4}, 6, -1},
                     uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 2}, 4, -2}})
            .bg(drag.background)
            .text_size(px(kLineDragTextSize))
            .text_color(drag.text)
            .child(uikit::text(drag.label)));
}

uikit::AnyElement render_path_list_row(SettingsForm& form, const std::string& key,
                                       std::size_t index, bool enabled, uikit::Window& window,
                                       uikit::Context<SettingsForm>& cx) {
    const std::vector<PathListRow>* rows = line_list_rows(form, key);
    if (rows == nullptr || index >= rows->size())
        return uikit::AnyElement();
    const PathListRow& entry = (*rows)[index];
    const uikit::EntityId row = entry.input.id();
    const ThemeTokens& theme = settings_form_theme(form);
    const uikit::Hsla accent = theme_color_hsla(theme.accent);

    uikit::Div element = uikit::div();
    element.id(line_row_element_id("line-row-", key, row))
        .flex()
        .flex_row()
        .items_center()
        .gap(px(kLineRowGap));
    if (form.line_drop && form.line_drop->key == key && form.line_drop->row == row) {
        if (form.line_drop->before)
            element.border_t(kLineDropBorder);
        else
            element.border_b(kLineDropBorder);
        element.border_color(accent);
    }

    uikit::Div grip = render_settings_button(form, line_row_element_id("line-grip-", key, row),
                                             "\u283F", theme, cx);
    grip.cursor(uikit::CursorStyle::OpenHand);
    if (enabled) {
        SettingsLineDrag payload{
            form.config_id,
            key,
            line_list_row_label(entry.input.read(cx.app()).text(), form.language),
            theme_color_hsla(theme.surface),
            theme_color_hsla(theme.text),
            cx.entity().id(),
            form.generation,
            row};
        grip.on_drag(std::move(payload), [weak = cx.weak_entity()](const SettingsLineDrag& drag,
                                                                   uikit::Point, uikit::Window& w,
                                                                   uikit::App& app) {
            (void)weak.update(app, [&](SettingsForm& f, uikit::Context<SettingsForm>& fcx) {
                if (f.locked || drag.generation != f.generation || settings_form_is_busy(f, w, app))
                    return;
                f.line_drag = true;
                f.line_drop.reset();
                fcx.notify();
            });
            return app.make<SettingsLineDragPreview>([&](uikit::Context<SettingsLineDragPreview>&) {
                return SettingsLineDragPreview{drag};
            });
        });
    } else {
        grip.opacity(widgets::kDisabledControlOpacity);
    }
    element.child(std::move(grip));
    element.child(render_boxed_input(form, entry.input, theme, window, cx).flex_1().min_w(px(0)));

    const auto step_button = [&](std::string_view prefix, std::string_view glyph, int delta,
                                 bool at_end) {
        uikit::Div button = render_settings_button(form, line_row_element_id(prefix, key, row),
                                                   std::string(glyph), theme, cx);
        if (!enabled) {
            button.opacity(widgets::kDisabledControlOpacity);
            return button;
        }
        if (at_end)
            button.opacity(kLineEndButtonOpacity);
        button.on_click(
            cx.listener([key, row, delta](SettingsForm& f, const uikit::ClickEvent&,
                                          uikit::Window& w, uikit::Context<SettingsForm>& fcx) {
                move_path_list_row_by(f, key, row, delta, w, fcx);
            }));
        return button;
    };
    element.child(step_button("line-up-", "\u2191", -1, index == 0));
    element.child(step_button("line-down-", "\u2193", +1, index + 1 == rows->size()));

    uikit::Div remove = render_settings_button(form, line_row_element_id("line-remove-", key, row),
                                               line_list_text(form, "删除", "Remove"), theme, cx);
    if (enabled) {
        remove.on_click(
            cx.listener([key, row](SettingsForm& f, const uikit::ClickEvent&, uikit::Window& w,
                                   uikit::Context<SettingsForm>& fcx) {
                remove_path_list_row(f, key, row, w, fcx);
            }));
    } else {
        remove.opacity(widgets::kDisabledControlOpacity);
    }
    element.child(std::move(remove));

    const uikit::EntityId owner = cx.entity().id();
    element.on_drag_move<SettingsLineDrag>(cx.listener(
        [key, row, owner](SettingsForm& f, const uikit::DragMoveEvent<SettingsLineDrag>& event,
                          uikit::Window& w, uikit::Context<SettingsForm>& fcx) {
            if (!event.bounds.contains(event.event.position) ||
                !line_drag_accepted(f, event.payload, key, owner, w, fcx.app()))
                return;
            const bool before =
                event.event.position.y < event.bounds.origin.y + event.bounds.size.height / 2;
            LineDropIndicator next{key, row, before};
            if (f.line_drop == next)
                return;
            f.line_drop = std::move(next);
            fcx.notify();
        }));
    element.on_drop<SettingsLineDrag>(
        cx.listener([key, row, owner](SettingsForm& f, const SettingsLineDrag& drag,
                                      uikit::Window& w, uikit::Context<SettingsForm>& fcx) {
            f.line_drag = false;
            if (line_drag_accepted(f, drag, key, owner, w, fcx.app())) {
                const std::optional<LineDropIndicator> drop = std::exchange(f.line_drop, {});
                if (drop && drop->key == key && drop->row == row)
                    move_path_list_row(f, key, drag.row, row, drop->before, w, fcx);
            }
            fcx.notify();
        }));
    return uikit::AnyElement(std::move(element));
}

void add_path_list_row(SettingsForm& form, const std::string& key, uikit::Window& window,
                       uikit::Context<SettingsForm>& cx) {
    if (form.locked)
        return;
    std::vector<std::shared_ptr<uikit::Subscription>> subscriptions;
    uikit::Entity<widgets::SearchInput> input =
        new_field_text_input(form, key, "", subscriptions, window, cx);
    input.read(cx.app()).focus_handle.focus(window);
    form.path_list_rows[key].push_back(PathListRow{std::move(input), std::move(subscriptions)});
    cx.notify();
}

void move_path_list_row_by(SettingsForm& form, const std::string& key, std::uint64_t row, int delta,
                           uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    const std::vector<PathListRow>* rows = line_list_rows(form, key);
    if (rows == nullptr || (delta != -1 && delta != 1))
        return;
    const auto index = line_row_index(*rows, row);
    if (!index)
        return;
    if ((delta < 0 && *index == 0) || (delta > 0 && *index + 1 >= rows->size()))
        return;
    const uikit::EntityId target = (*rows)[delta < 0 ? *index - 1 : *index + 1].input.id();
    move_path_list_row(form, key, row, target, delta < 0, window, cx);
}

void remove_path_list_row(SettingsForm& form, const std::string& key, std::uint64_t row,
                          uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    std::vector<PathListRow>* rows = line_list_rows(form, key);
    if (form.locked || rows == nullptr)
        return;
    const auto index = line_row_index(*rows, row);
    if (!index)
        return;
    rows->erase(rows->begin() + static_cast<std::ptrdiff_t>(*index));
    commit_field_editor(form, key, window, cx);
    cx.notify();
}

bool cancel_line_drag_on_escape(SettingsForm& form, const uikit::KeyDownEvent& event,
                                uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    if (!form.line_drag || event.keystroke.key != "escape")
        return false;
    form.line_drag = false;
    form.line_drop.reset();
    cx.app().active_drag().reset();
    window.refresh();
    cx.notify();
    return true;
}

uikit::AnyElement render_path_list_field_editor(SettingsForm& form, const Json& field,
                                                uikit::Window& window,
                                                uikit::Context<SettingsForm>& cx) {
    const std::string key = field_key(field).value_or(std::string());
    const bool enabled = !form.locked && !settings_form_is_composing(form, cx.app());
    uikit::Div column = uikit::div();
    column.flex().flex_col().w_full().gap(px(kLineRowGap));
    if (const std::vector<PathListRow>* rows = line_list_rows(form, key)) {
        for (std::size_t index = 0; index < rows->size(); ++index)
            column.child(render_path_list_row(form, key, index, enabled, window, cx));
    }
    uikit::Div add = render_settings_button(form, "line-add-" + key,
                                            line_list_text(form, "添加一行", "Add a row"),
                                            settings_form_theme(form), cx);
    if (!form.locked) {
        add.on_click(cx.listener(
            [key](SettingsForm& f, const uikit::ClickEvent&, uikit::Window& w,
                  uikit::Context<SettingsForm>& fcx) { add_path_list_row(f, key, w, fcx); }));
    } else {
        add.opacity(widgets::kDisabledControlOpacity);
    }
    column.child(uikit::div().flex().flex_row().child(std::move(add)));
    return uikit::AnyElement(std::move(column));
}

}  // namespace qm
