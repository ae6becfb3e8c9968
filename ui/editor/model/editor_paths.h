#pragma once
// The list logic of the editor window's file-paths page: the file name a row shows, the sort
// key and order, the moves of a row (buttons, Alt+Up/Down, drag and drop), the count in the
// page title, the parser of pasted or bulk-typed path lists and the merge that appends only the
// paths the list does not hold yet. The page (editor_file_paths.h) and the importers
// (editor_path_import.h) do the bookkeeping around these steps; nothing here touches a file.
//
// Keys: a path's key for the merge is the path trimmed of Unicode white space; a drive or share
// path (the Windows forms stored clips carry) is also mapped to its full Unicode lower case, as
// its file system ignores case (so "C:\Data\A.txt" and " c:\data\a.txt " are one path), while
// "/home/u/Report.txt" and "/home/u/report.txt" are two files here. The sort key is the
// lower-cased file name alone. All pure; the window calls it on the UI thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/editor/model/editor_types.h"

namespace qm {

// The text after the last separator of a path, the whole path when it has none (empty when the
// path ends with one): "/" or "\" in a drive or share path, "/" alone in any other (a backslash
// is part of a Linux file name).
std::string_view editor_path_file_name(std::string_view path);

// A row's caption: its file name, or "新路径" / "New path" when that is empty.
std::string path_row_label(std::string_view path);

// The merge key of a path: trimmed of Unicode white space; full lower case for a drive or share
// path only.
std::string path_key(std::string_view path);

// The sort key of a path: its file name in full lower case.
std::string path_sort_key(std::string_view path);

// Sorts the paths by their sort keys, byte by byte (a prefix first), keeping the order of equal
// keys. Ascending only, so sorting again changes nothing.
void sort_file_paths(std::vector<std::string>& paths);

// The number of paths that are not blank: what the page title counts.
std::size_t count_listed_paths(const std::vector<std::string>& paths);

// A row button: delta 0 removes row `index`, -1 and +1 swap it with its neighbour. False (and
// nothing changed) when the row or its neighbour lies outside the list.
bool move_file_path(std::vector<std::string>& paths, std::size_t index, int delta);

// Alt+Up (`up`) or Alt+Down on row `index`: the row's new index after the swap, or none when
// the key has no row to swap with (the first row up, the last one down) and passes on.
std::optional<std::size_t> keyboard_move_file_path(std::vector<std::string>& paths,
                                                   std::size_t index, bool up);

// The marker (PathDropMarker of editor_types.h) for a pointer over row `row` whose vertical extent
// is [top, top + height]: before when the pointer lies above the row's middle, else after.
PathDropMarker path_drop_marker_at(std::size_t row, float pointer_y, float top, float height);

// A drop of the row at `source` on row `target` with the marker read at the drop: the target
// moves past the row for a marker naming it with side after, then the path moves from source to
// target. The index the moved path ends at (to focus), also when the order did not change; none
// when the source or the dropped-on row lies outside the list (nothing changed).
std::optional<std::size_t> drop_file_path(std::vector<std::string>& paths, std::size_t source,
                                          std::size_t target, const PathDropMarker& marker);

// Splits a pasted or typed list into paths: at every line feed, then at every comma; each part
// trimmed of Unicode white space, empty parts dropped, and a part kept only when no earlier
// kept part has its key (path_key). The parts keep their letter case, in order of first appearance.
std::vector<std::string> parse_path_list_text(std::string_view text);

// Appends, in order, every incoming path whose key is not among the keys of the list (nor of a
// path appended before it), unchanged (not trimmed). The paths already listed keep their order.
// Returns how many were appended.
std::size_t merge_path_list(std::vector<std::string>& paths,
                            const std::vector<std::string>& incoming);

}  // namespace qm
