// The editor probe snapshot's JSON, member by member in its fixed order.

#include "ui/editor/editor_probe_json.h"

namespace qm {

Json bounds_to_json(const uikit::Bounds& bounds) {
    Json json = Json::object();
    json["x"] = finite_number_or_null(bounds.origin.x);
    json["y"] = finite_number_or_null(bounds.origin.y);
    json["width"] = finite_number_or_null(bounds.size.width);
    json["height"] = finite_number_or_null(bounds.size.height);
    return json;
}

std::string_view editor_save_state(bool closing, bool has_notice, bool saving, bool loading) {
    if (closing)
        return "closed";
    if (has_notice)
        return "failed";
    if (saving)
        return "saving";
    if (loading)
        return "loading";
    return "editing";
}

Json editor_paint_json(const std::optional<EditorPaintRecord>& record) {
    Json paint = Json::object();
    if (!record) {
        paint["paintCompleted"] = false;
        return paint;
    }
    paint["frameId"] = record->frame_id;
    paint["paintFrameId"] = record->frame_id;
    paint["paintCompleted"] = record->paint_completed;
    paint["hwnd"] = record->window_handle;
    paint["generation"] = record->load_generation;
    paint["documentKind"] = record->document_kind;
    paint["visibleTab"] = record->visible_tab;
    paint["coordinateSpace"] = "window-client-logical-pixels";
    paint["scaleFactor"] = finite_number_or_null(record->scale_factor);
    paint["bounds"] = record->bounds ? bounds_to_json(*record->bounds) : Json(nullptr);
    Json controls = Json::object();
    controls.get_ref<Json::object_t&>().reserve(record->controls.size());
    for (const auto& [id, control] : record->controls) {
        Json entry = Json::object();
        entry["bounds"] = bounds_to_json(control.bounds);
        entry["enabled"] = control.enabled;
        entry["frameId"] = record->frame_id;
        controls[id] = std::move(entry);
    }
    paint["controls"] = std::move(controls);
    return paint;
}

namespace {

// A member of the paint object, or null when it has none.
Json probe_paint_member(const Json& paint, const char* name) {
    const auto it = paint.find(name);
    return it == paint.end() ? Json(nullptr) : *it;
}

}  // namespace

Json editor_probe_json(const EditorProbeInputs& inputs) {
    Json paint = editor_paint_json(inputs.paint);
    Json json = Json::object();
    json["schemaVersion"] = 1;
    json["loading"] = inputs.loading;
    json["saving"] = inputs.saving;
    json["saveState"] =
        editor_save_state(inputs.closing, inputs.has_notice, inputs.saving, inputs.loading);
    Json target = Json::object();
    target["type"] = inputs.target.is_favorite ? "favorite" : "history";
    target["id"] = inputs.target.id;
    json["target"] = std::move(target);
    json["generation"] = inputs.generation;
    json["editVersion"] = inputs.edit_version;
    json["documentKind"] = inputs.document_kind;
    json["visibleTab"] = content_tab_name(inputs.tab);
    json["visiblePage"] = inputs.properties_shown ? "properties" : "content";
    json["composing"] = inputs.composing;
    json["hasError"] = inputs.has_notice;
    json["closed"] = inputs.closing;
    json["pendingSelectionTarget"] =
        inputs.pending_target ? Json(*inputs.pending_target) : Json(nullptr);
    json["selectionFollowingPaused"] = inputs.save_failed;
    json["hwnd"] = probe_paint_member(paint, "hwnd");
    json["paintFrameId"] = probe_paint_member(paint, "paintFrameId");
    json["paintCompleted"] = probe_paint_member(paint, "paintCompleted");
    Json controls = probe_paint_member(paint, "controls");
    json["paint"] = std::move(paint);
    json["controls"] = std::move(controls);
    json["richEditor"] = inputs.rich_editor;
    Json input_objects = Json::object();
    input_objects["title"] = inputs.title_input;
    input_objects["body"] = inputs.body_input;
    input_objects["linkTitle"] = inputs.link_title_input;
    json["inputs"] = std::move(input_objects);
    return json;
}

}  // namespace qm
