#include "ui/editor/model/editor_frame_model.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

std::string editor_detail_kind(const std::optional<Json>& detail) {
    if (!detail || !detail->is_object())
        return {};
    const auto found = detail->find("kind");
    if (found == detail->end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

bool editor_shows_folder(const std::optional<Json>& detail, bool is_favorite) {
    if (!is_favorite || !detail || !detail->is_object())
        return false;
    const auto found = detail->find("isFolder");
    return found != detail->end() && found->is_boolean() && found->get<bool>();
}

std::string editor_frame_kind(const std::optional<Json>& detail, bool is_favorite) {
    if (editor_shows_folder(detail, is_favorite))
        return "FavoriteClipItem";
    return editor_detail_kind(detail);
}

EditorFrameFlags editor_frame_flags(const EditorFrameState& state) {
    EditorFrameFlags flags;
    flags.busy = state.composing || state.closing;
    flags.tabs_enabled = state.has_item && !state.loading && !flags.busy && !state.rich_error;
    flags.save_enabled = flags.tabs_enabled && state.dirty && !state.saving;
    flags.close_enabled = !flags.busy && !state.rich_error;
    flags.cancel_enabled = !flags.busy && !state.saving && (!state.rich_error || state.is_favorite);
    return flags;
}

EditorStatusWord editor_status_word(const EditorFrameState& state) {
    if (state.loading)
        return EditorStatusWord::Loading;
    if (state.saving)
        return EditorStatusWord::Saving;
    if (state.has_notice)
        return EditorStatusWord::NeedsAttention;
    if (state.dirty)
        return EditorStatusWord::Unsaved;
    return EditorStatusWord::Saved;
}

EditorStatusDot editor_status_dot(const EditorFrameState& state) {
    if (state.has_notice)
        return EditorStatusDot::Error;
    if (state.dirty)
        return EditorStatusDot::Accent;
    return EditorStatusDot::Muted;
}

std::string_view editor_status_text(EditorStatusWord word) {
    switch (word) {
        case EditorStatusWord::Loading:
            return process_ui_text("加载中…", "Loading…");
        case EditorStatusWord::Saving:
            return process_ui_text("保存中…", "Saving…");
        case EditorStatusWord::NeedsAttention:
            return process_ui_text("需处理", "Needs attention");
        case EditorStatusWord::Unsaved:
            return process_ui_text("未保存", "Unsaved");
        case EditorStatusWord::Saved:
            break;
    }
    return process_ui_text("已保存", "Saved");
}

}  // namespace qm
