// The draft's fields by name and the content tab's names.

#include "ui/editor/model/editor_types.h"

#include "core/config/ui_language/process_ui_language.h"
#include "core/history/items/item_requests.h"
#include "core/util/operation_error_text.h"

namespace qm {

std::string_view draft_field_name(DraftField field) {
    switch (field) {
        case DraftField::Title:
            return "title";
        case DraftField::BodyText:
            return "bodyText";
        case DraftField::HtmlData:
            return "htmlData";
        case DraftField::QqRichText:
            return "qqRichText";
        case DraftField::FilePaths:
            return "filePaths";
        case DraftField::ExecuteParam:
            return "executeParam";
        case DraftField::StepData:
            return "stepData";
        case DraftField::Command:
            return "command";
        case DraftField::LinkUrl:
            return "linkUrl";
        case DraftField::LinkTitle:
            return "linkTitle";
    }
    return "";
}

std::string* draft_text_member(EditorDraft& draft, DraftField field) {
    switch (field) {
        case DraftField::Title:
            return &draft.title;
        case DraftField::BodyText:
            return &draft.body_text;
        case DraftField::HtmlData:
            return &draft.html_data;
        case DraftField::QqRichText:
            return &draft.qq_rich_text;
        case DraftField::FilePaths:
            return nullptr;
        case DraftField::ExecuteParam:
            return &draft.execute_param;
        case DraftField::StepData:
            return &draft.step_data;
        case DraftField::Command:
            return &draft.command;
        case DraftField::LinkUrl:
            return &draft.link_url;
        case DraftField::LinkTitle:
            return &draft.link_title;
    }
    return nullptr;
}

std::string_view draft_text(const EditorDraft& draft, DraftField field) {
    const std::string* member = draft_text_member(const_cast<EditorDraft&>(draft), field);
    return member == nullptr ? std::string_view() : std::string_view(*member);
}

bool draft_field_equal(const EditorDraft& a, const EditorDraft& b, DraftField field) {
    if (field == DraftField::FilePaths)
        return a.file_paths == b.file_paths;
    return draft_text(a, field) == draft_text(b, field);
}

std::string_view content_tab_name(ContentTab tab) {
    switch (tab) {
        case ContentTab::Plain:
            return "body";
        case ContentTab::HtmlSource:
            return "html-source";
        case ContentTab::XmlSource:
            return "qq-source";
        case ContentTab::Rich:
            return "rich";
    }
    return "body";
}

std::string editor_failure_text(std::string_view host_text) {
    const std::string_view message = operation_error_message(host_text);
    if (message.size() != host_text.size() || is_write_conflict_message(message))
        return write_conflict_message();
    if (message == "Item not found." || message == "找不到该条目。")
        return process_ui_string("找不到该条目。", "Item not found.");
    if (message == "Favorite not found." || message == "找不到该收藏。")
        return process_ui_string("找不到该收藏。", "Favorite not found.");
    return std::string(message);
}

}  // namespace qm
