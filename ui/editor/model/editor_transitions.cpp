#include "ui/editor/model/editor_transitions.h"

#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"

namespace qm {

std::string finish_composing_before_exit_text() {
    return std::string(
        process_ui_text("请先完成输入法组合再退出。", "Finish composing text before exiting."));
}

std::string exit_cancelled_item_changed_text() {
    return std::string(process_ui_text("退出已取消：编辑条目已切换。",
                                       "Exit cancelled: the edited item changed."));
}

ContentCanvasTarget content_canvas_destination(ContentTab tab, std::string_view kind) {
    switch (tab) {
        case ContentTab::HtmlSource:
            return ContentCanvasTarget::HtmlData;
        case ContentTab::XmlSource:
            return ContentCanvasTarget::QqRichText;
        case ContentTab::Rich:
            return ContentCanvasTarget::Nothing;
        case ContentTab::Plain:
            break;
    }
    if (kind == "CmdClipItem")
        return ContentCanvasTarget::Command;
    if (kind == "StepClipItem")
        return ContentCanvasTarget::StepData;
    if (kind == "LinkClipItem")
        return ContentCanvasTarget::LinkUrl;
    if (kind == "FileClipItem")
        return ContentCanvasTarget::BulkPaths;
    if (kind == "ActionClipItem")
        return ContentCanvasTarget::ExecuteParam;
    return ContentCanvasTarget::BodyText;
}

bool content_target_is_draft(ContentCanvasTarget target) {
    return target != ContentCanvasTarget::BulkPaths && target != ContentCanvasTarget::Nothing;
}

std::optional<DraftField> rich_content_destination(bool has_detail, std::string_view kind) {
    if (!has_detail)
        return std::nullopt;
    if (kind == "QQRichTextItem")
        return DraftField::QqRichText;
    if (kind == "HtmlClipItem")
        return DraftField::HtmlData;
    return std::nullopt;
}

bool title_edit_follows_link_title(bool is_favorite, std::string_view kind) {
    return is_favorite && kind == "LinkClipItem";
}

ContentTab content_tab_for_loaded_kind(std::string_view kind) {
    return kind == "QQRichTextItem" || kind == "HtmlClipItem" ? ContentTab::Rich
                                                              : ContentTab::Plain;
}

EditorFocusTarget focus_after_load(ContentTab tab, bool is_favorite, std::string_view kind) {
    if (tab == ContentTab::Rich)
        return EditorFocusTarget::RichEditor;
    if (is_favorite && (kind == "CmdClipItem" || kind == "StepClipItem" || kind == "LinkClipItem" ||
                        kind == "ActionClipItem"))
        return EditorFocusTarget::ContentCanvas;
    return EditorFocusTarget::Title;
}

bool editor_outcome_is_stale(bool closing, std::uint64_t load_generation,
                             std::uint64_t captured_generation, const EditorItemKey& key,
                             const EditorItemKey& captured_key) {
    return closing || load_generation != captured_generation || !(key == captured_key);
}

SaveStartStep decide_save_start(bool rich_error, bool saving, bool composing, bool has_detail) {
    if (rich_error)
        return SaveStartStep::RichErrorRefused;
    if (saving)
        return SaveStartStep::AlreadySaving;
    if (composing)
        return SaveStartStep::Composing;
    if (!has_detail)
        return SaveStartStep::NothingLoaded;
    return SaveStartStep::Send;
}

NoItemDecision decide_no_item_action(const PostSaveAction& action) {
    if (std::holds_alternative<PostSaveClose>(action))
        return {NoItemStep::CommitClose, std::nullopt};
    if (const auto* own = std::get_if<SwitchAfterOwnSave>(&action))
        return {NoItemStep::OpenTarget, own->target};
    return {NoItemStep::Nothing, std::nullopt};
}

// Steps 6 to 8 of applying a successful save. A close carries the edit version at which it
// was asked (r); the save carries the version it started from (c). The close commits when the
// save stored everything the user had typed when asking (r = c = current); when the close was
// asked after the save started but nothing was typed since (r > c, current = r), one more save
// stores the rest; typing after the close lets it lapse. Waiting exits always close once the
// draft is stored.
AfterSaveDecision decide_after_successful_save(const SaveSuccessFacts& facts) {
    if (facts.composing)
        return {AfterSaveStep::RefuseComposing, PostSaveNone{}, std::nullopt};
    PostSaveAction action = facts.action;
    if (facts.exit_waiters) {
        action = PostSaveClose{facts.current_version};
        if (facts.unsaved)
            return {AfterSaveStep::SaveAgain, action, std::nullopt};
    }
    if (const auto* close = std::get_if<PostSaveClose>(&action)) {
        const std::uint64_t r = close->edit_version;
        const std::uint64_t c = facts.captured_version;
        if ((facts.current_version == c && r == c) || facts.exit_waiters)
            return {AfterSaveStep::CommitClose, PostSaveNone{}, std::nullopt};
        if (r > c && facts.current_version == r)
            return {AfterSaveStep::SaveAgain, action, std::nullopt};
        return {AfterSaveStep::Nothing, PostSaveNone{}, std::nullopt};
    }
    if (const auto* own = std::get_if<SwitchAfterOwnSave>(&action)) {
        if (facts.unsaved)
            return {AfterSaveStep::SaveAgain, action, std::nullopt};
        return {AfterSaveStep::OpenTarget, PostSaveNone{}, own->target};
    }
    if (const auto* running = std::get_if<SwitchAfterRunningSave>(&action))
        return {AfterSaveStep::OpenTarget, PostSaveNone{}, running->target};
    return {AfterSaveStep::Nothing, PostSaveNone{}, std::nullopt};
}

SwitchStep decide_item_switch(bool same_item, bool composing, bool is_favorite, bool rich_error,
                              bool saving) {
    if (same_item)
        return SwitchStep::SameItem;
    if (composing)
        return SwitchStep::Dropped;
    if (!is_favorite)
        return rich_error ? SwitchStep::RichRefused : SwitchStep::SaveThenSwitch;
    return saving ? SwitchStep::AfterRunningSave : SwitchStep::DiscardAndOpen;
}

ReleaseStep decide_window_release(bool closing, bool has_lease, bool has_detail, bool is_favorite) {
    if (closing || !has_lease)
        return ReleaseStep::Shutdown;
    if (!has_detail)
        return ReleaseStep::ReleaseThenShutdown;
    return is_favorite ? ReleaseStep::QueueReleaseThenShutdown : ReleaseStep::FinalSaveThenShutdown;
}

ExitRequestStep decide_exit_request(bool closing, bool composing) {
    if (closing)
        return ExitRequestStep::AnswerSuccess;
    return composing ? ExitRequestStep::RefuseComposing : ExitRequestStep::WaitForClose;
}

bool open_requests_frozen(bool closing, bool exit_waiters, const PostSaveAction& action) {
    return closing || exit_waiters || std::holds_alternative<PostSaveClose>(action);
}

QueueOpenStep decide_queue_open(std::string_view item_id, bool frozen,
                                const std::optional<EditorItemKey>& pending,
                                const EditorItemKey& request) {
    if (is_blank(item_id) || frozen)
        return QueueOpenStep::Dropped;
    if (pending && *pending == request)
        return QueueOpenStep::Kept;
    return QueueOpenStep::Replaced;
}

AdvanceOpenStep decide_advance_open(bool frozen, const std::optional<EditorItemKey>& pending,
                                    const EditorItemKey& key, bool composing, bool rich_error,
                                    bool save_failed) {
    if (frozen || !pending)
        return AdvanceOpenStep::Nothing;
    if (*pending == key)
        return AdvanceOpenStep::SameItem;
    if (composing || rich_error || save_failed)
        return AdvanceOpenStep::HeldBack;
    return AdvanceOpenStep::Switch;
}

EditorKeyAction editor_window_key_action(const EditorKeyPress& press, bool drag_active,
                                         bool composing) {
    if (press.key == "escape" && drag_active)
        return EditorKeyAction::EndDrag;
    if (composing || press.repeat)
        return EditorKeyAction::PassOn;
    const bool any_modifier =
        press.control || press.alt || press.shift || press.super_key || press.function;
    if (press.key == "escape" && !any_modifier)
        return EditorKeyAction::Close;
    if (press.key == "s" && press.control)
        return EditorKeyAction::Save;
    return EditorKeyAction::PassOn;
}

}  // namespace qm
