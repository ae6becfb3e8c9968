#pragma once
// What the collect, panel and menu verbs ask of services that live elsewhere: the favorites
// service (the panel's folder, showing and hiding the panel, collect drafts), the super menu,
// and the sources of a collected item (the selection of the application in front, the browser's
// current page, showing the history window for the application in front). Each has a "not
// available" form that fails with a clear text, never with a silent success.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The favorites service as the verbs and the favorites window's jobs ask it.
class FavoriteServices {
public:
    virtual ~FavoriteServices();

    // The folder the panel verb shows for an id: as a rule the trimmed id; for an empty id, or
    // a numeric one that names no stored favorite, the default favorites folder; empty when
    // there is none. Never fails.
    virtual std::string resolve_panel_folder_for_verb(const HostCore& host,
                                                      std::string_view id) const = 0;
    // Shows the favorite panel on the folder; the result carries "shown". On failure the
    // service has shown its own warning toast.
    virtual Expected<Json, std::string> show_panel_for_verb(const HostCore& host,
                                                            std::string_view folder_id) const = 0;
    // Opens the favorite panel on the params {favorId, folderId} (both optional; an empty
    // object opens the default panel); the result carries "shown".
    virtual Expected<Json, std::string> show_favor_panel(const HostCore& host,
                                                         const Json& params) const = 0;
    // Hides the favorite panel.
    virtual Expected<void, std::string> hide_favor_panel(const HostCore& host) const = 0;
    // Keeps the item as a collect draft; the draft's id.
    virtual Expected<std::string, std::string> create_collect_draft(
        const HostCore& host, const FavorRecord& item) const = 0;
    // favor.collectDraft.commit: params {draftId, parentId, title, icon, content,
    // insertIndex}; saves the draft as a favorite of the folder at that position. Fails with
    // "parentId is required.", "Invalid parent folder." or "Draft not found or expired.".
    virtual Expected<Json, std::string> commit_collect_draft(const HostCore& host,
                                                             const Json& params) const = 0;
    // Favorites from typed text: params {parentId (or null), text, lineByLine}; with lineByLine
    // each non-empty line becomes a favorite of the folder. The reply carries "createdIds".
    virtual Expected<Json, std::string> add_favor_text_items(const HostCore& host,
                                                             const Json& params) const = 0;
    // Copies the history item params {id} into the favorites (where copied history items go)
    // and announces favoritesChanged.
    virtual Expected<Json, std::string> add_clip_to_favorites(const HostCore& host,
                                                              const Json& params) const = 0;
};

// No favorites service: the folder is the trimmed id, and the operations fail with
// "... is not available in this process.".
class UnavailableFavoriteServices final : public FavoriteServices {
public:
    std::string resolve_panel_folder_for_verb(const HostCore& host,
                                              std::string_view id) const override;
    Expected<Json, std::string> show_panel_for_verb(const HostCore& host,
                                                    std::string_view folder_id) const override;
    Expected<Json, std::string> show_favor_panel(const HostCore& host,
                                                 const Json& params) const override;
    Expected<void, std::string> hide_favor_panel(const HostCore& host) const override;
    Expected<std::string, std::string> create_collect_draft(const HostCore& host,
                                                            const FavorRecord& item) const override;
    Expected<Json, std::string> commit_collect_draft(const HostCore& host,
                                                     const Json& params) const override;
    Expected<Json, std::string> add_favor_text_items(const HostCore& host,
                                                     const Json& params) const override;
    Expected<Json, std::string> add_clip_to_favorites(const HostCore& host,
                                                      const Json& params) const override;
};

// The super menu as the menu verb opens it.
class SuperMenus {
public:
    virtual ~SuperMenus();

    // Opens the super menu of `kind` (with the ";"-separated `roots`, empty: the kind's own)
    // over `target` (0: none), from `source` (0: none); its reply ("action", "sessionId", ...).
    virtual Expected<Json, std::string> open_super_menu(const HostCore& host, std::string_view kind,
                                                        std::string_view roots,
                                                        std::uint64_t source,
                                                        std::uint64_t target) const = 0;
};

// No super menu: "Opening the super menu is not available in this process.".
class UnavailableSuperMenus final : public SuperMenus {
public:
    Expected<Json, std::string> open_super_menu(const HostCore& host, std::string_view kind,
                                                std::string_view roots, std::uint64_t source,
                                                std::uint64_t target) const override;
};

// Where collected items come from.
class CollectSources {
public:
    virtual ~CollectSources();

    // Activates the window whose selection is collected, copies the selection and builds a clip
    // item from the clipboard as a capture does: none when nothing can be built (the clipboard
    // did not change, or its content gives no item); the text for the user when the copy failed.
    virtual Expected<std::optional<ClipRecord>, std::string> capture_selection_item(
        const HostCore& host) const = 0;
    // The browser's current tab as the launcher describes it (read by parse_browser_tab).
    virtual Expected<Json, std::string> current_browser_tab(const HostCore& host) const = 0;
};

// The browser-tab failure text of the launcher link, the one answer without a launcher.
inline constexpr std::string_view kBrowserTabUnavailableText =
    "无法获取浏览器标签，请确认 Ulvoran 插件与浏览器扩展已连接";

// No sources: copying the selection fails with "... is not
// available in this process."; the browser tab fails with kBrowserTabUnavailableText.
class UnavailableCollectSources final : public CollectSources {
public:
    Expected<std::optional<ClipRecord>, std::string> capture_selection_item(
        const HostCore& host) const override;
    Expected<Json, std::string> current_browser_tab(const HostCore& host) const override;
};

}  // namespace qm
