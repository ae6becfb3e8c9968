#include "core/history/items/item_edit_helpers.h"

#include "core/clipboard/cf_html/cf_html.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/rich_edit/im_rich_images.h"
#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/model/im_rich_fields.h"
#include "core/util/text.h"

namespace qm {

namespace {

// True when `candidate` is given and differs from the current value (or there is none).
bool changes_value(std::string_view candidate, const std::optional<std::string>& current) {
    return !current || *current != candidate;
}

}  // namespace

std::vector<std::string> usable_paths(const Json& array) {
    std::vector<std::string> paths;
    for (const Json& element : array) {
        if (element.is_string()) {
            const std::string_view trimmed = trim_unicode(element.get_ref<const std::string&>());
            if (!trimmed.empty()) {
                paths.emplace_back(trimmed);
            }
        }
    }
    return paths;
}

void apply_clip_html_edit(std::optional<std::string>& html, std::optional<std::string>& source_url,
                          std::optional<std::string_view> new_html,
                          std::optional<std::string_view> new_source_url) {
    if (new_html) {
        const std::optional<std::string_view> override_url =
            new_source_url && changes_value(*new_source_url, source_url) ? new_source_url
                                                                         : std::nullopt;
        html = merge_edited_html(as_view(html), *new_html, override_url);
        if (new_source_url) {
            source_url = std::string(*new_source_url);
        } else if (!source_url || source_url->empty()) {
            source_url = cf_html_source_url(*html);
        }
        return;
    }
    if (!new_source_url) {
        return;
    }
    if (changes_value(*new_source_url, source_url) && html && is_cf_html(*html)) {
        // Merging the document with itself under the new URL rewrites its source line.
        html = merge_edited_html(*html, *html, *new_source_url);
    }
    source_url = std::string(*new_source_url);
}

ImRichEditResult persist_im_rich_content(std::string_view source_process,
                                         std::string_view rich_text,
                                         const std::filesystem::path& images_folder) {
    const ImRichFamily family = im_rich_origin_family(source_process, rich_text);
    ImRichEditResult result;
    result.rich_text = persist_rich_edit_images(rich_text, family, images_folder);
    result.plain_text = im_rich_plain_text(rich_edit_segments(result.rich_text, family));
    return result;
}

void apply_im_rich_result(const ImRichEditResult& result, std::optional<std::string>& rich_member,
                          std::optional<std::string>& body_member) {
    rich_member = result.rich_text;
    if (!result.plain_text.empty()) {
        body_member = result.plain_text;
    }
}

}  // namespace qm
