#pragma once
// The favorites' own context: everything the favorites operations touch, handed to them by the
// host start instead of the whole host. Copies share every part; copy it freely into threads
// and tasks.
//
// Lock order: the drag lock (before the host's HostState lock, which the host calls take for a
// settings read or write), then the collect-draft table's lock, then the store lock; the panel
// state's lock is taken inside the HostState lock where the two are read together (the host's
// order). The event sink and the host calls take no lock the favorites hold.

#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "core/store/shared_store.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace spdlog {
class logger;
}

namespace qm {

struct DataLayout;
struct PanelState;
class CollectDraftTable;
class FavoriteRecordsCache;
class FavoritesEventSink;
class FavoritesHostCalls;

struct FavoritesContext {
    // A context of no host: a fresh records cache, draft table, drag lock and panel state, no
    // store, an empty data layout, no log, a sink that drops events and host calls that give
    // the default settings and are otherwise not available.
    FavoritesContext();

    // The favorites of the last full read, used while the store keeps their change stamp; the
    // super menu's favorites nodes read through it too.
    std::shared_ptr<FavoriteRecordsCache> records;
    // The collect drafts waiting for their folder, behind the table's own lock.
    std::shared_ptr<CollectDraftTable> collect_drafts;
    // Held for the whole run of a drag, its undo, a drag-revision read and a tree snapshot, so
    // that none of them sees another halfway; taken before every other lock.
    std::shared_ptr<std::mutex> drag_lock;
    // The favorite panel's window state behind its own lock (core/favorites/panel/
    // panel_state.h); the input routing reads the same state.
    std::shared_ptr<Guarded<PanelState>> panel;
    // The store behind its own lock, the data root's layout and the log.
    SharedStore store;
    std::shared_ptr<const DataLayout> layout;
    std::shared_ptr<spdlog::logger> log;
    // Where the favorites' change events go; it needs no host lock.
    std::shared_ptr<const FavoritesEventSink> events;
    // What the favorites ask of the rest of the host.
    std::shared_ptr<const FavoritesHostCalls> host;
};

// Builds the "favoritesChanged" payload (its "upsertIds" are the changed ids) and emits it
// through the context's sink.
void emit_favorites_changed(const FavoritesContext& favorites,
                            std::span<const std::string> upsert_ids,
                            std::span<const std::string> removed_ids = {});

}  // namespace qm
