/*
 * Computes the panel rectangle, classifies and compares lines, reads string arrays out of the
 * document and applies one command to a line list. Nothing here keeps state: each function works
 * from its arguments alone, so the results depend on nothing but the input. A list read by
 * custom_dirs_strings gives the row numbers that edit_custom_dirs_lines takes as its index, so
 * both must work on the same filtered list.
 */
#include "ui/super_menu/custom_dirs_lines.h"

#include <algorithm>
#include <utility>

#include "core/util/text.h"

namespace qm {
namespace {

constexpr float kPanelWidthCap = 440;
constexpr float kHalfPanelWidthCap = 220;
constexpr float kMargin = 12;
constexpr float kPreferredTop = 120;
// The room the panel leaves above and below itself in a tall viewport.
constexpr float kVerticalRoom = 160;

// Returns a view into the caller's characters, so it must not outlive them. "/home/u/Work//"
// becomes "/home/u/Work"; a path made only of slashes becomes empty.
std::string_view without_trailing_slashes(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
        path.remove_suffix(1);
    }
    return path;
}

}  // namespace

// For 1000 x 800 the width is 440, left 280 (500 - 220), max_height 640 and top 120, which leaves
// 40 below.
CustomDirsPanelBounds custom_dirs_panel_bounds(float viewport_width, float viewport_height) {
    CustomDirsPanelBounds bounds;
    bounds.width = std::min(std::max(viewport_width - 2 * kMargin, 1.0F), kPanelWidthCap);
    const float largest_left = std::max(viewport_width - kMargin - bounds.width, 0.0F);
    // The lower bound is the smaller of the two because std::clamp needs low <= high. At width 10,
    // largest_left is 0, below the 12 px margin, and both bounds become 0.
    bounds.left = std::clamp(viewport_width / 2 - kHalfPanelWidthCap,
                             std::min(largest_left, kMargin), largest_left);
    // Below 160 px of height the room above and below would leave a negative height: the panel
    // keeps at least 1 px and then stands as high as the margin allows.
    bounds.max_height = std::max(
        std::min(viewport_height - kVerticalRoom, std::max(viewport_height - 2 * kMargin, 1.0F)),
        1.0F);
    // Moves the panel up only when 120 would push it past the bottom margin: at height 100,
    // max_height is 1, so top is 87.
    const float largest_top = std::max(viewport_height - kMargin - bounds.max_height, 0.0F);
    bounds.top = std::min(kPreferredTop, largest_top);
    return bounds;
}

bool is_custom_dirs_separator(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '-'; });
}

bool is_custom_dir_listed(std::string_view folder, std::span<const std::string> lines) {
    // Linux paths differ by letter case: /home/u/Work and /home/u/work are two folders.
    const std::string_view wanted = without_trailing_slashes(folder);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return without_trailing_slashes(line) == wanted;
    });
}

std::vector<std::string> custom_dirs_strings(const Json& document, std::string_view key) {
    std::vector<std::string> strings;
    if (!document.is_object()) {
        return strings;
    }
    const auto found = document.find(key);
    if (found == document.end() || !found->is_array()) {
        return strings;
    }
    for (const Json& entry : *found) {
        if (entry.is_string()) {
            strings.push_back(entry.get<std::string>());
        }
    }
    return strings;
}

// The list is taken by value, so a failed guard leaves the caller's lines as they were.
std::optional<std::vector<std::string>> edit_custom_dirs_lines(std::vector<std::string> lines,
                                                               std::string_view name,
                                                               std::size_t index,
                                                               std::string_view argument) {
    const std::size_t count = lines.size();
    if (name == "up") {
        if (index == 0 || index >= count) {
            return std::nullopt;
        }
        std::swap(lines[index], lines[index - 1]);
    } else if (name == "down") {
        // The first test must precede the sum: the largest std::size_t plus one wraps to 0 and
        // would pass the second test.
        if (index >= count || index + 1 >= count) {
            return std::nullopt;
        }
        std::swap(lines[index], lines[index + 1]);
    } else if (name == "remove") {
        if (index >= count) {
            return std::nullopt;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (name == "add") {
        lines.emplace_back(argument);
    } else if (name == "separator") {
        lines.emplace_back(kCustomDirsSeparatorLine);
    } else if (name != "pick") {
        return std::nullopt;
    }
    return lines;
}

}  // namespace qm
