// The editor probe snapshot from the window's members.

#include "ui/editor/editor_probe.h"

#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_probe_json.h"
#include "ui/editor/editor_rich.h"

namespace qm {

Json editor_probe_snapshot(const EditorWindow& editor, const uikit::App& app) {
    EditorProbeInputs inputs;
    inputs.loading = editor.loading;
    inputs.saving = editor.saving;
    inputs.closing = editor.closing;
    inputs.has_notice = editor.notice.has_value();
    inputs.target = editor.item_key;
    inputs.generation = editor.load_generation;
    inputs.edit_version = editor.edit_version;
    if (editor.item_detail && editor.item_detail->is_object()) {
        const auto kind = editor.item_detail->find("kind");
        if (kind != editor.item_detail->end() && kind->is_string())
            inputs.document_kind = kind->get<std::string>();
    }
    inputs.tab = editor.content_tab;
    inputs.properties_shown = editor.properties_shown;
    inputs.composing = any_input_composing(editor, app);
    if (editor.pending_open)
        inputs.pending_target = editor.pending_open->id;
    inputs.save_failed = editor.save_failed;
    if (editor.paint)
        inputs.paint = copy_paint_record(*editor.paint);
    inputs.rich_editor = rich_editor_probe_snapshot(editor.rich_editor.read(app), app);
    inputs.title_input = canvas_probe_snapshot(editor.title_input.read(app), app);
    inputs.body_input = canvas_probe_snapshot(editor.content_canvas.read(app), app);
    inputs.link_title_input = canvas_probe_snapshot(editor.link_title_input.read(app), app);
    return editor_probe_json(inputs);
}

}  // namespace qm
