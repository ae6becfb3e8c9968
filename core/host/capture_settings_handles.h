#pragma once
// The settings the host shares with the threads that read them without the HostState lock (the
// clipboard monitor's and the folder-history tracker's), as handles both sides hold. HostState
// keeps one set of each; the start of those threads is handed them without the rest of the
// state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/config/records/clip_config.h"
#include "core/config/records/global_config.h"
#include "core/util/guarded.h"

namespace qm {

// The values the clipboard monitor reads on its own thread, shared with the host so that a
// settings change reaches it without the HostState lock.
struct CaptureSettingsHandles {
    std::shared_ptr<std::atomic<bool>> allow_duplicate_copy;
    std::shared_ptr<std::atomic<bool>> clip_monitor_on;
    std::shared_ptr<std::atomic<bool>> collect_ulvoran_steps;
    std::shared_ptr<std::atomic<bool>> ignore_white_space;
    std::shared_ptr<Guarded<std::string>> black_list;
    std::shared_ptr<Guarded<std::string>> text_process_expression;
};

// Handles holding the record's values, for a new host.
CaptureSettingsHandles make_capture_settings_handles(const ClipConfigDto& config);
// Stores the record's values into the handles (a handle that is not there is passed over).
void store_capture_settings(const CaptureSettingsHandles& handles, const ClipConfigDto& config);

// The folder-history settings shared with the Explorer tracker's thread.
struct ReopenHistoryHandles {
    std::shared_ptr<std::atomic<bool>> save_flag;
    std::shared_ptr<std::atomic<std::uint32_t>> history_limit;
};

// Handles holding the user settings' SaveReOpenHistory and ReOpenHistoryLimit, for a new host.
ReopenHistoryHandles make_reopen_history_handles(const UserSettings& user);
// Stores those two values into the handles (a negative limit as 0; a handle that is not there
// is passed over).
void store_reopen_history(const ReopenHistoryHandles& handles, const UserSettings& user);

}  // namespace qm
