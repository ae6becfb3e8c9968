#pragma once
// One row of the history list: its frame (chrome and the selected, focused and pinned looks),
// its metadata (index, source process, time, counts), its body (picture or the content layer's
// body, and the summary line), its hover action bar and its pointer handlers. The row keeps no
// state: everything is read from the context on every frame, and the laid-out body resources
// come from the list's row content cache.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/util/time.h"
#include "ui/hover/hover_row_element.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_rows.h"
#include "ui/lists/hover_action_bar.h"
#include "ui/lists/list_appearance.h"
#include "ui/lists/list_reconcile.h"
#include "ui/lists/row_frame.h"
#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"

namespace qm {

class RowContentCache;
struct FileOpenRequest;
namespace uikit {
class App;
class Image;
class Window;
}  // namespace uikit

// The icon of a source process, when the window has loaded one.
struct ProcessIconEntry {
    std::shared_ptr<const uikit::Image> image;  // none while missing
    bool recolor = false;                       // a mostly dark icon (recoloured on dark rows)
    bool missing = false;
};
using ProcessIconMap = std::map<std::string, ProcessIconEntry, std::less<>>;

// A clicked entry of a row body: a link (its target) or a file chip.
struct RowEntryRequest {
    std::string target;  // the link target or the file path
    bool file = false;   // a file chip
    bool path = false;   // the target is a local path (a file chip, or a path link)
};

// A row as it was drawn: its index among the list's rows, its item id and the list generation
// of that frame (the handlers check all three against the list as it is when they run).
struct HistoryRowRef {
    std::size_t index = 0;
    std::string id;
    std::uint64_t generation = 0;

    bool operator==(const HistoryRowRef&) const = default;
};

// The row's pointer handlers; each gets the row's index and id as the row was built (the view
// checks them against its current rows). A handler left empty is not bound.
struct HistoryRowHandlers {
    // A click on the row (click_count 2 for a double click).
    std::function<void(std::size_t index, const std::string& id, int click_count, uikit::Window&,
                       uikit::App&)>
        click;
    // A left press on the row (it may become a drag of the row; the press goes on to the click).
    std::function<void(const HistoryRowRef& row, const uikit::MouseDownEvent& event, uikit::Window&,
                       uikit::App&)>
        press;
    // A right-button press on the row, at a window position (the press goes no further).
    std::function<void(const HistoryRowRef& row, uikit::Point position, uikit::Window&,
                       uikit::App&)>
        menu;
    // The pointer entered (true) or left (false) the row.
    std::function<void(std::size_t index, const std::string& id, bool entered, uikit::Window&,
                       uikit::App&)>
        hover;
    // A hover action button.
    std::function<void(const HistoryRowRef& row, HoverActionKind kind, uikit::Window&, uikit::App&)>
        action;
    // A link, file chip or step of the body; `file_row` for a "FileClipItem" row.
    std::function<void(const HistoryRowRef& row, bool file_row, const RowEntryRequest& entry,
                       uikit::Window&, uikit::App&)>
        entry;
};

// Everything a row reads of its list on one frame.
struct HistoryRowContext {
    const EffectiveTheme* theme = nullptr;
    ListAppearance appearance;
    RowAppearance row_appearance;
    const HistorySelectionState* selection = nullptr;
    std::span<const HistoryRow> rows;  // the list's rows (for "joins next")
    std::int32_t execute_mode = 1;
    bool live_host = false;
    bool snapshot = false;
    bool translucent = false;           // the window shows a background picture
    bool hover_off = false;             // no pointer-hover looks (a menu of the list is open)
    std::uint64_t list_generation = 0;  // the list's generation as this frame draws it
    float window_width = 420;
    float scale = 1;
    Instant now;
    const RowContentCache* content_cache = nullptr;  // none: bodies lay out without resources
    std::uint64_t content_owner = 0;
    const ProcessIconMap* process_icons = nullptr;
    const HistoryRowHandlers* handlers = nullptr;
    // The row's hover-preview binding and the list's handler of pointer events over it; without
    // a binding the row previews nothing.
    std::shared_ptr<HoverBinding> hover_binding;
    HoverRowPointerHandler hover_pointer;
};

// The appearance key of the rows' content cache entries: the active palette's text colour (the
// list's builds and lookups must use the same).
std::string_view row_content_appearance_key(const EffectiveTheme& theme);

// The row's states as its frame draws them: selected (its id is in the multi-selection),
// current (the focus id), pinned, last ("joins next": the last row, or the next row's id is
// selected), hover off (also while rendering a snapshot) and the background picture.
RowFrameFlags history_row_frame_flags(const HistoryRow& row, std::size_t index,
                                      const HistoryRowContext& context);

// The element of the row at `index`: a full-width box holding the frame (id "history-row-" +
// row id) and its gap below.
uikit::AnyElement render_history_row(const HistoryRow& row, std::size_t index,
                                     const HistoryRowContext& context);

// The derived metrics of a row.
struct HistoryRowMetrics {
    float padding_x = 9;
    float inner_gap = 4;
    float line_height = 1.45f;
    std::size_t list_body_limit = 2;
    float image_max_height = 160;
    float right_column_width = 0;
    float content_width = 1;

    bool operator==(const HistoryRowMetrics&) const = default;
};
HistoryRowMetrics history_row_metrics(const ListAppearance& appearance,
                                      const RowAppearance& row_appearance,
                                      const DesignTokens& tokens, float window_width,
                                      bool shows_process_text, bool shows_time_text);

}  // namespace qm
