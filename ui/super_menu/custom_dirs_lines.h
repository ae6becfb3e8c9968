#pragma once
// The rules of the custom-directories editor that need no window: where its panel stands in the
// overlay, which lines are separators, whether an open folder is already listed, and the edit
// each editor command makes to a copy of the line list before the list is saved as a whole.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

// The line the editor inserts as a separator.
inline constexpr std::string_view kCustomDirsSeparatorLine = "---";

// The editor panel in the overlay's logical pixels: its corner, its width and the height it
// may grow to before it scrolls.
struct CustomDirsPanelBounds {
    float left = 0;
    float top = 0;
    float width = 0;
    float max_height = 0;

    bool operator==(const CustomDirsPanelBounds&) const = default;
};

// The panel of a viewport W x H: at most 440 wide with a 12 px margin, centred where the
// viewport is wide enough, at most 120 from the top and keeping 40 below it where the viewport
// is tall enough. Width and height never fall below 1, so a tiny viewport never gets a panel
// of negative size.
CustomDirsPanelBounds custom_dirs_panel_bounds(float viewport_width, float viewport_height);

// Whether every character of the line is "-" (the empty line included).
bool is_custom_dirs_separator(std::string_view line);

// Whether the folder is one of the lines: trailing "\" and "/" stripped from both, then equal
// byte for byte with ASCII letters folded; "/" and "\" inside the paths must match.
bool is_custom_dir_listed(std::string_view folder, std::span<const std::string> lines);

// The strings of the document's array `key`, in order; entries that are not strings are
// skipped (they get no row and take no index). Empty when the document is not an object or the
// key holds no array.
std::vector<std::string> custom_dirs_strings(const Json& document, std::string_view key);

// The line list after the editor command `name` ("up", "down", "remove", "add", "pick",
// "separator") on row `index` with `argument`; none when the command's guard fails (a row at
// the edge or past the list) or the name is unknown. "pick" leaves the list as it is: its
// folder is appended once the folder browser answers.
std::optional<std::vector<std::string>> edit_custom_dirs_lines(std::vector<std::string> lines,
                                                               std::string_view name,
                                                               std::size_t index,
                                                               std::string_view argument);

}  // namespace qm
