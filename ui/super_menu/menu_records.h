#pragma once
// The super menu's node and page records as the window reads them. Nodes stay the JSON objects
// the core wrote (passed back unchanged when invoked or changed); single keys are read on demand
// with tolerant rules: a text counts only when it is a JSON string, a flag only when it is the
// JSON true ("isEnabled" is the one flag that defaults to true), a number from any JSON number.
// A page becomes a MenuColumn, the window's record of one open column. Pure, UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "uikit/scroll_handle.h"

namespace qm {

// The tab of the super menu, by index.
enum class MenuCategory : std::uint8_t {
    Window = 0,
    File = 1,
    Favor = 2,
    Bookmarks = 3,
    Text = 4,
    Clipboard = 5,
};
inline constexpr std::size_t kMenuCategoryCount = 6;

// The name the core knows a category by: "window", "file", "favor", "bookmarks", "text",
// "clipboard".
std::string_view menu_category_name(MenuCategory category);

// The category of a superMenuState "action" value: a category name (trimmed, ASCII letters
// lowered; "reopen" is file), a category number of the older edition (a JSON unsigned integer,
// or a text of decimal digits with at most one leading "+"), and favor for anything else.
MenuCategory parse_menu_category(const Json& value);

// Which core route fills a column.
inline constexpr std::string_view kMenuChildrenMode = "children";
inline constexpr std::string_view kMenuContextMenuMode = "context-menu";

// One open column.
struct MenuColumn {
    std::string node_id;  // empty for the root column
    std::vector<Json> items;
    std::string status;
    std::string message;
    std::optional<std::string> next_cursor;  // only when the last page said "hasMore" true
    std::string mode;                        // kMenuChildrenMode or kMenuContextMenuMode
    std::uint64_t load_seq = 0;              // the one load that may still fill the column
    std::uint64_t identity = 0;              // unique in the process
    float anchor_y = 0;                      // where the column is placed from (window pixels)
    bool loading = false;
    // The column's own scroll position (shared with the column's scrolling element).
    uikit::ScrollHandle scroll;
};

// A new column from a page (read, not kept): its items, "status" (else "Ready"), "message"
// (else empty) and the cursor when "hasMore" is true and "nextCursor" a text. Takes the next
// value of the process-wide column identity counter; load_seq 0, not loading.
MenuColumn build_menu_column(std::string node_id, std::string_view mode, const Json& page,
                             float anchor_y);

// ----- Tolerant readers of a node's keys
// The text of `key`; none when the node is no object or the value is not a string.
std::optional<std::string> menu_node_text(const Json& node, std::string_view key);
// The node's "id" text, or the empty text.
std::string menu_node_id(const Json& node);
// Whether `key` is the JSON true.
bool menu_node_flag(const Json& node, std::string_view key);
// Whether the node's "kind" is exactly `kind`.
bool menu_node_is_kind(const Json& node, std::string_view kind);
// Disabled only when "isEnabled" is the JSON false (a node that is no object is enabled too).
bool menu_node_enabled(const Json& node);
// A JSON number (unsigned, signed or floating) as a 64-bit float; none otherwise.
std::optional<double> menu_json_number(const Json& value);
// "payload"."windowHandle" as a signed 64-bit integer; 0 when it is not one (an unsigned value
// above the signed range and a float read as 0).
std::int64_t menu_node_window_handle(const Json& node);
// The "id" value for JSON comparison (null when absent).
Json menu_node_id_value(const Json& node);

// Whether the node opens a child column: never a "Value" node; "hasChildren" true or a "Folder".
bool node_opens_column(const Json& node);

// The range of a "Value" node: min ("min" when finite, else 0), the upper bound (the larger of
// min and "max", which is 100 when not finite) and the step ("step" when finite and above 0,
// else 1).
struct MenuValueRange {
    double min = 0;
    double upper = 100;
    double step = 1;
    bool operator==(const MenuValueRange&) const = default;
};
MenuValueRange read_node_value_range(const Json& node);

// `value` clamped into the range and snapped to its steps from min (halves away from zero),
// then clamped again; min for a value that is not finite; the clamped value when the snapped
// one is not finite.
double snap_menu_node_value(const MenuValueRange& range, double value);

// The snapped value at `fraction` of the node's track (clamped to [0, 1]; not finite counts 0).
double node_value_at_fraction(const Json& node, double fraction);

// The node's "value"."current" when it is a number.
std::optional<double> menu_node_current(const Json& node);

}  // namespace qm
