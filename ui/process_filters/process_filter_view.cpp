// What the process filter editor draws: the panel with its saved filters, the source-process
// catalogue, the foreground toggle, the status line and the buttons, every control with its id,
// and the enabling rules of the controls. Colours are the window's theme colours.

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"
#include "ui/process_filters/process_filter_editor.h"
#include "ui/process_filters/process_preset_model.h"
#include "ui/process_filters/process_preset_save.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/button.h"
#include "ui/widgets/dialog_card.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::text;
using widgets::SearchInput;

// The panel is 420 px wide but never wider than its parent. The two lists grow with their rows up
// to their maximum height and scroll beyond it, so a long catalogue cannot push the status line
// and buttons ever further down.
constexpr float kPanelWidth = 420;
constexpr float kPresetsMaxHeight = 180;
constexpr float kCatalogueMaxHeight = 220;
constexpr float kCheckBoxSize = 14;
constexpr float kProcessIconSide = 16;
constexpr float kSmallText = 12;

// Gives the caller its own string, so a label can be joined with an error text or moved into an
// element. The language is looked up on each call, which is why a redraw is enough to change the
// panel's labels.
std::string ui_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

uikit::Rgba color(std::string_view token) {
    return theme_color_hsla(token);
}

// False while the input has not been created, so the caller can ask about both fields without
// checking which of them exists.
bool view_input_composing(const std::optional<uikit::Entity<SearchInput>>& input,
                          const uikit::App& app) {
    return input && input->read(app).composing();
}

// The panel's buttons: 24 px high, 8 px padding, corner radius 5, a 1 px border, 12 px text; a
// disabled one is drawn at 40 % and ignores clicks.
AnyElement panel_button(std::string id, std::string label, bool enabled, const ThemeTokens& palette,
                        uikit::ClickListener on_click, std::optional<std::string> background = {}) {
    // A button given a background is one that shows a state. It keeps that colour under the
    // pointer and while pressed, whereas a plain button changes from the surface colour to the
    // hover colour.
    ButtonLook look;
    look.background = color(background.value_or(palette.surface));
    look.hover_background = background ? look.background : color(palette.hover);
    look.pressed_background = look.hover_background;
    look.text = color(palette.text);
    look.border = color(palette.border_secondary);
    look.height = 24;
    look.padding_x = 8;
    look.radius = 5;
    look.disabled_opacity = 0.4f;
    // An absent background compares unequal to any colour, so white text is used only on the
    // accent fill and the other buttons keep the theme's text colour.
    if (background == palette.accent)
        look.text = color("#FFFFFF");
    Button made(uikit::element_id(std::move(id)), std::move(label), look);
    // The listener is attached only on the enabled path; a disabled button discards it. The
    // enabling rules in this view therefore also decide which handlers can run from a click.
    AnyElement element = enabled ? std::move(made).on_click(std::move(on_click)).into_element()
                                 : std::move(made).disabled(true).into_element();
    return AnyElement(div().text_size(kSmallText).child(std::move(element)));
}

Div section_label(std::string id, std::string label, const ThemeTokens& palette) {
    return div()
        .id(std::move(id))
        .text_size(kSmallText)
        .text_color(color(palette.text_secondary))
        .child(text(std::move(label)));
}

Div muted_line(std::string id, std::string line, const ThemeTokens& palette) {
    return div()
        .id(std::move(id))
        .text_size(kSmallText)
        .text_color(color(palette.text_muted))
        .child(text(std::move(line)));
}

