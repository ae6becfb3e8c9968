#pragma once
// The clip change log: a record, kept by the database file itself, of which clips changed.
//
// In native mode, triggers in the file append a clip's id to the table clip_change_log whenever
// its clip_item row or its usage_info row ("clip_item_" + id) is inserted, updated or deleted,
// whichever program writes the file. Each entry takes the next number of the table's
// AUTOINCREMENT sequence, which SQLite never moves back, not even when entries are deleted; the
// newest number ever given is therefore a generation of the clip rows that outlives the process.
// A copy of the clip rows made at generation g is brought up to date by re-reading the ids
// logged after g, as long as the log still holds every entry after g.
//
// Entries leave the log in two ways, both from the oldest end: the log bounds itself (every
// kClipChangeLogPruneEvery-th entry deletes those older than the newest kClipChangeLogBound),
// and prune_clip_change_log drops what a saved copy no longer needs. So the log always holds an
// unbroken run of numbers ending at the generation, and it reaches back to g exactly when g is at
// least the smallest number in it minus one, or, when it is empty, when g is the generation.
//
// Legacy mode has no log: the older edition's documents are written without these triggers.
// Every function here fails there. The caller holds the store lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/core_error.h"

namespace qm {

struct StoreConnection;

// The newest entries the log keeps; the triggers in the file hold the same numbers.
inline constexpr std::int64_t kClipChangeLogBound = 65536;
// How often the log trims itself: at every entry whose number is a multiple of this. Between
// trims it grows to at most kClipChangeLogBound + kClipChangeLogPruneEvery - 1 entries.
inline constexpr std::int64_t kClipChangeLogPruneEvery = 1024;

// The newest number the log ever gave (0 before its first entry).
Result<std::int64_t> read_clip_change_generation(StoreConnection& connection);

// The distinct ids logged after `generation`, sorted (empty when nothing changed). None when
// the log no longer reaches back to `generation` (entries after it were pruned), or when
// `generation` lies beyond the current one (a number from another database). The generation
// and the ids are read as one snapshot of the file. A caller that saves a copy reads the
// generation before the ids it re-reads, so that a write landing in between is re-read, not
// missed.
Result<std::optional<std::vector<std::string>>> clip_ids_changed_since(StoreConnection& connection,
                                                                       std::int64_t generation);

// Where the clip rows stand: the generation and the id logged under it (none at 0, or once
// trimmed). A copy of the rows is tagged with the point it was read at; two copies at the same
// point of one log hold the same rows.
struct ClipChangePoint {
    std::int64_t generation = 0;
    std::optional<std::string> id;

    bool operator==(const ClipChangePoint&) const = default;
};
Result<ClipChangePoint> read_clip_change_point(StoreConnection& connection);

// The id logged under `seq`; none when no entry of the log has that number (never given, or
// trimmed). A copy saved at generation g keeps the id logged under g too: a file put back from
// an older copy and written on since gives the same numbers to other ids.
Result<std::optional<std::string>> read_clip_change_entry(StoreConnection& connection,
                                                          std::int64_t seq);

// Deletes the entries numbered `through` and below (a copy saved at `through` needs none of
// them). The generation stays. The change journal records it as a write of no clip row, so
// the in-memory copies of the clip rows stay current across it.
Result<void> prune_clip_change_log(StoreConnection& connection, std::int64_t through);

}  // namespace qm
