#pragma once
// Edits of the HTML and messenger rich-text members of a history item or favorite that keep
// the record a valid clipboard payload: HTML stays a CF_HTML document with its source URL, and
// messenger rich text keeps its pictures in the data folder and carries a plain-text companion.
// Callers handle revisions, locking and saving.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"

namespace qm {

// Messenger rich text ready to store: the XML (picture references moved into the images
// folder) and the plain text of its elements.
struct ImRichEditResult {
    std::string rich_text;
    std::string plain_text;

    bool operator==(const ImRichEditResult&) const = default;
};

// Copies the pictures a rich text references into the images folder and returns the rich text
// pointing at the copies (unchanged, with warnings logged, when anything fails).
using PersistRichEditImages = std::function<std::string(
    std::string_view rich_text, ImRichFamily family, const std::filesystem::path& images_folder)>;

// Applies an edit of the HTML and/or its source URL to a record's two members.
void apply_clip_html_edit(std::optional<std::string>& html, std::optional<std::string>& source_url,
                          std::optional<std::string_view> new_html,
                          std::optional<std::string_view> new_source_url);

// The messenger family of an edited rich text: by the source process, else by the text, else
// WeChat for a "<WeChatRichEditFormat" envelope and QQ otherwise. Never unknown.
ImRichFamily im_rich_edit_family(std::string_view source_process, std::string_view rich_text);

// Stores the pictures of an edited rich text with `persist_images` and renders its plain text
// ("[图片]" per image, "[文件]" per file). Never fails.
ImRichEditResult persist_im_rich_content(std::string_view source_process,
                                         std::string_view rich_text,
                                         const std::filesystem::path& images_folder,
                                         const PersistRichEditImages& persist_images);

// Puts the result into a record: the rich member always, the body member only when the plain
// text is not empty.
void apply_im_rich_result(const ImRichEditResult& result, std::optional<std::string>& rich_member,
                          std::optional<std::string>& body_member);

}  // namespace qm
