#pragma once
// The clipboard settings service: the snapshot that windows and API clients read, the one
// routine that changes the live clipboard settings, and the repair the host applies once to the
// record loaded at start-up.
//
// A change runs in one order: the caller holds settings_write_lock; the members are applied to
// a private copy of the record; ClipConfig.json (and GlobalConfig.json for the theme or the
// language) are written as one all-or-nothing batch; only then are the live record and the
// shared capture flags replaced under the HostState lock, the side effects run (Win+V takeover
// and hotkeys, keyboard routing, history trim) and "clipConfigChanged" is queued. A failed
// batch changes nothing live.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/config/records/clip_config.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// --- Pure helpers ---

// Start-up repair of the record read from ClipConfig.json (the host core calls it once, after
// setting clipMonitorOn): edge hide off turns an EdgeHide (or unreadable) dismiss behaviour into
// "Hide"; a record not yet migrated whose display mode is "minimal" gets the appearance slot
// "simple", and is marked migrated; the three window locations collapse onto the first.
// True when the file should be rewritten (slot, dismiss behaviour, migrated flag, second or
// third location, or the per-trigger switch changed; a new spelling of the first location alone
// does not count).
bool normalize_loaded_clip_config(ClipConfigDto& record);

// The record as ClipConfig.json stores it: every member but "clipMonitorOn", which only the
// running host changes. Fails with a message when a text is not valid UTF-8.
Expected<Json, std::string> clip_config_file_value(const ClipConfigDto& record);

// The list layout the appearance slot stands for: "simple" gives "minimal", "custom" the custom
// appearance's layout (or "minimal" without one), anything else "standard".
std::string effective_list_display_mode(const ClipConfigDto& record);

// "minimal" (trimmed, any ASCII letter case) stays "minimal"; anything else is "standard".
std::string normalize_list_layout(std::string_view text);

// The theme as GlobalConfig.json stores it: "Dark", "Light", "Custom", anything else "Auto".
std::string normalize_theme_mode(std::string_view text);

// Sets the three window locations to the canonical name of the first (an unreadable one counts
// as "MouseRightBottom") and turns the per-trigger locations off.
void collapse_window_locations(ClipConfigDto& record);

// Applies the list-appearance members of an update (slot, custom appearance, display mode).
// A payload that is not an object changes nothing.
void apply_list_appearance_update(ClipConfigDto& record, const Json& payload);

// --- Service ---

// The settings snapshot: the live record with the global appearance laid over it, the custom
// appearance completed, the effective display mode and the store's pin counts (0 and 0 when the
// store cannot count); the migration and per-trigger location members are left out.
Json get_clip_config(const HostCore& core);

// Applies an update payload to the clipboard settings. `from_settings_form` selects the members
// and normalisations of the settings form; otherwise those of clip.config.update. The entries of
// this update are appended to `batch`, which may already hold a caller's entries: the whole
// batch is written at once, and nothing live changes unless it was. The caller must hold
// settings_write_lock.
Expected<void, std::string> apply_clip_config_update(const HostCore& core, const Json& payload,
                                                     bool from_settings_form,
                                                     std::vector<ConfigFileWrite>& batch);

// The unpinned clips a history limit of `limit` would remove now (0 when the history fits, or
// when the store cannot count): what the settings window asks the user about before it lowers
// the limit.
std::int64_t clips_beyond_history_limit(const HostCore& core, std::int64_t limit);

// Method clip.config.get.
Json get_clip_config_request(const HostCore& core);

// Method clip.config.update: takes settings_write_lock; absent or null params fail with
// "Request body is required."; otherwise the params are the payload. Replies {"ok": true}.
OperationResult<Json> update_clip_config_request(const HostCore& core, const Json& params);

}  // namespace qm
