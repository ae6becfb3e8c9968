#pragma once
// The history search (clip.items.search): one page of the clipboard history, filtered by type,
// pin state, text, source process, usage and creation time, in history order or, with a text
// query, by match rank. It lists from light rows when there is no query, ranks every record for
// a query (caching the ranked ids of the last query), and scans every record when a
// creation-time window is set. The history's in-memory copies (history_index.h) stand in for
// the store whenever the store's change stamp says they are current.

#include <chrono>
#include <string>

#include "core/history/history_search_cache.h"

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// The reply {items, hits, total, skip, take, hasMore, nextSkip} for the params (null when the
// request has none), or the error text.
OperationResult<Json> search_clip_items(const HostCore& host, const Json* params);

// The same reply computed straight from the store every time, without the in-memory copies
// (the ranked-id slot is still used); the reference the cached search must equal.
OperationResult<Json> search_clip_items_uncached(const HostCore& host, const Json* params);

// How long searching must have paused before the memory its workers left behind is trimmed: a
// trim takes some milliseconds and would slow a typing user down.
inline constexpr std::chrono::milliseconds kSearchMemoryQuietPeriod{1000};

// Gives the memory that searches left in the allocator's arenas back to the system once no
// search has run for kSearchMemoryQuietPeriod; true when it trimmed. Then it also queues the
// writing of the index file when one is due (request_index_file_write): a write costs some
// hundred milliseconds of a processor, which a typing user should not compete with. Run by the
// periodic host maintenance, never on a search's path.
bool trim_search_memory_when_quiet(HistorySearchCache& cache,
                                   std::chrono::steady_clock::time_point now);

}  // namespace qm
