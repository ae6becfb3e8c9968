#pragma once
// The decisions of the editor's Content page and of loading the content editors, apart from
// their elements: which layout an item kind gets (and whether only as a favorite), which draft
// field or derived text the one content canvas shows for the kind and the content tab, the
// canvas's mode (read-only, one row or several, monospace) and background, when a load into the
// canvas counts as new content, what the rich editor is loaded with, and the texts of the
// page's small labels (step titles, action titles, the folder page's rows, the counters).
//
// Kinds are the items' "kind" strings compared exactly; the empty kind stands for "no detail".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/util/json.h"
#include "ui/editor/model/editor_types.h"

namespace qm {

// What the Content page shows for an item.
enum class ContentLayout {
    Folder,         // a favorite folder's children
    HtmlTabs,       // Visual / HTML source / Plain text
    MessengerTabs,  // Rich content / XML source
    FilePaths,      // the file-path list
    Image,          // the image viewer
    Text,           // the text body
    Link,           // a favorite link's URL
    Step,           // a favorite step list's data
    Command,        // a favorite command
    Action,         // a favorite action's parameters
    TitleOnly,      // every other kind: a note and the read-only original data
};

// The layout for `kind`. The link, step, command and action editors belong to favorites only;
// the same kinds of a history item get TitleOnly. `shows_folder` (a favorite with "isFolder"
// true) wins over the kind.
ContentLayout content_layout(std::string_view kind, bool is_favorite, bool shows_folder);

// A tab of the HTML or messenger tab strip: the tab, its element id and its label.
struct ContentTabButton {
    ContentTab tab = ContentTab::Plain;
    std::string_view id;
    std::string_view label;  // in the UI language

    bool operator==(const ContentTabButton&) const = default;
};

// The tabs of the strip in their order: Visual, HTML source, Plain text for HtmlTabs; Rich
// content, XML source for MessengerTabs; none for every other layout.
std::vector<ContentTabButton> content_tab_buttons(ContentLayout layout);

// What the content canvas holds.
enum class ContentSource {
    RichDocument,  // the Rich tab: the rich editor shows the item; the canvas is not touched
    XmlSource,     // draft qqRichText
    HtmlSource,    // draft htmlData
    Command,       // draft command (favorite commands)
    ExecuteParam,  // draft executeParam (favorite actions)
    StepData,      // draft stepData (favorite step lists)
    LinkUrl,       // draft linkUrl (favorite links)
    BulkPaths,     // the text of the file-paths page's bulk panel
    HtmlPlain,     // the HTML item's plain text (derived from an edited source)
    BodyText,      // draft bodyText
    RawData,       // the detail's raw data, read-only
    Nothing,       // no detail loaded: the empty text, read-only
};

ContentSource content_canvas_source(std::string_view kind, bool is_favorite, bool has_detail,
                                    ContentTab tab);

// The text for `source`. HtmlPlain is the plain text of the draft HTML when it differs from the
// detail's "htmlData" string (a missing or non-string value counts as the empty text), else the
// draft body text. RawData is the detail's "rawJson" when that is a non-empty string, else the
// whole detail written as JSON with two-space indentation (the empty text when it cannot be
// written). RichDocument and Nothing give the empty text.
std::string content_canvas_text(ContentSource source, const std::optional<Json>& detail,
                                const EditorDraft& draft, std::string_view bulk_paths);

// What the HTML source tab shows of an item's HTML: the fragment of a clipboard document (its
// header, the wrapper around the fragment and the markers stay out of view), any other HTML as
// it is.
std::string html_source_text(std::string_view html);

// The item's HTML after the source tab's text became `edited`: the HTML itself when the tab
// shows it unchanged; for a clipboard document, the edit in place of the fragment under one
// rebuilt header that keeps its source page (merge_edited_html); otherwise the edited text.
std::string html_source_edited(std::string_view html, std::string_view edited);

// The raw data text of a detail, as content_canvas_text gives it for RawData.
std::string content_raw_data_text(const std::optional<Json>& detail);

// The content canvas's mode.
struct ContentCanvasMode {
    bool read_only = false;
    bool multi_line = true;
    bool monospace = false;

    bool operator==(const ContentCanvasMode&) const = default;
};

// Read-only for raw data, with no detail, and for a messenger item's plain text; one row only
// for a favorite link; monospace when read-only, on the two source tabs and for favorite
// actions, commands and step lists.
ContentCanvasMode content_canvas_mode(std::string_view kind, bool is_favorite, bool has_detail,
                                      ContentTab tab);

// Which colour fills the content canvas.
enum class ContentCanvasBackground {
    SearchBackground,  // the effective theme's searchBackground
    SnapshotTertiary,  // tertiary of the theme snapshot (without the glass adjustment)
    Paper,             // "#ffffff" with the light set, "#1e1e1e" with the dark set
};

ContentCanvasBackground content_canvas_background(std::string_view kind, bool has_background_image,
                                                  ContentTab tab);
// The Paper colour text for the light or the dark set.
std::string_view content_paper_color(bool dark);

// Whether a load into the content canvas counts as new content: the previous load was a rich
// load (its marker is set), or its load generation, content tab or bulk-panel flag differs, or
// there was none.
bool content_load_is_new(const std::optional<EditorContentKey>& last, std::uint64_t load_generation,
                         ContentTab tab, bool bulk_panel_open);

// How the canvas text is set: replaced outright (new content; resets the undo history),
// replaced as one undoable step (same content, another text), or left alone.
enum class CanvasTextUpdate { Replace, Record, Keep };

CanvasTextUpdate content_text_update(bool new_content, std::string_view current,
                                     std::string_view next);

// What the rich editor is loaded with on the Rich tab.
struct RichLoadRequest {
    bool messenger = false;  // messenger rich-edit XML (else HTML)
    std::string source;
    ImRichFamily origin = ImRichFamily::Unknown;
};

// HTML items load their draft htmlData as HTML; every other kind its draft qqRichText as
// messenger XML, with the origin read from the detail's "imRichOrigin" ("unknown" when it is
// missing or not a string).
RichLoadRequest rich_load_request(std::string_view kind, const std::optional<Json>& detail,
                                  const EditorDraft& draft);

// ----- Labels

// "c 字符 · l 行" / "c characters · l lines" for a canvas text.
std::string canvas_counter_text(std::string_view text);
// "c 字符" / "c characters": the footer's count of a text body.
std::string footer_char_count_text(std::string_view text);

// "n 个步骤" / "n steps".
std::string step_count_label(std::size_t steps);
// The step card's title: step_count_label of the array that `step_data` parses to, else
// "步骤数据" / "Step data" (empty, invalid, or not an array).
std::string step_title(std::string_view step_data);
// The action card's title: the detail's non-empty "actionTitle", else "Ulvoran 动作" /
// "Ulvoran action".
std::string action_title(const std::optional<Json>& detail);

// ----- The folder page

// The entries of the detail's "children" array as ids (a non-string entry is the empty id);
// empty when "children" is missing or not an array.
std::vector<std::string> folder_child_ids(const std::optional<Json>& detail);
// The first of the loaded child objects whose "id" string equals `id`; null when none does.
const Json* find_folder_child(const std::vector<Json>& children, std::string_view id);
// The row's title: the child's "title" when it is a string, else its "name" when that is a
// string; the id itself when that value is empty or no child was found.
std::string folder_row_title(std::string_view id, const Json* child);
// The row's icon name (a key of the design tokens' icon map): "text" without a child object,
// "folder-closed" for a child folder, else by the child's kind.
std::string_view folder_row_icon(const Json* child);

}  // namespace qm
