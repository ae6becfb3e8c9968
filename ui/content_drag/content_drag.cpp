#include "ui/content_drag/content_drag.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/uuid.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {

// ----- Drop locations

std::string_view drop_placement_name(DropPlacement placement) {
    switch (placement) {
        case DropPlacement::Before:
            return "before";
        case DropPlacement::After:
            return "after";
        case DropPlacement::Into:
            break;
    }
    return "into";
}

FavoriteDropTarget adjust_drop_after_open_folder(FavoriteDropTarget target, std::string_view row_id,
                                                 const std::optional<std::string>& first_child_id) {
    if (first_child_id && target.placement == DropPlacement::After && target.anchor &&
        *target.anchor == row_id) {
        return FavoriteDropTarget{std::string(row_id), *first_child_id, DropPlacement::Before};
    }
    return target;
}

std::vector<std::string> drop_target_row_path(std::span<const std::string> folder_path,
                                              const FavoriteDropTarget& target) {
    std::vector<std::string> path(folder_path.begin(), folder_path.end());
    if (target.anchor && target.placement != DropPlacement::Into && !path.empty() &&
        target.folder == path.back())
        path.push_back(*target.anchor);
    return path;
}

// ----- The drag value

DragGesture::~DragGesture() {
    release_drag_host_marks(this);
}

DragFinish DragGesture::finished() const {
    return static_cast<DragFinish>(finished_.load());
}

bool DragGesture::finish(DragFinish how) {
    if (how == DragFinish::Live)
        return false;
    std::uint8_t live = static_cast<std::uint8_t>(DragFinish::Live);
    return finished_.compare_exchange_strong(live, static_cast<std::uint8_t>(how));
}

std::optional<std::string> DragGesture::expected_revision_override() const {
    std::lock_guard lock(override_mutex_);
    return override_;
}

void DragGesture::set_expected_revision_override(std::string revision) {
    std::lock_guard lock(override_mutex_);
    override_ = std::move(revision);
}

void DragGesture::add_host_mark(DragHostMark mark) {
    std::lock_guard lock(marks_mutex_);
    marks_.push_back(std::move(mark));
}

std::vector<DragHostMark> DragGesture::take_host_marks() {
    std::lock_guard lock(marks_mutex_);
    return std::exchange(marks_, {});
}

ContentDrag start_drag_gesture(DragSource source, std::vector<std::string> item_ids,
                               std::vector<std::vector<std::string>> item_paths,
                               std::uintptr_t source_page_token, std::uint64_t source_generation,
                               std::string label) {
    ContentDrag drag;
    drag.item_ids = std::move(item_ids);
    drag.item_paths = std::move(item_paths);
    drag.label = std::move(label);
    drag.gesture_id = "drag-" + new_uuid_hyphenated();
    drag.source = std::move(source);
    drag.gesture = std::make_shared<DragGesture>();
    drag.source_page_token = source_page_token;
    drag.source_generation = source_generation;
    return drag;
}

void release_drag_host_marks(DragGesture* gesture) {
    if (gesture == nullptr)
        return;
    for (DragHostMark& mark : gesture->take_host_marks()) {
        if (mark.records && mark.host)
            mark.records->clear_incoming_drop(*mark.host, mark.sequence);
    }
}

bool finish_drag_gesture(DragGesture* gesture, DragFinish how) {
    if (gesture == nullptr || !gesture->finish(how))
        return false;
    release_drag_host_marks(gesture);
    return true;
}

ContentDrag clone_drag_payload(const ContentDrag& drag) {
    return drag;
}

DragFinish drag_finish_state(const ContentDrag& drag) {
    return drag.gesture ? drag.gesture->finished() : DragFinish::Ended;
}

// ----- What a drop sends

Json build_drag_request(const ContentDrag& drag, const FavoriteDropTarget& target, bool copy) {
    const bool history = drag.source.kind == DragSource::Kind::History;
    std::optional<std::string> revision;
    if (drag.gesture)
        revision = drag.gesture->expected_revision_override();
    Json request = Json::object();
    request["sourceKind"] = history ? "history" : "favorite";
    request["sourceParentId"] = history ? Json(nullptr) : optional_to_json(drag.source.parent);
    request["itemIds"] = drag.item_ids;
    request["targetParentId"] = optional_to_json(target.folder);
    request["anchorId"] = optional_to_json(target.anchor);
    request["placement"] = drop_placement_name(target.placement);
    request["copy"] = copy || history;
    request["expectedRevision"] = revision ? std::move(*revision) : drag.source.revision;
    request["operationId"] = drag.gesture_id;
    return request;
}

// ----- The preview under the pointer

std::string drag_preview_text(const ContentDrag& drag, bool control, bool chinese) {
    std::string text;
    if (drag.source.kind == DragSource::Kind::History)
        text = chinese ? "收藏" : "Save favorite";
    else if (control)
        text = chinese ? "复制" : "Copy";
    else
        text = chinese ? "移动" : "Move";
    text += " · ";
    text += drag.label;
    if (drag.item_ids.size() >= 2)
        text += " (+" + std::to_string(drag.item_ids.size() - 1) + ")";
    return text;
}

uikit::AnyElement render_drag_preview(const ContentDrag& drag, uikit::Window& window) {
    using uikit::px;
    const uikit::Rgba shadow = uikit::rgba(0x0000001a);
    return uikit::div()
        .px_(px(10))
        .py(px(6))
        .rounded(6)
        .bg(uikit::rgb(0x353535))
        .shadow({uikit::BoxShadow{shadow, {0, 4}, 6, -1}, uikit::BoxShadow{shadow, {0, 2}, 4, -2}})
        .text_color(uikit::rgb(0xffffff))
        .text_size(12.0f)
        .child(uikit::text(
            drag_preview_text(drag, window.modifiers().control, process_ui_is_chinese())));
}

}  // namespace qm
