#pragma once
// The value types every part of the editor window shares: which item a window edits, the draft
// of its editable fields, the content tab and page, what a window does after a save, and the
// small records of its page state (the file-path drop marker, the image view, the key of the
// last load into the content canvas). Pure values; no window, no entity.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Which item a window edits: a history item, or a favorite. Two keys are equal when the flag and
// the id (byte for byte) are.
struct EditorItemKey {
    bool is_favorite = false;
    std::string id;

    bool operator==(const EditorItemKey&) const = default;
};

// The window's working copy of the item's editable fields, in this order.
struct EditorDraft {
    std::string title;
    std::string body_text;
    std::string html_data;
    std::string qq_rich_text;
    std::vector<std::string> file_paths;
    std::string execute_param;
    std::string step_data;
    std::string command;
    std::string link_url;
    std::string link_title;

    bool operator==(const EditorDraft&) const = default;
};

// One field of the draft, in draft order.
enum class DraftField : std::uint8_t {
    Title,
    BodyText,
    HtmlData,
    QqRichText,
    FilePaths,
    ExecuteParam,
    StepData,
    Command,
    LinkUrl,
    LinkTitle,
};

inline constexpr std::array<DraftField, 10> kDraftFields{
    DraftField::Title,     DraftField::BodyText,     DraftField::HtmlData, DraftField::QqRichText,
    DraftField::FilePaths, DraftField::ExecuteParam, DraftField::StepData, DraftField::Command,
    DraftField::LinkUrl,   DraftField::LinkTitle,
};

// The field's name on the wire ("title", "bodyText", "htmlData", "qqRichText", "filePaths",
// "executeParam", "stepData", "command", "linkUrl", "linkTitle").
std::string_view draft_field_name(DraftField field);

// Whether `a` and `b` hold the same value in `field`.
bool draft_field_equal(const EditorDraft& a, const EditorDraft& b, DraftField field);

// The text of a text field (every field but FilePaths, which has none: an empty view).
std::string_view draft_text(const EditorDraft& draft, DraftField field);
// The text member behind a text field; FilePaths gives null.
std::string* draft_text_member(EditorDraft& draft, DraftField field);

// Which editor the Content page shows.
enum class ContentTab : std::uint8_t {
    Plain = 0,
    HtmlSource = 1,
    XmlSource = 2,
    Rich = 3,
};

// The tab's name in the diagnostic snapshot: "body", "html-source", "qq-source", "rich".
std::string_view content_tab_name(ContentTab tab);

// Which page of the window shows.
enum class EditorPage : std::uint8_t {
    Content,
    Properties,
};

// ----- What a window does once the save in flight has answered

struct PostSaveNone {
    bool operator==(const PostSaveNone&) const = default;
};
// Close, unless the draft changed after the close was asked for (edit version at that time).
struct PostSaveClose {
    std::uint64_t edit_version = 0;
    bool operator==(const PostSaveClose&) const = default;
};
// Open `target` after this window's own save (history windows).
struct SwitchAfterOwnSave {
    EditorItemKey target;
    bool operator==(const SwitchAfterOwnSave&) const = default;
};
// Open `target` once the running save has answered (favorite windows).
struct SwitchAfterRunningSave {
    EditorItemKey target;
    bool operator==(const SwitchAfterRunningSave&) const = default;
};
using PostSaveAction =
    std::variant<PostSaveNone, PostSaveClose, SwitchAfterOwnSave, SwitchAfterRunningSave>;

// A save's answer: the stored record, or the host's error text ("WRITE_CONFLICT:..." included).
using SaveOutcome = Expected<Json, std::string>;

// What the window shows of a host's failure text, in the UI language: a write conflict (without
// its code) and a missing item in the language's own words; any other text as it is.
std::string editor_failure_text(std::string_view host_text);
// A window's answer to the quit gate: none when it closed, a text when it refused.
using ExitAnswer = std::optional<std::string>;

// ----- Page state records the window holds

// Pixel size of a stored image.
struct EditorImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const EditorImageSize&) const = default;
};

// Where a dragged file-path row would land.
enum class PathDropSide : std::uint8_t { None, Before, After };
struct PathDropMarker {
    std::size_t index = 0;
    PathDropSide side = PathDropSide::None;
    bool operator==(const PathDropMarker&) const = default;
};

// Where the image viewport was last laid out; written during layout, read by the wheel handler.
struct ImageViewportBounds {
    std::mutex mutex;
    bool valid = false;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The image viewer's zoom and pan.
struct ImageViewState {
    std::optional<float> zoom;  // none until the first render after a load
    float pan_x = 0;
    float pan_y = 0;
    bool panning = false;
    float last_pointer_x = 0;
    float last_pointer_y = 0;
    std::shared_ptr<ImageViewportBounds> viewport = std::make_shared<ImageViewportBounds>();
};

// What the last load into the content canvas was made for, so that a repeat keeps the canvas.
struct EditorContentKey {
    std::uint64_t load_generation = 0;
    ContentTab tab = ContentTab::Plain;
    bool bulk_panel_open = false;
    bool rich_loaded = false;
    bool operator==(const EditorContentKey&) const = default;
};

}  // namespace qm
