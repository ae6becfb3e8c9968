#pragma once
// What the filter bar and the process pickers need of the history: the filter view's starting
// values, the applications items were copied from (how many items each, when last seen), and a
// search over those applications that also offers the common shell and terminal programs.
// Nothing is cached: the statistics are computed from the stored history on every call.

#include <cstdint>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// One application of the statistics.
struct SourceProcess {
    std::string exe_name;   // the source process name trimmed and ASCII lower-cased; never empty
    std::string last_seen;  // RFC 3339 UTC text of the latest creation or update time
    std::int64_t item_count = 0;

    bool operator==(const SourceProcess&) const = default;
};

// clip.filterView.get: the category tabs, the sort type and the empty filters the history view
// starts with (params ignored); never fails.
OperationResult<Json> get_filter_view(const HostCore& host, const Json& params);

// clip.sourceProcesses.list: every application of the statistics as a JSON array (params
// ignored); never fails.
OperationResult<Json> list_clip_source_processes(const HostCore& host, const Json& params);

// The applications of the stored history, newest last-seen first (equal times in the order the
// history first names them); empty when the store cannot be read.
std::vector<SourceProcess> compute_source_process_stats(const HostCore& host);

// settings.processOptions.search: the applications whose name contains "q" (or "query"),
// ASCII case ignored, then the matching shell programs not listed yet; at most "limit" (1 to
// 200, default 50) entries. Never fails.
OperationResult<Json> search_process_options(const HostCore& host, const Json& params);

}  // namespace qm
