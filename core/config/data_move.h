#pragma once
// Moving the data to another folder: everything of the current data root is copied into a
// staging folder inside the target, each file read back and compared, the database written as a
// consistent snapshot by the store, and only then put in place. The source is never changed, and
// what the target held before under the same names is kept in a "previous" folder, so a move
// that stops at any point (a crash, kill -9, a full disk) loses nothing: until the data-root file
// names the target, the source stays in effect with all its data.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The staging folder a move fills inside the target; a leftover one is only ever a copy and is
// deleted by the next move.
inline constexpr std::string_view kDataMoveStagingName = ".stowlark-move";
// The prefix of the folder that keeps what the target held under the names a move puts there.
inline constexpr std::string_view kDataMovePreviousPrefix = ".stowlark-previous-";

// How far a move has come; reported after every file and every 4 MiB.
struct DataMoveProgress {
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;

    bool operator==(const DataMoveProgress&) const = default;
};

// Writes a consistent copy of the database to the given new file and checks it; the reason
// when it cannot.
using DatabaseSnapshot = std::function<Expected<void, std::string>(const std::filesystem::path&)>;

struct DataMoveRequest {
    std::filesystem::path source_root;
    std::filesystem::path target_root;
    // Names directly under the source root that are not data (the data-root file).
    std::vector<std::string> skipped_names;
    // The database file directly under the source root ("userdata.db"); it and its journal,
    // WAL and shared-memory files are not copied as files but through `snapshot_database`.
    std::string database_name = "userdata.db";
    // Required when the source holds the database.
    DatabaseSnapshot snapshot_database;
    // Folders directly under the source root whose files the program keeps writing while it
    // runs (the logs): copied as read, without the check that they stayed unchanged.
    std::vector<std::string> live_folders = {"logs"};
    std::function<void(const DataMoveProgress&)> progress;
};

struct DataMoveReport {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    // Where the target's earlier entries of the same names went; none when there were none.
    std::optional<std::filesystem::path> previous_folder;
};

// The progress of a host's running move, for the windows that show it; none while no move
// runs. The move publishes it from its thread, a window reads it on its own.
class DataMoveProgressSlot {
public:
    void publish(const std::optional<DataMoveProgress>& progress);
    std::optional<DataMoveProgress> current() const;

private:
    mutable std::mutex mutex_;
    std::optional<DataMoveProgress> progress_;
};

// Copies, verifies and puts the data in place in the target. Fails, leaving the source as it
// was and the target's earlier content in it or in the previous folder, with the reason: the
// target inside the source (or the other way round), a file that cannot be read or written, a
// copy that reads back differently, a file that changed while it was copied, or the database
// snapshot's own reason.
Expected<DataMoveReport, std::string> move_data_root(const DataMoveRequest& request);

}  // namespace qm
