#include "core/favorites/context/favorites_context.h"

#include <utility>

#include "core/config/data_layout.h"
#include "core/config/ui_language/unavailable.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/drafts/collect_draft_table.h"
#include "core/favorites/panel/panel_state.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/model/change_payloads.h"

namespace qm {

FavoritesContext::FavoritesContext()
    : records(std::make_shared<FavoriteRecordsCache>()),
      collect_drafts(std::make_shared<CollectDraftTable>()),
      drag_lock(std::make_shared<std::mutex>()),
      panel(std::make_shared<Guarded<PanelState>>()),
      layout(std::make_shared<const DataLayout>()),
      events(std::make_shared<const DroppingFavoritesEventSink>()),
      host(std::make_shared<const UnavailableFavoritesHostCalls>()) {}

void emit_favorites_changed(const FavoritesContext& favorites,
                            std::span<const std::string> upsert_ids,
                            std::span<const std::string> removed_ids) {
    favorites.events->emit("favoritesChanged",
                           build_favorites_changed_payload(upsert_ids, removed_ids));
}

FavoritesHostCalls::~FavoritesHostCalls() = default;

FavorSettings UnavailableFavoritesHostCalls::favor_settings() const {
    return FavorSettings{};
}

void UnavailableFavoritesHostCalls::replace_favor_settings(FavorSettings /*settings*/) const {}

PanelSettings UnavailableFavoritesHostCalls::panel_settings() const {
    return PanelSettings{};
}

ClipboardSnapshot UnavailableFavoritesHostCalls::read_clipboard_snapshot() const {
    return {};
}

std::optional<ClipRecord> UnavailableFavoritesHostCalls::capture_snapshot_item(
    const ClipboardSnapshot& /*snapshot*/) const {
    return std::nullopt;
}

Expected<Json, std::string> UnavailableFavoritesHostCalls::call_launcher_browser_method(
    std::string_view /*method*/) const {
    return std::unexpected(operation_unavailable_message("Calling the launcher"));
}

FavoritesEventSink::~FavoritesEventSink() = default;

void DroppingFavoritesEventSink::emit(std::string /*name*/, Json /*payload*/) const {}

}  // namespace qm