// A vertically scrolling area of at most `max_height` px with the smooth wheel and the overlay
// scrollbar.
Div scroll_area(Div content, std::string id, float max_height, const uikit::ScrollHandle& handle,
                const std::shared_ptr<OverlayScrollbarState>& bar,
                const ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    // One id string serves both parts: "pf-presets" names the scroller and "pf-presets-scrollbar"
    // its bar. Each area needs its own string so that the ids stay distinct within the panel.
    const uikit::ElementId scroll_id(id);
    Div scroller = std::move(content)
                       .id(scroll_id)
                       .flex()
                       .flex_col()
                       .max_h(px(max_height))
                       .overflow_y_scroll()
                       .track_scroll(handle);
    // The scroller, the wheel handling and the scrollbar all get the same handle, which is how
    // they agree on one scroll position. The handle and the bar state live in the editor, because
    // the elements built here are made anew on each draw.
    scroller = install_smooth_wheel_with_handle(std::move(scroller), scroll_id, handle, cx);
    const ScrollbarAppearance look{color(editor.palette().text), editor.tokens.scrollbar, false};
    // The scrollbar is a sibling of the scroller inside a relative box, pinned to its top, right
    // and bottom. As a child of the scroller it would move away with the rows.
    return div()
        .relative()
        .flex()
        .flex_col()
        .child(std::move(scroller))
        .child(build_overlay_scrollbar(bar, uikit::ElementId(id + "-scrollbar"), handle, 1, look,
                                       [](uikit::Window& w, uikit::App&) { w.refresh(); })
                   .absolute()
                   .top(px(0))
                   .right(px(0))
                   .bottom(px(0)));
}

// Dereferences rename_input without a check, so that input must exist whenever rename_target_id is
// set; both callers test only the target. The id is fixed because the field is drawn in one place
// at a time: in the row of the preset being renamed, or below the list when no row has that id.
AnyElement rename_field(const ProcessFilterEditor& editor) {
    return AnyElement(div()
                          .id("pf-rename-input")
                          .flex_auto()
                          .min_w(px(0))
                          .rounded(5.0f)
                          .border(1.0f)
                          .border_color(color(editor.palette().border))
                          .child(uikit::AnyView(*editor.rename_input)));
}

// Builds one row per saved preset in list order. The click listeners capture the preset's id and
// not its index or a reference, since the list may have changed between the draw and the click.
Div preset_rows(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    const ThemeTokens& palette = editor.palette();
    Div list = div();
    if (editor.presets.empty()) {
        list.child(muted_line("pf-presets-empty", ui_text("暂无", "None"), palette));
        return list;
    }
    for (std::size_t i = 0; i < editor.presets.size(); ++i) {
        const ProcessPreset& preset = editor.presets[i];
        Div row = div()
                      .id("pf-preset", i)
                      .flex()
                      .flex_row()
                      .items_center()
                      .pt(px(3))
                      .pb(px(3))
                      .gap(px(4));
        // The row being renamed shows the input in place of its label and Rename button, but keeps
        // Delete. The match is by id, so the field stays with its preset if the list is reordered.
        if (editor.rename_target_id && *editor.rename_target_id == preset.id) {
            row.child(rename_field(editor));
        } else {
            row.child(div()
                          .id("pf-preset-label", i)
                          .flex_auto()
                          .min_w(px(0))
                          .overflow_hidden()
                          .whitespace_nowrap()
                          .text_color(color(palette.text))
                          .child(text(process_preset_label(preset))));
            // Rename and Delete are both disabled while a save is running, so neither can be
            // started from a row until it ends. The index only makes the element id distinct, for
            // example "pf-rename-0" for the first row.
            row.child(panel_button(
                fmt::format("pf-rename-{}", i), ui_text("重命名", "Rename"), !editor.saving,
                palette,
                cx.listener([id = preset.id](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                             uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                    start_process_preset_rename(e, id, ecx);
                })));
        }
        // A click here deletes nothing. It asks for the confirmation that delete_confirmation
        // draws below the list, and the removal starts from that card's Delete button.
        row.child(panel_button(
            fmt::format("pf-delete-{}", i), ui_text("删除", "Delete"), !editor.saving, palette,
            cx.listener([id = preset.id](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                         uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                ask_process_preset_delete(e, id, ecx);
            })));
        list.child(std::move(row));
    }
    return list;
}

// Draws the state and handles no click itself; the surrounding catalogue row does the toggling.
// Both states have the same size and border width, so ticking a row does not shift its text.
AnyElement check_box(bool ticked, const ThemeTokens& palette) {
    Div box = div()
                  .w(px(kCheckBoxSize))
                  .h(px(kCheckBoxSize))
                  .flex_shrink_0()
                  .flex()
                  .items_center()
                  .justify_center()
                  .rounded(3.0f)
                  .border(1.0f)
                  .text_size(10);
    if (ticked) {
        box.bg(color(palette.accent))
            .border_color(color(palette.accent))
            .text_color(color("#FFFFFF"))
            .child(text("✓"));
    } else {
        box.border_color(color(palette.border_secondary));
    }
    return AnyElement(std::move(box));
}

