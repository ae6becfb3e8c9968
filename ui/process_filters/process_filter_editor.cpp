/*
 * Builds the process filter editor, starts its catalogue load and handles typing, renaming,
 * toggling, theming and closing. Input events arrive through subscriptions made at construction;
 * an edit changes the editor's state first and then stores the recovery draft. The catalogue is
 * read on a background task and comes back through a weak handle, to be applied only while the
 * editor is open and at the same generation. Dismissing sets `closed` before anything else, and
 * the editing operations check that flag, so late events leave a closed editor as it is.
 */
#include "ui/process_filters/process_filter_editor.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/process_filters/process_preset_model.h"
#include "ui/process_filters/process_preset_save.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::Context;
using widgets::SearchInput;
using widgets::SearchInputEvent;

using CatalogueResult = Expected<std::vector<process_filters::SourceProcess>, std::string>;

// The parameters are taken by value because the coroutine is still running after the call that
// started it has returned. The weak handle means that a slow load does not keep a discarded editor
// alive.
uikit::Task<void> process_filter_catalogue_task(uikit::WeakEntity<ProcessFilterEditor> editor,
                                                std::uint64_t generation, SourceProcessLoader load,
                                                uikit::AsyncApp cx) {
    // The job owns the loader and returns its result by value, so it reads nothing from the editor
    // while the editor may be changing.
    auto job = cx.app().background().spawn([load = std::move(load)]() -> CatalogueResult {
        // A standard exception thrown by the loader becomes an ordinary error result, so the
        // editor handles it just like an error the loader returns.
        try {
            return load();
        } catch (const std::exception& error) {
            return std::unexpected(std::string(error.what()));
        }
    });
    // The editor may be closed or gone once this resumes. The result of the update is ignored
    // because a load has nothing to do for an editor that no longer exists.
    CatalogueResult result = co_await job;
    (void)editor.update(cx.app(), [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& ecx) {
        // For example, a load started at generation 0 finds generation 1 after a dismissal and
        // drops its result, even if that result is an error.
        if (e.closed || e.generation != generation)
            return;
        apply_source_process_load(e, generation, std::move(result));
        ecx.notify();
    });
}

// The page theme's colours on an input.
void color_input(SearchInput& input, const ThemeTokens& palette) {
    input.background_color = theme_color_hsla(palette.surface);
    input.text_color = theme_color_hsla(palette.text);
    input.placeholder_color = theme_color_hsla(palette.text_muted);
    input.border_color = theme_color_hsla(palette.border);
    input.selection_color = theme_color_hsla(mix_hex_colors(palette.surface, palette.accent, 0.3));
    input.caret_color = theme_color_hsla(palette.accent);
    // The previous layout was made under the old colours, so it is dropped along with them.
    input.last_layout.reset();
}

std::string name_placeholder() {
    return std::string(process_ui_text("名称（可选）", "Name (optional)"));
}

std::string rename_placeholder() {
    return std::string(process_ui_text("筛选名称", "Filter name"));
}

// Enter in the name field does not save. Escape takes the same path as the editor's own Escape
// handling, so it may cancel a confirmation or a rename before it closes the panel.
void on_name_input(ProcessFilterEditor& editor, const SearchInputEvent& event,
                   Context<ProcessFilterEditor>& cx) {
    switch (event.kind) {
        case SearchInputEvent::Kind::Changed:
            if (editor.closed)
                return;
            editor.draft.name = event.text;
            // The revision moves with the text and before the draft is stored, so the stored draft
            // belongs to the new revision.
            ++editor.draft_revision;
            store_process_preset_recovery_draft(editor, cx.app());
            cx.notify();
            return;
        case SearchInputEvent::Kind::Escape:
            escape_process_filter_editor(editor, cx);
            return;
        case SearchInputEvent::Kind::Submit:
            return;
    }
}

// Here Escape leaves just the rename, whereas in the name field it goes through the whole Escape
// order.
void on_rename_input(ProcessFilterEditor& editor, const SearchInputEvent& event,
                     Context<ProcessFilterEditor>& cx) {
    switch (event.kind) {
        case SearchInputEvent::Kind::Changed:
            if (editor.closed)
                return;
            // The typed text stays in the rename input and is not copied into the editor; only the
            // revision records that it changed.
            ++editor.rename_revision;
            store_process_preset_recovery_draft(editor, cx.app());
            return;
        case SearchInputEvent::Kind::Submit:
            commit_process_preset_rename(editor, cx);
            return;
        case SearchInputEvent::Kind::Escape:
            cancel_process_preset_rename(editor, cx);
            return;
    }
}

void empty_rename_input(ProcessFilterEditor& editor, uikit::App& app) {
    if (!editor.rename_input)
        return;
    editor.rename_input->update(app, [](SearchInput& input, Context<SearchInput>& icx) {
        widgets::set_input_text(input, "", icx);
    });
}

}  // namespace

