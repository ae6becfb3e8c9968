/*
 * Works directly on the caller's vector of path strings, each of which may be blank or untidy, and
 * keeps no state between calls. Two derived strings drive the list: one from path_key decides
 * whether two paths are the same, and one from path_sort_key decides their order; neither is
 * written back into the list. The row moves check their indexes before they touch the vector, so a
 * refused call leaves it as it was. Typed text passes through parse_path_list_text, and
 * merge_path_list tells duplicates apart by the same key.
 */
#include "ui/editor/model/editor_paths.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/search/matching/text_match.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

// A drive or share path: the form stored clips and peers carry, whose file system ignores
// letter case and takes "\" and "/" alike. Anything else is a path of this system, where a
// backslash is a character of a name.
bool is_windows_form(std::string_view path) {
    return has_drive_prefix(path) || has_network_prefix(path);
}

}  // namespace

std::string_view editor_path_file_name(std::string_view path) {
    // "C:\a/b.txt" gives "b.txt", while "/home/u/a\b.txt" gives "a\b.txt".
    const auto separator = path.find_last_of(is_windows_form(path) ? "/\\" : "/");
    // For a path ending in a separator, separator + 1 equals the size, where substr is still valid
    // and gives an empty view. The result points into the caller's path and must not outlive it.
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string path_row_label(std::string_view path) {
    const std::string_view name = editor_path_file_name(path);
    if (name.empty()) {
        return std::string(process_ui_text("新路径", "New path"));
    }
    return std::string(name);
}

std::string path_key(std::string_view path) {
    // Trimmed before the form is tested, since a leading blank would stand in front of the drive
    // or share prefix.
    const std::string_view trimmed = trim_unicode(path);
    return is_windows_form(trimmed) ? lower_case_chars(trimmed) : std::string(trimmed);
}

std::string path_sort_key(std::string_view path) {
    return lower_case_chars(editor_path_file_name(path));
}

void sort_file_paths(std::vector<std::string>& paths) {
    if (paths.size() < 2) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(paths.size());
    for (auto& path : paths) {
        // std::move is only a cast here: the key is computed in full before the pair's constructor
        // takes the string over.
        keyed.emplace_back(path_sort_key(path), std::move(path));
    }
    // std::string compares its bytes as unsigned chars, a prefix first: the order of UTF-8 keys.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        paths[i] = std::move(keyed[i].second);
    }
}

std::size_t count_listed_paths(const std::vector<std::string>& paths) {
    return static_cast<std::size_t>(std::count_if(
        paths.begin(), paths.end(), [](const std::string& path) { return !is_blank(path); }));
}

bool move_file_path(std::vector<std::string>& paths, std::size_t index, int delta) {
    if (index >= paths.size()) {
        return false;
    }
    // Handled before the neighbour checks, so the only row of a list can be removed too.
    if (delta == 0) {
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    if (delta != -1 && delta != 1) {
        return false;
    }
    // Index 0 has to stop here, because index - 1 would wrap round in an unsigned type.
    if (delta == -1 && index == 0) {
        return false;
    }
    const std::size_t other = delta == -1 ? index - 1 : index + 1;
    if (other >= paths.size()) {
        return false;
    }
    std::swap(paths[index], paths[other]);
    return true;
}

std::optional<std::size_t> keyboard_move_file_path(std::vector<std::string>& paths,
                                                   std::size_t index, bool up) {
    if (index >= paths.size()) {
        return std::nullopt;
    }
    if (up) {
        if (index == 0) {
            return std::nullopt;
        }
        std::swap(paths[index], paths[index - 1]);
        return index - 1;
    }
    if (index + 1 >= paths.size()) {
        return std::nullopt;
    }
    std::swap(paths[index], paths[index + 1]);
    return index + 1;
}

PathDropMarker path_drop_marker_at(std::size_t row, float pointer_y, float top, float height) {
    // With top 40 and height 30 the middle is 55: a pointer at 54 gives before, one at exactly 55
    // gives after.
    const float middle = top + height / 2.0f;
    return PathDropMarker{.index = row,
                          .side = pointer_y < middle ? PathDropSide::Before : PathDropSide::After};
}

std::optional<std::size_t> drop_file_path(std::vector<std::string>& paths, std::size_t source,
                                          std::size_t target, const PathDropMarker& marker) {
    // The checked index is the row itself: after the last row, target becomes paths.size(), which
    // is a valid place to drop.
    const std::size_t dropped_on = target;
    if (marker.side == PathDropSide::After && marker.index == target) {
        ++target;
    }
    if (source >= paths.size() || dropped_on >= paths.size()) {
        return std::nullopt;
    }
    // Erasing the source shifts the later rows down by one. In {A, B, C, D}, dropping A after C
    // makes target 3, then 2, and gives {B, C, A, D}.
    if (source < target) {
        --target;
    }
    if (source != target) {
        std::string moved = std::move(paths[source]);
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(source));
        paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
    }
    return target;
}

std::vector<std::string> parse_path_list_text(std::string_view text) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> keys;
    std::size_t line_start = 0;
    while (line_start <= text.size()) {
        // The last line has no line feed, so min turns npos into the size; line_start then passes
        // the size and the loop ends. The segments below end the same way.
        const auto line_end = std::min(text.find('\n', line_start), text.size());
        const std::string_view line = text.substr(line_start, line_end - line_start);
        std::size_t segment_start = 0;
        while (segment_start <= line.size()) {
            const auto segment_end = std::min(line.find(',', segment_start), line.size());
            // Trimming also takes off the carriage return that a CRLF line keeps at its end.
            const std::string_view segment =
                trim_unicode(line.substr(segment_start, segment_end - segment_start));
            if (!segment.empty() && keys.insert(path_key(segment)).second) {
                kept.emplace_back(segment);
            }
            segment_start = segment_end + 1;
        }
        line_start = line_end + 1;
    }
    return kept;
}

std::size_t merge_path_list(std::vector<std::string>& paths,
                            const std::vector<std::string>& incoming) {
    std::unordered_set<std::string> keys;
    keys.reserve(paths.size() + incoming.size());
    for (const auto& path : paths) {
        keys.insert(path_key(path));
    }
    std::size_t appended = 0;
    for (const auto& path : incoming) {
        // Blank paths share the empty key, so an incoming one is appended only when the list holds
        // no blank row yet.
        if (keys.insert(path_key(path)).second) {
            paths.push_back(path);
            ++appended;
        }
    }
    return appended;
}

}  // namespace qm