// Gives nothing when the icon is unknown or its entry has no image, and the row is then drawn
// without one. Only an icon marked recolor is tinted, and only on the dark theme, where a mostly
// dark image would be hard to see.
std::optional<AnyElement> process_icon(const ProcessFilterEditor& editor,
                                       std::string_view exe_name) {
    const auto found = editor.icons.find(exe_name);
    if (found == editor.icons.end() || !found->second.image)
        return std::nullopt;
    uikit::Img icon = uikit::img(*found->second.image);
    icon.w(px(kProcessIconSide)).h(px(kProcessIconSide)).flex_shrink_0();
    if (found->second.recolor && editor.dark)
        icon.tint(color(editor.palette().text));
    return AnyElement(std::move(icon));
}

// The first 10 characters (code points) of a text.
std::string first_characters(std::string_view text, std::size_t count) {
    // Counts UTF-8 characters but cuts at a byte offset. For "a进b" and a count of 2, the first
    // pass ends at byte 1 and the second at byte 4, which gives "a进". A text shorter than the
    // count is returned whole.
    std::size_t end = 0;
    std::size_t taken = 0;
    while (end < text.size() && taken < count) {
        ++end;
        // Bytes whose top two bits are 10 continue a UTF-8 character. Taking them along with their
        // lead byte keeps the cut from landing inside a character.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        ++taken;
    }
    return std::string(text.substr(0, end));
}

// Draws the loading line, the empty line, nothing, or the rows. Loading is tested first, so an
// empty catalogue is not reported as having no processes while its answer is still awaited.
Div catalogue_rows(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    const ThemeTokens& palette = editor.palette();
    Div list = div();
    if (editor.loading) {
        list.child(muted_line("pf-catalog-loading", ui_text("加载中…", "Loading…"), palette));
        return list;
    }
    if (editor.catalogue.empty()) {
        // After a failed load the list stays blank here, because the panel already shows the error
        // above it. Saying that no processes were recorded would be wrong in that case.
        if (!editor.catalogue_error)
            list.child(muted_line("pf-catalog-empty",
                                  ui_text("暂无历史进程数据", "No recorded processes"), palette));
        return list;
    }
    // Copied into the hover closure by value, so the closure holds no reference to the palette.
    const uikit::Rgba hover = color(palette.hover);
    for (std::size_t i = 0; i < editor.catalogue.size(); ++i) {
        const process_filters::SourceProcess& process = editor.catalogue[i];
        // The names must match exactly, including case, as they do in toggle_source_process. A
        // selected name that the catalogue lacks has no row to untick, yet it still counts as a
        // member when the panel decides whether the save button is enabled.
        const bool ticked = std::ranges::find(editor.draft.selected_exe_names, process.exe_name) !=
                            editor.draft.selected_exe_names.end();
        // The whole row is the click target, not just the box. Its listener keeps a copy of the
        // executable name, so a catalogue replaced before the click cannot make it toggle a
        // different process.
        Div row =
            div()
                .id("pf-source", i)
                .flex()
                .flex_row()
                .items_center()
                .gap(px(6))
                .pt(px(3))
                .pb(px(3))
                .px_(px(4))
                .rounded(5.0f)
                .cursor(uikit::CursorStyle::PointingHand)
                .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
                .on_click(cx.listener(
                    [name = process.exe_name](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                              uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                        toggle_editor_source_process(e, name, ecx);
                    }));
        row.child(check_box(ticked, palette));
        if (auto icon = process_icon(editor, process.exe_name))
            row.child(std::move(*icon));
        // The zero minimum width lets this column shrink below the width of its text, so a long
        // process name does not force the row wider than the panel. The second line joins the
        // first ten characters of last_seen and the item count.
        row.child(div()
                      .flex()
                      .flex_col()
                      .min_w(px(0))
                      .child(div()
                                 .text_color(color(palette.text))
                                 .whitespace_nowrap()
                                 .child(text(process_display_name(process.exe_name))))
                      .child(div()
                                 .text_size(11)
                                 .text_color(color(palette.text_muted))
                                 .child(text(fmt::format("{} · {}",
                                                         first_characters(process.last_seen, 10),
                                                         process.item_count)))));
        list.child(std::move(row));
    }
    return list;
}

