#pragma once
// A folder's entries as the file menu lists them: read whole, filtered by the file menu's
// settings (name pattern, what to show, hidden entries), split into folders and files when
// asked, and ordered by the chosen sort key. Each entry's metadata is its own (links are not
// followed; a link counts as a file whatever it points to).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/global_config.h"

namespace qm::menu_files {

// The three times of an entry in nanoseconds since 1970-01-01 UTC. A time the file system does
// not keep (the birth time on some) is 0, the value an entry without metadata sorts by.
struct FileTimes {
    std::int64_t creation = 0;
    std::int64_t last_access = 0;
    std::int64_t last_write = 0;
    bool operator==(const FileTimes&) const = default;
};

// One entry of a listing: its full path and, when its metadata could be read, its times.
struct FolderEntry {
    std::string path;
    std::optional<FileTimes> times;
    bool is_directory = false;        // a folder (never a link)
    bool is_link = false;             // a symbolic link, whatever it points at
    bool leads_to_directory = false;  // a folder, or a link that leads to one
    bool operator==(const FolderEntry&) const = default;
};

// The times of the path's own metadata (statx without following links; the birth time when
// the file system has it); none when it cannot be read.
std::optional<FileTimes> read_file_times(const std::string& path);

// Sort keys: 0 the listing's order, 1 by name, 2 by creation, 3 by last access, 4 by last write
// time (newest first). The listing's order is the file system's, which follows no rule a
// reader sees, so keys 0 and 1 both give the reading order of the last components and the time
// keys reorder that stably; an entry without times sorts as 1970-01-01.
enum class FolderSortKey : std::uint8_t {
    Listing = 0,
    Name = 1,
    Creation = 2,
    Access = 3,
    Write = 4
};

// The key of a FileSortType text: "name", "createtime", "accesstime", "edittime" in any ASCII
// letter case; anything else the listing's order.
FolderSortKey folder_sort_key(std::string_view file_sort_type);

void sort_folder_entries(std::vector<FolderEntry>& entries, FolderSortKey key);
// Whether name `a` reads before `b`: runs of digits compare by their value (file2 before
// file10), other bytes with ASCII letters folded; names alike that way by their bytes.
bool name_reads_before(std::string_view a, std::string_view b);
// The time orderings alone (keys 2 to 4; any other key leaves the list as it is): stable and
// descending, an entry moves before another only when its key is strictly greater.
void order_file_entries_by_time(std::vector<FolderEntry>& entries, FolderSortKey key);

// Whether a name, lowered in ASCII, matches a prepared filter (trimmed, "*" when empty, lowered):
// "*.ext" matches names ending in ".ext"; any other filter, stripped of its stars, matches the
// names that contain it ("" matches all).
bool name_matches_filter(std::string_view lowered_name, std::string_view filter);
// The filter of a FileSearchParttern text, prepared as above.
std::string prepare_name_filter(std::string_view pattern);

// The folder's entries, filtered and ordered by the settings (FileSearchParttern, ShowType,
// ShowHiddenFiles, SplitDirAndFile, FileSortType); empty when the folder cannot be read. Split,
// a link that leads to a folder stands among the folders.
// Entries whose metadata cannot be read are left out.
std::vector<FolderEntry> list_folder_entries(std::string_view folder,
                                             const FileMenuSettings& settings);

}  // namespace qm::menu_files
