#pragma once
// The history list's source in the live process: pages from the host's history search and
// clip configuration updates through clip.config.update, both on the running native host
// service. Its methods are called from the UI framework's background executor.

#include <memory>

#include "ui/lists/history_query.h"

namespace qm {

struct NativeHostService;

// The live source over the shared service (held for the source's lifetime, as every window
// holds it). Pages are load_history_page's; configuration updates are clip.config.update's
// payloads ({"autoSortAfterPaste": bool}, list-appearance patches such as
// {"clipListLayoutDensity": "relaxed"}), refused with "Native host is shutting down." once
// shut-down has begun, or with the update's error text.
std::shared_ptr<HistoryListSource> make_live_history_source(
    std::shared_ptr<NativeHostService> service);

}  // namespace qm
