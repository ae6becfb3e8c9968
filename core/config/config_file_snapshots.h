#pragma once
// What the program last knew of each configuration file: the JSON value a loader took into a
// record, or the value the batch writer wrote. A write compares the file on disk with it to tell
// an edit made outside the program (by the user, in an editor) from what the program itself put
// there, so that the write changes only what the program changed and keeps the outside edit.
// Readers that only look at a file (the damage watch) leave the snapshot alone: a change they see
// has not reached the program's records.

#include <filesystem>
#include <optional>

#include "core/util/json.h"

namespace qm {

// Records `value` as the content of `file` that the program now holds.
void remember_config_file_snapshot(const std::filesystem::path& file, Json value);

// The content of `file` last recorded, or none when the program never loaded or wrote it.
std::optional<Json> config_file_snapshot(const std::filesystem::path& file);

}  // namespace qm
