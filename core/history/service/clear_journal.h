#pragma once
// The on-disk record of the pending history clear. A confirmed clear must survive the process:
// the record is written and flushed before the clear is reported started, removed by its undo
// and after its commit, so a clear interrupted by an exit or a kill is carried out at the next
// start instead of silently coming back.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/pending_history_clear.h"
#include "core/util/expected.h"

namespace qm {

// The clear a journal holds: what the next start needs to finish it.
struct JournaledClear {
    std::string clear_id;
    bool non_top = false;
    std::vector<std::string> ids;

    bool operator==(const JournaledClear&) const = default;
};

// Where the data root keeps the journal of its pending clear.
std::filesystem::path clear_journal_path(const std::filesystem::path& data_root);

// Where a journal that could not be used is set aside, so that it is not read again.
std::filesystem::path rejected_clear_journal_path(const std::filesystem::path& data_root);

// The journal's text for `clear`, pending in the data root `data_root`.
std::string encode_clear_journal(const PendingHistoryClear& clear,
                                 const std::filesystem::path& data_root);

// The clear a journal text holds; the reason when it is not a journal or belongs to another data
// root than `data_root` (a folder other than it, a copy of it included; the same folder named
// through a symbolic link is the same root).
Expected<JournaledClear, std::string> decode_clear_journal(std::string_view text,
                                                           const std::filesystem::path& data_root);

// Replaces the journal of the data root by `clear`, durably (flushed, its folder too); the
// system's error text when that fails, the earlier journal then stays.
Expected<void, std::string> write_clear_journal(const PendingHistoryClear& clear,
                                                const std::filesystem::path& data_root);

// Removes the data root's journal durably; no journal is fine; the system's error text when it
// stays.
Expected<void, std::string> remove_clear_journal(const std::filesystem::path& data_root);

// The text of the data root's journal; none when there is none; the system's error text when it
// cannot be read.
Expected<std::optional<std::string>, std::string> read_clear_journal(
    const std::filesystem::path& data_root);

// Moves the data root's journal to the rejected path (replacing an older one); the system's error
// text when it stays.
Expected<void, std::string> set_aside_clear_journal(const std::filesystem::path& data_root);

}  // namespace qm