// Fills the editor as a local value and returns it into the new entity. The order matters: the
// host is set before the default loader captures it, and the tokens and dark flag before the
// palette is read for the inputs.
uikit::Entity<ProcessFilterEditor> new_process_filter_editor(ProcessFilterEditorOptions options,
                                                             uikit::App& app) {
    return app.make<ProcessFilterEditor>([&](Context<ProcessFilterEditor>& cx) {
        ProcessFilterEditor editor;
        editor.presets = std::move(options.presets);
        // The check reads `editor.presets` because the option's list has already been moved from.
        // An id that is not in the list leaves `enabled_id` empty, so the editor never starts with
        // an enabled preset it cannot show.
        if (options.enabled_id && has_preset_id(editor.presets, *options.enabled_id))
            editor.enabled_id = std::move(options.enabled_id);
        if (options.writer) {
            editor.writer = std::make_shared<const ProcessPresetWriter>(std::move(options.writer));
        } else {
            // Without a writer, a stand-by one that always fails is installed. Saving then reports
            // an error through the normal path, and later code needs no check for an empty writer.
            editor.writer = std::make_shared<const ProcessPresetWriter>(
                [](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
                    return std::unexpected(process_ui_string(
                        "进程筛选的保存在此进程中不可用。",
                        "The process preset writer is not available in this process."));
                });
        }
        editor.registry = options.registry ? std::move(options.registry)
                                           : shared_process_preset_write_registry(cx.app());
        editor.host = std::move(options.host);
        // The default loader holds its own shared pointer to the host, so the host stays alive for
        // a read that outlasts the editor.
        editor.load_catalogue =
            options.load_catalogue
                ? std::move(options.load_catalogue)
                : SourceProcessLoader(
                      [host = editor.host]()
                          -> Expected<std::vector<process_filters::SourceProcess>, std::string> {
                          // An editor made without a host lists no process.
                          if (!host)
                              return std::vector<process_filters::SourceProcess>{};
                          return load_source_processes(*host);
                      });
        editor.tokens = std::move(options.tokens);
        editor.dark = options.dark;
        editor.presets_scrollbar = std::make_shared<OverlayScrollbarState>();
        editor.catalogue_scrollbar = std::make_shared<OverlayScrollbarState>();

        // This reference points into the local `editor`. It is used only by the two input builders
        // below, which must finish before the editor is returned.
        const ThemeTokens& palette = editor.palette();
        const bool chinese = process_ui_is_chinese();
        editor.name_input = cx.app().make<SearchInput>([&](Context<SearchInput>&) {
            SearchInput input = widgets::new_search_input(cx.app());
            input.placeholder = name_placeholder();
            color_input(input, palette);
            return input;
        });
        editor.rename_input = cx.app().make<SearchInput>([&](Context<SearchInput>&) {
            SearchInput input = widgets::new_search_input(cx.app());
            input.placeholder = rename_placeholder();
            color_input(input, palette);
            return input;
        });
        editor.placeholders_chinese = chinese;
        // The subscriptions are stored in the editor so that they last as long as it does. The
        // handlers receive the editor as an argument and capture nothing, so no reference to the
        // local value survives this function.
        editor.subscriptions.push_back(cx.template subscribe<SearchInputEvent>(
            *editor.name_input,
            [](ProcessFilterEditor& e, const uikit::Entity<SearchInput>&,
               const SearchInputEvent& event,
               Context<ProcessFilterEditor>& ecx) { on_name_input(e, event, ecx); }));
        editor.subscriptions.push_back(cx.template subscribe<SearchInputEvent>(
            *editor.rename_input,
            [](ProcessFilterEditor& e, const uikit::Entity<SearchInput>&,
               const SearchInputEvent& event,
               Context<ProcessFilterEditor>& ecx) { on_rename_input(e, event, ecx); }));

        editor.loading = true;
        // The task gets a copy of the loader, leaving the editor's own in place, and the
        // generation as it is now, for comparison when the result arrives.
        editor.catalogue_task = cx.spawn(
            [generation = editor.generation, load = editor.load_catalogue](
                uikit::WeakEntity<ProcessFilterEditor> self, uikit::AsyncApp& acx) mutable {
                return process_filter_catalogue_task(std::move(self), generation, std::move(load),
                                                     acx);
            });
        return editor;
    });
}

bool is_process_filter_editor_busy(const ProcessFilterEditor& editor, const uikit::App& app) {
    if (editor.saving)
        return true;
    // The receipt is checked before `closed`. Dismissing clears `saving` but leaves the receipt,
    // so a closed editor still counts as busy while its write is Pending.
    if (editor.receipt) {
        auto receipt = read_process_preset_receipt(editor.receipt);
        if (receipt && receipt->kind == ProcessPresetWriteState::Kind::Pending)
            return true;
    }
    if (editor.closed)
        return false;
    // An unfinished input method composition counts as busy because its text is not final yet.
    return (editor.name_input && editor.name_input->read(app).composing()) ||
           (editor.rename_input && editor.rename_input->read(app).composing());
}

