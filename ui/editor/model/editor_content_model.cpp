/*
 * Turns an item's kind, favorite flag, selected tab and draft into what the Content page shows,
 * without touching a view. content_canvas_source picks by tab first and by kind second;
 * content_canvas_text reads the picked source from the draft, the detail or the bulk-panel text,
 * and content_canvas_mode calls the same picker, so text and mode agree as long as both get the
 * same arguments. The folder helpers turn a detail's children into ids, look each id up among the
 * loaded objects, and pass null on when there is no match. Nothing is kept between calls, but the
 * labels depend on the process's UI language.
 */
#include "ui/editor/model/editor_content_model.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/model/clipboard_item_dto.h"
#include "ui/editor/model/editor_controls_model.h"
#include "ui/html_document/html_plain_text.h"

namespace qm {
namespace {

// The detail's member `key` as a string; nullopt when there is no such string.
std::optional<std::string_view> content_detail_string(const std::optional<Json>& detail,
                                                      std::string_view key) {
    // The returned view points into the string held by `detail`, so it must not outlive that JSON
    // value or a change to it. An absent detail and one that is not an object both end here,
    // before any lookup.
    if (!detail || !detail->is_object())
        return std::nullopt;
    const auto found = detail->find(key);
    if (found == detail->end() || !found->is_string())
        return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

bool content_is_source_tab(ContentTab tab) {
    return tab == ContentTab::HtmlSource || tab == ContentTab::XmlSource;
}

}  // namespace

ContentLayout content_layout(std::string_view kind, bool is_favorite, bool shows_folder) {
    // Tested before the kind, because a folder would otherwise get the layout of whatever kind
    // string came with it.
    if (shows_folder)
        return ContentLayout::Folder;
    if (kind == "HtmlClipItem")
        return ContentLayout::HtmlTabs;
    if (kind == "QQRichTextItem")
        return ContentLayout::MessengerTabs;
    if (kind == "FileClipItem")
        return ContentLayout::FilePaths;
    if (kind == "ImageClipItem")
        return ContentLayout::Image;
    if (kind == "TextClipItem")
        return ContentLayout::Text;
    if (is_favorite) {
        if (kind == "LinkClipItem")
            return ContentLayout::Link;
        if (kind == "StepClipItem")
            return ContentLayout::Step;
        if (kind == "CmdClipItem")
            return ContentLayout::Command;
        if (kind == "ActionClipItem")
            return ContentLayout::Action;
    }
    return ContentLayout::TitleOnly;
}

std::vector<ContentTabButton> content_tab_buttons(ContentLayout layout) {
    if (layout == ContentLayout::HtmlTabs) {
        return {
            {ContentTab::Rich, "editor-rich-tab", process_ui_text("可视化", "Visual")},
            {ContentTab::HtmlSource, "editor-html-tab",
             process_ui_text("HTML 源码", "HTML source")},
            {ContentTab::Plain, "editor-text-tab", process_ui_text("纯文本", "Plain text")},
        };
    }
    if (layout == ContentLayout::MessengerTabs) {
        return {
            {ContentTab::Rich, "editor-im-rich-tab", process_ui_text("图文", "Rich content")},
            {ContentTab::XmlSource, "editor-im-source-tab",
             process_ui_text("XML 源码", "XML source")},
        };
    }
    return {};
}

ContentSource content_canvas_source(std::string_view kind, bool is_favorite, bool has_detail,
                                    ContentTab tab) {
    // The three tabs other than Plain settle the source by themselves, before has_detail is looked
    // at. A tab left on HTML source therefore still gives HtmlSource with no detail loaded, and
    // content_canvas_mode needs its own has_detail test to make that canvas read-only.
    switch (tab) {
        case ContentTab::Rich:
            return ContentSource::RichDocument;
        case ContentTab::XmlSource:
            return ContentSource::XmlSource;
        case ContentTab::HtmlSource:
            return ContentSource::HtmlSource;
        case ContentTab::Plain:
            break;
    }
    if (!has_detail)
        return ContentSource::Nothing;
    if (is_favorite) {
        if (kind == "CmdClipItem")
            return ContentSource::Command;
        if (kind == "ActionClipItem")
            return ContentSource::ExecuteParam;
        if (kind == "StepClipItem")
            return ContentSource::StepData;
        if (kind == "LinkClipItem")
            return ContentSource::LinkUrl;
    }
    if (kind == "FileClipItem")
        return ContentSource::BulkPaths;
    if (kind == "HtmlClipItem")
        return ContentSource::HtmlPlain;
    if (kind == "TextClipItem" || kind == "QQRichTextItem")
        return ContentSource::BodyText;
    // Images, unknown kinds and the favorite-only kinds seen in the history end here. A history
    // LinkClipItem on the Plain tab, for example, gives RawData, which content_canvas_mode turns
    // into a read-only monospace canvas.
    return ContentSource::RawData;
}

std::string content_raw_data_text(const std::optional<Json>& detail) {
    if (const auto raw = content_detail_string(detail, "rawJson"); raw && !raw->empty())
        return std::string(*raw);
    // Reached when "rawJson" is missing, empty or not a string. An absent detail has to leave here
    // because the dump below dereferences it; a detail that is not an object is still dumped.
    if (!detail)
        return {};
    try {
        return detail->dump(2);
    } catch (const Json::exception&) {
        // Text that is not UTF-8 cannot be written as JSON: nothing to show.
        return {};
    }
}

std::string html_source_text(std::string_view html) {
    if (is_cf_html(html)) {
        // Text that is recognised as a clipboard document but does not parse falls through and is
        // shown whole, header included.
        if (std::optional<ParsedCfHtml> parsed = parse_cf_html(html))
            return std::move(parsed->fragment);
    }
    return std::string(html);
}

std::string html_source_edited(std::string_view html, std::string_view edited) {
    if (!is_cf_html(html))
        return std::string(edited);
    // Compares with exactly what the tab displayed, so an untouched document comes back byte for
    // byte instead of under a rebuilt header. That matters to the HtmlPlain case of
    // content_canvas_text, which takes any byte difference from the stored HTML as an edit.
    if (edited == html_source_text(html))
        return std::string(html);
    return merge_edited_html(html, edited, std::nullopt);
}

std::string content_canvas_text(ContentSource source, const std::optional<Json>& detail,
                                const EditorDraft& draft, std::string_view bulk_paths) {
    switch (source) {
        case ContentSource::XmlSource:
            return draft.qq_rich_text;
        case ContentSource::HtmlSource:
            return html_source_text(draft.html_data);
        case ContentSource::Command:
            return draft.command;
        case ContentSource::ExecuteParam:
            return draft.execute_param;
        case ContentSource::StepData:
            return draft.step_data;
        case ContentSource::LinkUrl:
            return draft.link_url;
        case ContentSource::BulkPaths:
            return std::string(bulk_paths);
        case ContentSource::HtmlPlain: {
            const std::string_view stored = content_detail_string(detail, "htmlData").value_or("");
            // The comparison is by content, not by an edit flag. With "<b>a</b>" stored, a draft
            // of "<b>ab</b>" shows text derived from the HTML; setting the draft back to
            // "<b>a</b>" shows body_text again.
            if (draft.html_data != stored)
                return html_to_plain_text(draft.html_data);
            return draft.body_text;
        }
        case ContentSource::BodyText:
            return draft.body_text;
        case ContentSource::RawData:
            return content_raw_data_text(detail);
        case ContentSource::RichDocument:
        case ContentSource::Nothing:
            break;
    }
    return {};
}

ContentCanvasMode content_canvas_mode(std::string_view kind, bool is_favorite, bool has_detail,
                                      ContentTab tab) {
    const ContentSource source = content_canvas_source(kind, is_favorite, has_detail, tab);
    ContentCanvasMode mode;
    // Without a detail nothing is editable, whichever tab the previous item left selected.
    mode.read_only = !has_detail || source == ContentSource::RawData ||
                     source == ContentSource::Nothing ||
                     (kind == "QQRichTextItem" && tab == ContentTab::Plain);
    mode.multi_line = !(has_detail && is_favorite && kind == "LinkClipItem");
    // Reads read_only, so it has to be set after it. A messenger item on the Plain tab has the
    // source BodyText, yet it is read-only and therefore monospace as well.
    mode.monospace =
        mode.read_only || content_is_source_tab(tab) ||
        (has_detail && is_favorite &&
         (kind == "ActionClipItem" || kind == "CmdClipItem" || kind == "StepClipItem"));
    return mode;
}

ContentCanvasBackground content_canvas_background(std::string_view kind, bool has_background_image,
                                                  ContentTab tab) {
    if (has_background_image)
        return ContentCanvasBackground::SearchBackground;
    if (kind == "FileClipItem")
        return ContentCanvasBackground::SnapshotTertiary;
    if (kind == "TextClipItem" || kind == "HtmlClipItem" || kind == "QQRichTextItem")
        return ContentCanvasBackground::Paper;
    // For the remaining kinds, the empty one included, the tab alone decides: an image item with
    // HTML source still selected gets Paper, and with Plain selected SearchBackground.
    return content_is_source_tab(tab) ? ContentCanvasBackground::Paper
                                      : ContentCanvasBackground::SearchBackground;
}

std::string_view content_paper_color(bool dark) {
    return dark ? "#1e1e1e" : "#ffffff";
}

bool content_load_is_new(const std::optional<EditorContentKey>& last, std::uint64_t load_generation,
                         ContentTab tab, bool bulk_panel_open) {
    // The test for an absent key must stay first, since the others dereference it.
    return !last || last->rich_loaded || last->load_generation != load_generation ||
           last->tab != tab || last->bulk_panel_open != bulk_panel_open;
}

CanvasTextUpdate content_text_update(bool new_content, std::string_view current,
                                     std::string_view next) {
    // Decided before the texts are compared: two items that both hold "abc" still give Replace,
    // not Keep, so the undo history of the first does not carry over to the second.
    if (new_content)
        return CanvasTextUpdate::Replace;
    return current == next ? CanvasTextUpdate::Keep : CanvasTextUpdate::Record;
}

RichLoadRequest rich_load_request(std::string_view kind, const std::optional<Json>& detail,
                                  const EditorDraft& draft) {
    RichLoadRequest request;
    // Anything but an HTML item counts as messenger content, the empty kind included.
    request.messenger = kind != "HtmlClipItem";
    request.source = request.messenger ? draft.qq_rich_text : draft.html_data;
    request.origin = parse_im_rich_family_name(
        content_detail_string(detail, "imRichOrigin").value_or("unknown"));
    return request;
}

std::string canvas_counter_text(std::string_view text) {
    // One count serves both labels. For "a", CR, LF, "b" it gives 4 characters and 2 lines; the
    // empty text gives 0 and 0.
    const CharLineCount count = count_chars_and_lines(text);
    return process_ui_count_text(count.chars, "字符", "character", "characters") + " · " +
           process_ui_count_text(count.lines, "行", "line", "lines");
}

std::string footer_char_count_text(std::string_view text) {
    return process_ui_count_text(count_chars_and_lines(text).chars, "字符", "character",
                                 "characters");
}

std::string step_count_label(std::size_t steps) {
    return process_ui_count_text(steps, "个步骤", "step", "steps");
}

std::string step_title(std::string_view step_data) {
    const Result<Json> parsed = parse_json(step_data, DuplicateKeys::KeepLast);
    // An empty array is still an array and is titled with a count of 0; an object such as {} gets
    // the fallback title.
    if (parsed && parsed->is_array())
        return step_count_label(parsed->size());
    return std::string(process_ui_text("步骤数据", "Step data"));
}

std::string action_title(const std::optional<Json>& detail) {
    std::string title = json_action_title(detail);
    if (!title.empty())
        return title;
    return std::string(process_ui_text("Ulvoran 动作", "Ulvoran action"));
}

std::vector<std::string> folder_child_ids(const std::optional<Json>& detail) {
    std::vector<std::string> ids;
    if (!detail || !detail->is_object())
        return ids;
    const auto found = detail->find("children");
    if (found == detail->end() || !found->is_array())
        return ids;
    ids.reserve(found->size());
    // Entries that are not strings still take a place, so the ids keep the positions and the
    // length of "children": ["a", 5, "b"] becomes "a", "", "b". Duplicates are kept too.
    for (const Json& entry : *found)
        ids.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
    return ids;
}

// Scans from the front on each call and returns a pointer into `children`, which is valid only
// until that vector is changed or destroyed. An empty id gets no special treatment: it matches a
// child whose "id" is the empty string.
const Json* find_folder_child(const std::vector<Json>& children, std::string_view id) {
    for (const Json& child : children) {
        if (!child.is_object())
            continue;
        const auto found = child.find("id");
        if (found != child.end() && found->is_string() &&
            found->get_ref<const std::string&>() == id)
            return &child;
    }
    return nullptr;
}

std::string folder_row_title(std::string_view id, const Json* child) {
    if (child == nullptr)
        return std::string(id);
    std::string_view title;
    // The type of "title" decides, not its content. A child with an empty "title" and the name
    // "Work" does not reach the "name" branch, so its row shows the id.
    if (const auto found = child->find("title"); found != child->end() && found->is_string()) {
        title = found->get_ref<const std::string&>();
    } else if (const auto name = child->find("name"); name != child->end() && name->is_string()) {
        title = name->get_ref<const std::string&>();
    }
    return std::string(title.empty() ? id : title);
}

std::string_view folder_row_icon(const Json* child) {
    if (child == nullptr)
        return "text";
    // Checked ahead of the kind, so a child folder gets the folder icon whatever its kind says.
    // The boolean test guards get<bool>, which throws on other types; an "isFolder" holding the
    // string "true" is ignored and the kind decides.
    if (const auto folder = child->find("isFolder");
        folder != child->end() && folder->is_boolean() && folder->get<bool>())
        return "folder-closed";
    const auto kind_member = child->find("kind");
    if (kind_member == child->end() || !kind_member->is_string())
        return "text";
    const std::string_view kind = kind_member->get_ref<const std::string&>();
    // The array size must match the number of rows. A larger size would leave empty pairs at the
    // end, and an empty kind would match one of them and return an empty icon name instead of
    // "text". The returned views refer to string literals, so they stay valid after the call.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kIcons{{
        {"Cmd", "keyboard"},
        {"CmdClipItem", "keyboard"},
        {"File", "file"},
        {"FileClipItem", "file"},
        {"Link", "link"},
        {"LinkClipItem", "link"},
        {"Html", "code"},
        {"HtmlClipItem", "code"},
        {"Image", "image"},
        {"ImageClipItem", "image"},
        {"Favorites", "folder-closed"},
        {"FavoriteClipItem", "folder-closed"},
        {"Directory", "folder-open"},
        {"QQRichText", "clipboard"},
        {"QQRichTextItem", "clipboard"},
        {"StepClipItem", "list"},
        {"UlvoranActionSteps", "list"},
        {"ActionClipItem", "play"},
        {"UlvoranAction", "play"},
    }};
    for (const auto& [name, icon] : kIcons) {
        if (name == kind)
            return icon;
    }
    // Text items have no row in the table and get their icon from here, as unknown kinds do.
    return "text";
}

}  // namespace qm
