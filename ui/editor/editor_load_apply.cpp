// The end of an item load and the reconciliation of a saved record with the draft.

#include "ui/editor/editor_load_apply.h"

#include <optional>
#include <string>
#include <utility>

#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content_load.h"
#include "ui/editor/editor_file_paths.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_frame_model.h"
#include "ui/editor/model/editor_save_request.h"
#include "ui/editor/model/editor_transitions.h"

namespace qm {

namespace {

bool load_canvas_composing(const uikit::Entity<EditorCanvas>& canvas, uikit::App& app) {
    return canvas_composing(app, canvas);
}

// The draft member the rich tab edits: the messenger XML, or the HTML of an HTML item.
const std::string& rich_draft_text(const EditorDraft& draft, bool messenger) {
    return messenger ? draft.qq_rich_text : draft.html_data;
}

// The rich tab is shown and its editor holds exactly the content this save sent, which the user
// has not changed since.
bool rich_editor_shows_sent_content(const EditorWindow& editor, const EditorDraft& sent,
                                    bool messenger, uikit::App& app) {
    if (editor.content_tab != ContentTab::Rich)
        return false;
    const std::string& sent_text = rich_draft_text(sent, messenger);
    return rich_draft_text(editor.draft, messenger) == sent_text &&
           editor.rich_editor.read(app).text == sent_text;
}

}  // namespace

CompositionFacts editor_composition_facts(const EditorWindow& editor, uikit::App& app) {
    CompositionFacts facts;
    facts.title = load_canvas_composing(editor.title_input, app);
    facts.link_title = load_canvas_composing(editor.link_title_input, app);
    for (const FilePathInput& row : editor.file_path_inputs) {
        if (row.input.read(app).composing()) {
            facts.file_paths = true;
            break;
        }
    }
    const rich::RichEditor& rich = editor.rich_editor.read(app);
    facts.rich = rich_composing(rich, app);
    facts.rich_error = rich_error(rich).has_value();
    facts.content = load_canvas_composing(editor.content_canvas, app);
    return facts;
}

void reconcile_saved_record(EditorWindow& editor, const Json& stored, const EditorDraft& sent,
                            uikit::Window& window, uikit::Context<EditorWindow>& cx) {
    const EditorDraft stored_draft = editor_draft_from_record(stored, editor.item_key.is_favorite);
    const CompositionFacts facts = editor_composition_facts(editor, cx.app());
    const DraftFieldSet protect =
        protected_draft_fields(facts, editor_detail_kind(editor.item_detail), editor.content_tab);
    const bool messenger = editor_detail_kind(editor.item_detail) != "HtmlClipItem";
    const bool rich_shows_sent = rich_editor_shows_sent_content(editor, sent, messenger, cx.app());
    DraftReconciliation merged = reconcile_draft(editor.draft, sent, stored_draft, protect);
    editor.draft = std::move(merged.draft);
    // From now on the dirty check and the next save compare against the stored record.
    editor.item_detail = stored;

    if (rich_shows_sent)
        editor.rich_saved_form =
            std::pair{rich_draft_text(sent, messenger), rich_draft_text(stored_draft, messenger)};
    const DraftFieldSet changed =
        rich_shows_sent ? without_rich_content_fields(merged.changed) : merged.changed;
    const InputRefresh refresh = inputs_to_refresh(changed, facts.content || facts.rich);
    if (refresh.title)
        set_canvas_text_recorded(cx.app(), editor.title_input, editor.draft.title);
    if (refresh.link_title)
        set_canvas_text_recorded(cx.app(), editor.link_title_input, editor.draft.link_title);
    if (refresh.file_paths)
        rebuild_file_path_inputs(editor, window, cx);
    if (refresh.content)
        load_content_editors(editor, window, cx);
}

void apply_editor_item_load(EditorWindow& editor, Expected<LoadedEditItem, std::string> outcome,
                            std::uint64_t captured_generation, const EditorItemKey& captured_key,
                            uikit::Window& window, uikit::Context<EditorWindow>& cx) {
    if (editor_outcome_is_stale(editor.closing, editor.load_generation, captured_generation,
                                editor.item_key, captured_key)) {
        // The window left this item: the session the load created goes back at once.
        if (outcome && outcome->session)
            release_edit_session(*outcome->session);
        return;
    }
    editor.loading = false;
    if (!outcome) {
        editor.notice = editor_failure_text(outcome.error());
        cx.notify();
        return;
    }
    LoadedEditItem& loaded = *outcome;
    editor.draft = editor_draft_from_record(loaded.detail, editor.item_key.is_favorite);
    editor.item_detail = std::move(loaded.detail);
    const std::string kind = editor_detail_kind(editor.item_detail);
    editor.folder_children = std::move(loaded.folder_children);
    editor.image_bytes = std::move(loaded.image_bytes);
    editor.image_format = loaded.image_format;
    editor.image_size = loaded.image_size;
    editor.session = std::move(loaded.session);
    editor.content_tab = content_tab_for_loaded_kind(kind);
    editor.edit_version = 0;
    load_editors_from_draft(editor, window, cx);

    switch (focus_after_load(editor.content_tab, editor.item_key.is_favorite, kind)) {
        case EditorFocusTarget::RichEditor:
            focus_rich_editor(editor.rich_editor.read(cx.app()), cx.app(), window);
            break;
        case EditorFocusTarget::ContentCanvas:
            focus_editor_canvas(cx.app(), editor.content_canvas, window);
            break;
        case EditorFocusTarget::Title:
            focus_editor_canvas(cx.app(), editor.title_input, window);
            break;
    }
    cx.notify();
}

}  // namespace qm