// The question a preset's Delete asks before the preset goes: its name, what goes with it, and
// the buttons that cancel or delete.
std::optional<Div> delete_confirmation(ProcessFilterEditor& editor,
                                       Context<ProcessFilterEditor>& cx) {
    // The card depends only on delete_confirm_id, so it stays up across redraws until that id is
    // cleared or its preset leaves the list.
    if (!editor.delete_confirm_id)
        return std::nullopt;
    const auto preset =
        std::ranges::find(editor.presets, *editor.delete_confirm_id, &ProcessPreset::id);
    // The preset may have left the list since the question was asked. No card is drawn then, as
    // there is no name to show.
    if (preset == editor.presets.end())
        return std::nullopt;
    const ThemeTokens& palette = editor.palette();
    const std::string label = process_preset_label(*preset);
    Div card = dialog_card(palette, "pf-delete-card");
    card.child(
        dialog_title("pf-delete-title", ui_text("删除进程筛选？", "Delete process filter?")));
    // The name sits between two translated halves, because the words around it differ by language.
    // A preset labelled Work reads: The saved filter “Work” and its tab are removed.
    card.child(dialog_description(
        palette, editor.tokens.typography, "pf-delete-description",
        fmt::format("{}{}{}", ui_text("将删除已保存的筛选“", "The saved filter “"), label,
                    ui_text("”及其标签页。", "” and its tab are removed."))));
    // Neither listener carries an id. Both act on the editor's own delete_confirm_id, the same one
    // this card was built from.
    card.child(
        div()
            .flex()
            .flex_row()
            .justify_end()
            .gap(px(6))
            .child(dialog_button(palette, "pf-delete-cancel", ui_text("取消", "Cancel"), false)
                       .on_click(cx.listener([](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                                uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                           cancel_process_preset_delete(e, ecx);
                       })))
            .child(dialog_button(palette, "pf-delete-confirm", ui_text("删除", "Delete"), true)
                       .on_click(cx.listener([](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                                uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                           confirm_process_preset_delete(e, ecx);
                       }))));
    return card;
}

