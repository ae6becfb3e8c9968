#pragma once
// The host operations on the shared process-filter preset list: read it, replace it with an
// edited copy, and merge an older front end's own list into it once per source. Writes use
// optimistic concurrency (the caller names the revision it edited) and every successful write
// queues "processFilterPresetsChanged" carrying the reply.

#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// The conflict answer of a save or import naming a revision that is no longer the stored one.
inline constexpr std::string_view kProcessFilterPresetsConflictMessage =
    "进程筛选预设已在另一窗口更新，请重新加载后再保存。";

// clip.processFilterPresets.get: the state of the stored list; writes nothing, queues nothing.
OperationResult<Json> get_process_filter_presets(const HostCore& host, const Json& params);

// clip.processFilterPresets.save: {"expectedRevision", "presets"} replaces the whole list;
// answers the new state (the unchanged state, without a write, when nothing differs).
OperationResult<Json> save_process_filter_presets(const HostCore& host, const Json& params);

// clip.processFilterPresets.import: {"expectedRevision", "origin", "sourceJson"} appends the
// legacy presets whose ids are neither present nor deleted and records the origin; an origin
// already recorded changes nothing.
OperationResult<Json> import_legacy_process_filter_presets(const HostCore& host,
                                                           const Json& params);

// The answer for a legacy source that is not a JSON array of presets: the fixed text followed
// by the reader's description.
std::string format_legacy_presets_error(std::string_view reader_error);

}  // namespace qm
