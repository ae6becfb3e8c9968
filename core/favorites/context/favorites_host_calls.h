#pragma once
// What the favorites ask of the rest of the host, as one narrow interface: the favorites and
// favorite-panel settings the host keeps live with the other configuration records, the
// clipboard's snapshot and its capture, and the outside launcher's browser methods. The host start
// installs the host's implementation in the favorites context; a context made without a host has
// UnavailableFavoritesHostCalls.

#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/config/records/favor_settings.h"
#include "core/config/records/global_config.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class FavoritesHostCalls {
public:
    virtual ~FavoritesHostCalls();

    // The live favorites settings (FavorConfig.json as last loaded or written).
    virtual FavorSettings favor_settings() const = 0;
    // Replaces the live favorites settings with the ones just written to their file.
    virtual void replace_favor_settings(FavorSettings settings) const = 0;
    // The live favorite-panel settings of the general configuration.
    virtual PanelSettings panel_settings() const = 0;
    // The clipboard as one snapshot: empty when the process runs headless, when the clipboard
    // cannot be read or when it is empty.
    virtual ClipboardSnapshot read_clipboard_snapshot() const = 0;
    // The item a capture makes of the snapshot, with the capture settings as they are now; none
    // when the capture keeps nothing of it.
    virtual std::optional<ClipRecord> capture_snapshot_item(
        const ClipboardSnapshot& snapshot) const = 0;
    // Calls `method` without parameters on the connected launcher session and waits at most
    // 4 s: its result, or the link's error unchanged; open_tabs_unavailable_text() without one.
    virtual Expected<Json, std::string> call_launcher_browser_method(
        std::string_view method) const = 0;
};

// No host: the default settings of both records, a replacement that is dropped, and a launcher call that fails
// with "Calling the launcher is not available in this process.".
class UnavailableFavoritesHostCalls final : public FavoritesHostCalls {
public:
    FavorSettings favor_settings() const override;
    void replace_favor_settings(FavorSettings settings) const override;
    PanelSettings panel_settings() const override;
    ClipboardSnapshot read_clipboard_snapshot() const override;
    std::optional<ClipRecord> capture_snapshot_item(
        const ClipboardSnapshot& snapshot) const override;
    Expected<Json, std::string> call_launcher_browser_method(
        std::string_view method) const override;
};

// Where the favorites' change events go ("favoritesChanged"). A sink takes no lock the
// favorites hold, so they emit with their own locks held or released alike.
class FavoritesEventSink {
public:
    virtual ~FavoritesEventSink();
    virtual void emit(std::string name, Json payload) const = 0;
};

// Drops every event (a context made without a host).
class DroppingFavoritesEventSink final : public FavoritesEventSink {
public:
    void emit(std::string name, Json payload) const override;
};

}  // namespace qm
