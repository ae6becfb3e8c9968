/*
 * Merges the draft being edited with the record a save returned, and works out which inputs have
 * to show the result. The composition facts first become a set of protected fields; the merge
 * passes over those and over fields edited since the send, and collects the fields it replaced.
 * That set, stripped of the rich-content fields when the caller wants it so, is then turned into
 * refresh flags. The functions work on values and share no state, so the caller carries each set
 * to the next step.
 */
#include "ui/editor/model/editor_reconcile.h"

namespace qm {

namespace {

// The draft field the content canvas edits on the Plain (or Rich) tab, by the record's kind.
DraftField reconcile_plain_content_field(std::string_view kind) {
    if (kind == "CmdClipItem")
        return DraftField::Command;
    if (kind == "StepClipItem")
        return DraftField::StepData;
    if (kind == "LinkClipItem")
        return DraftField::LinkUrl;
    if (kind == "ActionClipItem")
        return DraftField::ExecuteParam;
    return DraftField::BodyText;
}

}  // namespace

DraftFieldSet protected_draft_fields(const CompositionFacts& facts, std::string_view kind,
                                     ContentTab tab) {
    DraftFieldSet words;
    if (facts.title)
        words.insert(DraftField::Title);
    if (facts.link_title)
        words.insert(DraftField::LinkTitle);
    if (facts.file_paths)
        words.insert(DraftField::FilePaths);
    if (facts.rich || facts.rich_error)
        words.insert(kind == "HtmlClipItem" ? DraftField::HtmlData : DraftField::QqRichText);
    // A source tab picks the field by itself, whatever the kind; Plain and Rich ask the kind.
    // Composing on the Plain tab of a LinkClipItem therefore protects LinkUrl and leaves BodyText
    // open.
    if (facts.content) {
        switch (tab) {
            case ContentTab::HtmlSource:
                words.insert(DraftField::HtmlData);
                break;
            case ContentTab::XmlSource:
                words.insert(DraftField::QqRichText);
                break;
            case ContentTab::Plain:
            case ContentTab::Rich:
                words.insert(reconcile_plain_content_field(kind));
                break;
        }
    }
    return words;
}

DraftReconciliation reconcile_draft(const EditorDraft& current, const EditorDraft& sent,
                                    const EditorDraft& stored, DraftFieldSet protected_fields) {
    // Starting from a copy of `current` means that a skipped field already holds the user's value.
    DraftReconciliation result{current, {}};
    for (const DraftField field : kDraftFields) {
        // With "a" sent and "a." stored, a current "a" becomes "a.", while a current "ab" stays.
        if (protected_fields.contains(field) || !draft_field_equal(current, sent, field))
            continue;
        // A field that already equals the stored value stays out of `changed`, so its input is not
        // refreshed for nothing.
        if (draft_field_equal(current, stored, field))
            continue;
        if (field == DraftField::FilePaths)
            result.draft.file_paths = stored.file_paths;
        else
            *draft_text_member(result.draft, field) = draft_text(stored, field);
        result.changed.insert(field);
    }
    return result;
}

DraftFieldSet without_rich_content_fields(DraftFieldSet changed) {
    DraftFieldSet kept;
    for (DraftField field : kDraftFields) {
        const bool rich = field == DraftField::BodyText || field == DraftField::HtmlData ||
                          field == DraftField::QqRichText;
        if (!rich && changed.contains(field))
            kept.insert(field);
    }
    return kept;
}

InputRefresh inputs_to_refresh(DraftFieldSet changed, bool content_composing) {
    InputRefresh refresh;
    refresh.title = changed.contains(DraftField::Title);
    refresh.link_title = changed.contains(DraftField::LinkTitle);
    refresh.file_paths = changed.contains(DraftField::FilePaths);
    const bool content_changed =
        changed.contains(DraftField::BodyText) || changed.contains(DraftField::HtmlData) ||
        changed.contains(DraftField::QqRichText) || changed.contains(DraftField::ExecuteParam) ||
        changed.contains(DraftField::StepData) || changed.contains(DraftField::Command) ||
        changed.contains(DraftField::LinkUrl);
    // A reload held back here is not remembered; only `changed` still tells that the content
    // moved.
    refresh.content = content_changed && !content_composing;
    return refresh;
}

}  // namespace qm
