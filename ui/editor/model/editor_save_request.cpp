/*
 * Turns an item record into an editable draft and a changed draft back into the smallest request
 * that saves it. The dirty check and the request builder both derive their base draft from the
 * record in the same way, so what is normalised on reading, such as a favorite's title, does not
 * count as an edit. The dirty check looks at every draft field, while the builder sends only what
 * the item's kind allows. A window can therefore be dirty and still get no request.
 */
#include "ui/editor/model/editor_save_request.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/text.h"
#include "ui/html_document/html_plain_text.h"

namespace qm {
namespace {

// A string member of the record; the empty text when it is missing, of another type, or the
// record is no object.
std::string_view save_request_text_member(const Json& record, std::string_view key) {
    if (!record.is_object()) {
        return {};
    }
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) {
        return {};
    }
    // The view points into the record's own string, so it is good only while the record lives
    // unchanged; whoever keeps the text must copy it.
    return found->get_ref<const std::string&>();
}

std::vector<std::string> save_request_paths_member(const Json& record) {
    std::vector<std::string> paths;
    if (!record.is_object()) {
        return paths;
    }
    const auto found = record.find("filePaths");
    if (found == record.end() || !found->is_array()) {
        return paths;
    }
    for (const Json& element : *found) {
        // ["a", 5, "b"] reads as the two paths "a" and "b". The draft and its base are both read
        // this way, so the skipped element is no difference by itself.
        if (element.is_string()) {
            paths.push_back(element.get<std::string>());
        }
    }
    return paths;
}

bool save_request_is_ascii_digits(std::string_view text) {
    // No digits at all is a refusal, so a title starting with "[favorites-add:]" keeps that text.
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

Json save_request_paths_json(const std::vector<std::string>& paths) {
    // An explicit array makes an emptied path list go out as [] and not as null.
    Json array = Json::array();
    for (const std::string& path : paths) {
        array.push_back(path);
    }
    return array;
}

}  // namespace

std::string editor_record_title(const Json& record, bool is_favorite) {
    const std::string_view title = save_request_text_member(record, "title");
    if (!is_favorite) {
        return std::string(title);
    }
    // "[favorites-add:12] Tea" leaves the rest "12] Tea", the bracket at 2, and the title "Tea".
    // With "x1" in place of "12" the digit test fails and the whole title is kept, trimmed at the
    // start. The marker counts only at the very first byte, and only one is removed.
    if (title.starts_with(kFavoriteAddTitleMarker)) {
        const std::string_view rest = title.substr(kFavoriteAddTitleMarker.size());
        const std::size_t close = rest.find(']');
        if (close != std::string_view::npos &&
            save_request_is_ascii_digits(rest.substr(0, close))) {
            return std::string(trim_unicode_start(rest.substr(close + 1)));
        }
    }
    return std::string(trim_unicode_start(title));
}

EditorDraft editor_draft_from_record(const Json& record, bool is_favorite) {
    EditorDraft draft;
    draft.title = editor_record_title(record, is_favorite);
    draft.body_text = save_request_text_member(record, "bodyText");
    draft.html_data = save_request_text_member(record, "htmlData");
    draft.qq_rich_text = save_request_text_member(record, "qqRichText");
    draft.file_paths = save_request_paths_member(record);
    draft.execute_param = save_request_text_member(record, "executeParam");
    draft.step_data = save_request_text_member(record, "stepData");
    draft.command = save_request_text_member(record, "command");
    draft.link_url = save_request_text_member(record, "linkUrl");
    draft.link_title = save_request_text_member(record, "linkTitle");
    return draft;
}

bool editor_draft_differs(const Json& record, bool is_favorite, const EditorDraft& draft) {
    const EditorDraft base = editor_draft_from_record(record, is_favorite);
    for (const DraftField field : kDraftFields) {
        if (!draft_field_equal(draft, base, field)) {
            return true;
        }
    }
    return false;
}

bool editor_has_unsaved_changes(const std::optional<Json>& record, bool is_favorite,
                                const EditorDraft& draft) {
    return record.has_value() && editor_draft_differs(*record, is_favorite, draft);
}

std::optional<Json> build_editor_save_request(const EditorItemKey& key, const Json& record,
                                              const EditorDraft& draft) {
    const EditorDraft base = editor_draft_from_record(record, key.is_favorite);
    Json request = Json::object();
    // Both sides have lost the marker, so a favorite whose title was not touched sends none. An
    // edited title is sent as the draft holds it, without the marker.
    if (draft.title != base.title) {
        request["title"] = draft.title;
    }

    // A kind matched by no branch below can send only its title: an ImageClipItem whose draft
    // differs in body_text alone yields no request.
    const std::string_view kind = save_request_text_member(record, "kind");
    if (kind == "TextClipItem") {
        if (draft.body_text != base.body_text) {
            request["bodyText"] = draft.body_text;
        }
    } else if (kind == "HtmlClipItem") {
        if (draft.html_data != base.html_data) {
            // The markup decides the text: whatever the plain-text tab held is dropped.
            request["htmlData"] = draft.html_data;
            // The extracted text is compared with the record's text, not the draft's. When an edit
            // changed only formatting and the text comes out the same, bodyText is left out.
            std::string plain = html_to_plain_text(draft.html_data);
            if (plain != base.body_text) {
                request["bodyText"] = std::move(plain);
            }
        } else if (draft.body_text != base.body_text) {
            // The text was edited on its own: the item becomes plain text.
            request["bodyText"] = draft.body_text;
            request["htmlData"] = "";
            // htmlSourceUrl is no draft field, so no comparison covers it; it is written here
            // together with htmlData.
            request["htmlSourceUrl"] = "";
        }
    } else if (kind == "QQRichTextItem") {
        if (draft.qq_rich_text != base.qq_rich_text) {
            request["qqRichText"] = draft.qq_rich_text;
        }
    } else if (kind == "FileClipItem") {
        if (draft.file_paths != base.file_paths) {
            request["filePaths"] = save_request_paths_json(draft.file_paths);
        }
    } else if (key.is_favorite) {
        // These four kinds have editable content only as favorites. A history item of the same
        // kind falls past this branch and can send just its title.
        if (kind == "CmdClipItem") {
            if (draft.command != base.command) {
                request["command"] = draft.command;
            }
        } else if (kind == "ActionClipItem") {
            if (draft.execute_param != base.execute_param) {
                request["executeParam"] = draft.execute_param;
            }
        } else if (kind == "StepClipItem") {
            if (draft.step_data != base.step_data) {
                request["stepData"] = draft.step_data;
            }
        } else if (kind == "LinkClipItem") {
            if (draft.link_url != base.link_url) {
                request["linkUrl"] = draft.link_url;
            }
            if (draft.link_title != base.link_title) {
                request["linkTitle"] = draft.link_title;
            }
        }
    }

    // This test has to come before the id and revision are added, since either would make an
    // unchanged request look non-empty.
    if (request.empty()) {
        return std::nullopt;
    }
    request["id"] = key.id;
    const std::string_view revision = save_request_text_member(record, "revision");
    // A record without a usable revision sends no expectedRevision at all, rather than an empty
    // one.
    if (!revision.empty()) {
        request["expectedRevision"] = std::string(revision);
    }
    return request;
}

EditorDraft clone_editor_draft(const EditorDraft& draft) {
    return draft;
}

}  // namespace qm