// The steps every draw takes before building the tree: the retry state follows the registry,
// the placeholders follow the UI language, a new rename takes the focus.
void render_prologue(ProcessFilterEditor& editor, uikit::Window& window,
                     Context<ProcessFilterEditor>& cx) {
    // The retry offer lasts only as long as the registry accepts a retry of that write. The id and
    // the error text go together; otherwise the panel would show a failure next to a button that
    // no longer says Retry. This check comes before the receipt is read, so a failure that can
    // still be retried may replace a stale one within the same draw.
    if (editor.failed_write_id && editor.registry &&
        !can_retry_process_preset_write(*editor.registry, *editor.failed_write_id)) {
        editor.failed_write_id.reset();
        editor.error_text.reset();
    }
    // Picks up the outcome of a submitted write by reading its receipt at draw time. It is skipped
    // while an error is already shown, so that text is not overwritten.
    if (!editor.error_text && editor.receipt && editor.registry) {
        auto receipt = read_process_preset_receipt(editor.receipt);
        // A receipt that cannot be read counts as a failure too, and its read error becomes the
        // text shown. Either kind is reported only if the registry can retry the write.
        const bool failed = !receipt || receipt->kind == ProcessPresetWriteState::Kind::Failed;
        if (failed && can_retry_process_preset_write(*editor.registry, editor.receipt->write_id)) {
            editor.failed_write_id = editor.receipt->write_id;
            editor.error_text = receipt ? receipt->error : receipt.error();
        }
    }
    const bool chinese = process_ui_is_chinese();
    // Runs only when the language differs from the one last applied, so an ordinary redraw does
    // not touch the inputs or notify them again.
    if (editor.placeholders_chinese != chinese) {
        editor.placeholders_chinese = chinese;
        const std::string name = ui_text("名称（可选）", "Name (optional)");
        const std::string rename = ui_text("筛选名称", "Filter name");
        for (auto [input, placeholder] :
             {std::pair{&editor.name_input, &name}, std::pair{&editor.rename_input, &rename}}) {
            // An input that does not exist yet is skipped. For one that does, the cached layout is
            // dropped along with the old placeholder, since it may have been built from the former
            // text.
            if (*input) {
                (*input)->update(cx.app(), [&](SearchInput& field, Context<SearchInput>& icx) {
                    field.placeholder = *placeholder;
                    field.last_layout.reset();
                    icx.notify();
                });
            }
        }
    }
    // The focus is taken here because it needs the window, and only once the input exists.
    // Clearing focus_rename first makes this happen a single time; otherwise each redraw would
    // pull the focus back from wherever the user had moved it.
    if (editor.focus_rename && editor.rename_target_id && editor.rename_input) {
        editor.focus_rename = false;
        const uikit::FocusHandle& handle = editor.rename_input->read(cx.app()).focus_handle;
        window.focus(handle);
        // Leaving the field commits the rename. The closure holds the editor weakly, so it does
        // not keep a dropped editor alive. The result is stored in the editor, where it replaces
        // the one from an earlier rename.
        editor.rename_focus_out = window.on_focus_out(handle, [weak = cx.weak_entity()](
                                                                  uikit::Window&, uikit::App& app) {
            (void)weak.update(app, [](ProcessFilterEditor& e, Context<ProcessFilterEditor>& ecx) {
                // The focus can also leave because the rename has already ended. With no target
                // left there is nothing to commit.
                if (e.rename_target_id)
                    commit_process_preset_rename(e, ecx);
            });
        });
    }
}

}  // namespace

