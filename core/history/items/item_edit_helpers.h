#pragma once
// Edits of the HTML and messenger rich-text members of a history item or favorite that keep
// the record a valid clipboard payload: HTML stays a CF_HTML document with its source URL, and
// messenger rich text keeps its pictures in the data folder and carries a plain-text companion;
// and the file path list an edit sends. Callers handle revisions, locking and saving.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

// Messenger rich text ready to store: the XML (picture references moved into the images
// folder) and the plain text of its elements.
struct ImRichEditResult {
    std::string rich_text;
    std::string plain_text;

    bool operator==(const ImRichEditResult&) const = default;
};

// Applies an edit of the HTML and/or its source URL to a record's two members.
void apply_clip_html_edit(std::optional<std::string>& html, std::optional<std::string>& source_url,
                          std::optional<std::string_view> new_html,
                          std::optional<std::string_view> new_source_url);

// Copies the pictures an edited rich text references into the images folder, points the text
// at the copies and renders its plain text ("[图片]" per image, "[文件]" per file). The family
// comes from the source process, else from the text itself. Never fails: a picture that cannot
// be copied keeps its reference.
ImRichEditResult persist_im_rich_content(std::string_view source_process,
                                         std::string_view rich_text,
                                         const std::filesystem::path& images_folder);

// Puts the result into a record: the rich member always, the body member only when the plain
// text is not empty.
void apply_im_rich_result(const ImRichEditResult& result, std::optional<std::string>& rich_member,
                          std::optional<std::string>& body_member);

// An edit's new file path list: the string elements of the array that are not blank, trimmed,
// in order.
std::vector<std::string> usable_paths(const Json& array);

}  // namespace qm