// Each call leaves one level only, the innermost first. With both a confirmation and a rename
// open, the first call cancels the confirmation and leaves the rename as it is.
void escape_process_filter_editor(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return;
    if (editor.delete_confirm_id) {
        cancel_process_preset_delete(editor, cx);
        return;
    }
    if (editor.rename_target_id) {
        cancel_process_preset_rename(editor, cx);
        return;
    }
    dismiss_process_filter_editor(editor, cx);
}

void apply_process_filter_theme(ProcessFilterEditor& editor, std::optional<DesignTokens> tokens,
                                bool dark, Context<ProcessFilterEditor>& cx) {
    // New tokens go in before `palette()` is called, since it returns a reference into them.
    // Without new tokens, the ones already held stay and the dark flag alone picks the theme.
    if (tokens)
        editor.tokens = std::move(*tokens);
    editor.dark = dark;
    const ThemeTokens& palette = editor.palette();
    // The inputs are entities with colours of their own, so redrawing the editor would not
    // recolour them; each is updated and notified separately.
    for (auto* input : {&editor.name_input, &editor.rename_input}) {
        if (!*input)
            continue;
        (*input)->update(cx.app(), [&](SearchInput& field, Context<SearchInput>& icx) {
            color_input(field, palette);
            icx.notify();
        });
    }
    cx.notify();
}

void set_process_filter_icon(ProcessFilterEditor& editor, std::string exe_name,
                             ProcessFilterIcon icon, Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return;
    // A second icon for the same name replaces the first. Names are compared exactly, so a
    // different letter case makes a separate entry.
    editor.icons.insert_or_assign(std::move(exe_name), std::move(icon));
    cx.notify();
}

void start_process_preset_rename(ProcessFilterEditor& editor, std::string_view preset_id,
                                 Context<ProcessFilterEditor>& cx) {
    // Starting the rename that is already open does nothing, which keeps the text typed so far
    // from being overwritten by the saved label.
    if (editor.closed || editor.saving || editor.presets.empty() ||
        (editor.rename_target_id && *editor.rename_target_id == preset_id))
        return;
    const auto preset = std::ranges::find_if(
        editor.presets, [&](const ProcessPreset& entry) { return entry.id == preset_id; });
    // An id that is no longer in the list leaves any rename in progress untouched.
    if (preset == editor.presets.end())
        return;
    editor.rename_target_id = preset->id;
    const std::string label = process_preset_label(*preset);
    if (editor.rename_input) {
        editor.rename_input->update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
            widgets::set_input_text(input, label, icx);
        });
    }
    // A focus-out watch of an earlier rename must not commit this one.
    editor.rename_focus_out = {};
    editor.focus_rename = true;
    cx.notify();
}

void cancel_process_preset_rename(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return;
    // The target is cleared before the input is emptied, so anything that reacts to the empty text
    // finds no rename open.
    editor.rename_target_id.reset();
    editor.rename_focus_out = {};
    editor.focus_rename = false;
    empty_rename_input(editor, cx.app());
    cx.notify();
}

void toggle_editor_source_process(ProcessFilterEditor& editor, std::string_view exe_name,
                                  Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return;
    toggle_source_process(editor.draft, exe_name);
    // Stored after the toggle, so the recovery draft holds the new selection.
    store_process_preset_recovery_draft(editor, cx.app());
    cx.notify();
}

void toggle_editor_foreground(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return;
    editor.draft.include_foreground = !editor.draft.include_foreground;
    store_process_preset_recovery_draft(editor, cx.app());
    cx.notify();
}

// A second call returns at once, so Dismissed is emitted once per editor. The draft is stored
// before the rename state is cleared, while the rename target is still known.
void dismiss_process_filter_editor(ProcessFilterEditor& editor, Context<ProcessFilterEditor>& cx) {
    if (editor.closed)
        return;
    editor.closed = true;
    // A pending or failed write keeps what was typed.
    store_process_preset_recovery_draft(editor, cx.app());
    // Makes a catalogue load that is still running out of date, so its result is dropped on
    // arrival.
    ++editor.generation;
    editor.loading = false;
    // This ends only the editor's own saving state; the receipt is kept and the write is not
    // stopped here.
    editor.saving = false;
    editor.rename_target_id.reset();
    editor.delete_confirm_id.reset();
    editor.rename_focus_out = {};
    editor.focus_rename = false;
    cx.notify();
    // Emitted last, so a listener finds the editor fully closed.
    cx.emit(ProcessFilterEditorEvent{.kind = ProcessFilterEditorEvent::Kind::Dismissed});
}

uikit::AnyElement ProcessFilterEditor::render(uikit::Window& window,
                                              Context<ProcessFilterEditor>& cx) {
    return render_process_filter_editor(*this, window, cx);
}

}  // namespace qm