// Builds the whole panel anew from the editor's state. The prologue must run first, since it may
// change error_text and failed_write_id, which decide the status line, the leftover rename field
// and the save button below. name_input must already exist, because it is dereferenced without a
// check.
AnyElement render_process_filter_editor(ProcessFilterEditor& editor, uikit::Window& window,
                                        Context<ProcessFilterEditor>& cx) {
    render_prologue(editor, window, cx);
    const ThemeTokens& palette = editor.palette();
    // An unfinished input-method composition in either field disables the save button, so a save
    // cannot start from it while the text is still being composed.
    const bool composing = view_input_composing(editor.name_input, cx.app()) ||
                           view_input_composing(editor.rename_input, cx.app());

    Div panel = div()
                    .id("pf-editor")
                    .flex()
                    .flex_col()
                    .gap(px(8))
                    .w(px(kPanelWidth))
                    .max_w(uikit::relative(1))
                    .p(px(14))
                    .rounded(8.0f)
                    .border(1.0f)
                    .border_color(color(palette.border))
                    .bg(color(palette.surface))
                    .text_color(color(palette.text))
                    .text_size(13)
                    .on_mouse_down(uikit::MouseButton::Left,
                                   [](const uikit::MouseDownEvent&, uikit::Window& w, uikit::App&) {
                                       // The panel lies over the window's list. Stopping the left
                                       // press here keeps it from also acting on what is behind
                                       // the panel.
                                       w.stop_propagation();
                                   });

    panel.child(div()
                    .id("pf-title")
                    .text_size(14)
                    .font_weight(uikit::FontWeight::Semibold)
                    .child(text(ui_text("添加进程筛选", "Add process filter"))));
    panel.child(
        muted_line("pf-help",
                   ui_text("从已记录来源进程中多选，并可包含当前前台进程。与上方分类正交叠加。",
                           "Select recorded source processes and optionally include the "
                           "current foreground process. Combines with the selected category."),
                   palette));
    panel.child(div()
                    .id("pf-name")
                    .rounded(5.0f)
                    .border(1.0f)
                    .border_color(color(palette.border))
                    .child(uikit::AnyView(*editor.name_input)));

    panel.child(
        section_label("pf-presets-label", ui_text("已保存的筛选", "Saved filters"), palette));
    panel.child(scroll_area(preset_rows(editor, cx), "pf-presets", kPresetsMaxHeight,
                            editor.presets_scroll, editor.presets_scrollbar, editor, cx));
    // Drawn directly below the saved filters and inside the panel, so the rest of the editor stays
    // visible while the question is open.
    if (std::optional<Div> confirmation = delete_confirmation(editor, cx))
        panel.child(std::move(*confirmation));
    // A failed rename of a preset the list no longer holds can still be edited here.
    if (editor.failed_write_id && editor.rename_target_id &&
        std::ranges::none_of(editor.presets, [&](const ProcessPreset& preset) {
            return preset.id == *editor.rename_target_id;
        })) {
        // The flex row is needed because rename_field sizes itself with flex_auto, which fills the
        // width only inside a flex parent.
        panel.child(div().flex().flex_row().child(rename_field(editor)));
    }

    panel.child(section_label("pf-catalog-label",
                              ui_text("来源进程（多选）", "Source processes (multiple)"), palette));
    // Shown in addition to the list and not in place of it, so catalogue rows that are still held
    // remain usable below the error.
    if (editor.catalogue_error) {
        panel.child(div()
                        .id("pf-catalog-error")
                        .text_size(kSmallText)
                        .text_color(color(palette.error))
                        .child(text(ui_text("加载进程列表失败：", "Failed to load processes: ") +
                                    *editor.catalogue_error)));
    }
    panel.child(scroll_area(catalogue_rows(editor, cx), "pf-catalog", kCatalogueMaxHeight,
                            editor.catalogue_scroll, editor.catalogue_scrollbar, editor, cx));

    // Works as a toggle: the accent fill means the foreground process is included, and no fill
    // means it is not. It stays enabled during a save.
    panel.child(div().flex().flex_row().child(panel_button(
        "pf-foreground", ui_text("包含前台（foreground）", "Include foreground"), true, palette,
        cx.listener([](ProcessFilterEditor& e, const uikit::ClickEvent&, uikit::Window&,
                       Context<ProcessFilterEditor>& ecx) { toggle_editor_foreground(e, ecx); }),
        editor.draft.include_foreground ? std::optional<std::string>(palette.accent)
                                        : std::nullopt)));

    if (editor.error_text) {
        panel.child(div()
                        .id("pf-status")
                        .text_size(kSmallText)
                        .text_color(color(palette.error))
                        .child(text(ui_text("保存失败：", "Save failed: ") + *editor.error_text)));
    }

    // The same condition under which preset_from_draft finds members: at least one selected name,
    // or the foreground process.
    const bool has_members =
        !editor.draft.selected_exe_names.empty() || editor.draft.include_foreground;
    // A kept failed write enables the button even with an empty draft, because there is already
    // something to retry. With nothing selected and no failed write it is disabled; with a failed
    // write and no save running it is enabled and reads Retry save.
    const bool add_enabled = !editor.saving && !editor.closed && !composing &&
                             (editor.failed_write_id.has_value() || has_members);
    // Saving is tested first, so a retry in progress reads Saving… although its failed write id
    // may still be set.
    std::string add_label = editor.saving            ? ui_text("保存中…", "Saving…")
                            : editor.failed_write_id ? ui_text("重试保存", "Retry save")
                                                     : ui_text("保存并启用", "Save and enable");
    panel.child(
        div()
            .flex()
            .flex_row()
            .justify_end()
            .gap(px(8))
            .child(panel_button("pf-cancel", ui_text("取消", "Cancel"), true, palette,
                                cx.listener([](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                               uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                                    // Cancel has no enabling condition, so the user can leave the
                                    // editor even while a save is running.
                                    dismiss_process_filter_editor(e, ecx);
                                })))
            .child(panel_button("pf-add", std::move(add_label), add_enabled, palette,
                                cx.listener([](ProcessFilterEditor& e, const uikit::ClickEvent&,
                                               uikit::Window&, Context<ProcessFilterEditor>& ecx) {
                                    save_and_enable_process_preset(e, ecx);
                                }))));
    return AnyElement(std::move(panel));
}

}  // namespace qm
