#pragma once
// The one writer of the program's JSON files. A batch of files is written all or nothing: each
// file is replaced through a temporary file beside it, and when a later file of the batch fails
// the files already replaced get their old bytes back. The shared configuration files are merged
// (their unknown keys and dialect survive) and never overwritten when their content cannot be
// understood. Messages are in the UI language: they reach the settings window as save errors.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// One file of a batch: the target path and the JSON value to store there.
struct ConfigFileWrite {
    std::filesystem::path path;
    Json value;
    // The top-level fields (in any spelling) the write was asked to set: in a file edited outside
    // the program they take the value's member even where it equals the program's copy.
    std::vector<std::string> fields_set = {};
};

// What a batch write found on disk: the files (their paths as the batch gave them) that held an
// edit made outside the program since the program last loaded or wrote them. The write kept
// that edit in every field the batch did not change; a caller that keeps a record of the file
// reads the file again to see it (until then a later write keeps the edit all the same).
struct ConfigBatchWritten {
    std::vector<std::filesystem::path> kept_outside_edits;

    bool edited_outside(const std::filesystem::path& path) const;
};

// Writes every file of the batch (in batch order) or none of them. The files are written as JSON
// indented by two spaces; a shared configuration file's value is merged into its stored object,
// in the file that locate_config_file finds (an older letter case of its name is written in
// place). A FileMenuConfig.json value without the opened-folders key (kFileMenuOpenedFoldersKey)
// removes the stored list: an absent list means an empty one.
// TextActionData.json's action list is replaced whole, never merged action by action.
// A shared configuration file whose content on disk differs from what the program last loaded
// or wrote (config_file_snapshots.h) was edited outside the program: the write takes the file as
// it is now and changes in it only the fields in which the batch's value differs from the
// program's copy and the entry's fields_set, so a field write keeps the outside edit of every
// other field and wins over it in its own field. A file that is no JSON object by then is refused,
// as ever, and left as it is. Any message means that no file of the batch changed (except a failed
// restore, which the message reports together with the kept backup).
Expected<ConfigBatchWritten, std::string> write_config_batch(
    std::span<const ConfigFileWrite> batch);
Expected<ConfigBatchWritten, std::string> write_config_batch(std::span<const ConfigFileWrite> batch,
                                                             const ReplaceOps& ops);

// write_config_batch without its report.
Expected<void, std::string> save_config_files(std::span<const ConfigFileWrite> batch);
// The same with the given move operations (tests make a move fail).
Expected<void, std::string> save_config_files(std::span<const ConfigFileWrite> batch,
                                              const ReplaceOps& ops);

// Writes one file as a batch of one.
Expected<void, std::string> save_config_file(const std::filesystem::path& path, const Json& value);

}  // namespace qm
