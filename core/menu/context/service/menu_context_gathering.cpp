#include "core/menu/context/service/menu_context_gathering.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/service/favorite_launcher_calls.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/menu/context/favor_menu_rules.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/windows/window_desktop.h"
#include "core/model/tables/payload_tables.h"
#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/shell/clipboard_path/clipboard_path.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "platform/api/environment.h"

namespace qm {
namespace {

// The budget every condition evaluation of one preparation shares.
constexpr std::chrono::milliseconds kConditionBudget{2000};

// The bookmark tree: the launcher's when it answers with one, else the local browser's; none
// when neither has one.
std::shared_ptr<const BookmarkNode> gather_bookmark_tree(const HostCore& host) {
    const bool headless = host_is_headless(host);
    std::optional<BookmarkNode> tree = load_bookmark_tree(
        call_launcher_browser_method(host, kBookmarksTreeMethod),
        [headless] { return read_browser_bookmarks(platform::process_environment(), headless); });
    if (!tree) {
        return nullptr;
    }
    return std::make_shared<const BookmarkNode>(std::move(*tree));
}

// The favorites and the folder records (newest first); a failing read gives an empty list.
struct StoredMenuRecords {
    std::vector<FavorRecord> favorites;
    std::vector<std::string> folder_records;
};

StoredMenuRecords read_stored_records(const HostCore& host, bool with_favorites) {
    StoredMenuRecords records;
    if (!host.store) {
        return records;
    }
    auto store = host.store->lock();
    if (with_favorites) {
        if (auto favorites = read_favorite_records(*store, favorites_context(host).records.get());
            favorites && *favorites) {
            records.favorites = **favorites;
        }
    }
    if (auto paths = select_explorer_record_paths(*store)) {
        records.folder_records = std::move(*paths);
    }
    return records;
}

// The open folders; null when they cannot be listed (not gathered), empty in a headless
// process.
std::shared_ptr<const std::vector<ExplorerWindowEntry>> gather_open_folders(const HostCore& host) {
    if (host_is_headless(host)) {
        return std::make_shared<const std::vector<ExplorerWindowEntry>>();
    }
    auto listed = host.services->explorer_windows->list_explorer_windows();
    if (!listed) {
        return nullptr;
    }
    return std::make_shared<const std::vector<ExplorerWindowEntry>>(std::move(*listed));
}

// The browser's current address from the launcher's current tab; none on any failure.
std::optional<std::string> current_browser_address(const HostCore& host) {
    const auto reply = call_launcher_browser_method(host, kCurrentBrowserTabMethod);
    if (!reply) {
        return std::nullopt;
    }
    std::optional<BrowserTab> tab = parse_browser_tab(*reply);
    if (!tab) {
        return std::nullopt;
    }
    return std::move(tab->url);
}

}  // namespace

MenuBuildContext gather_menu_build_context(const HostCore& host, std::string_view category,
                                           std::string_view extra_path_text,
                                           const BookmarksMenuFavoriteTest& stands_for_bookmarks) {
    const std::string kind = normalize_menu_kind(category);
    const MenuContextSources sources = menu_context_sources(kind);

    MenuBuildContext context = default_menu_source_snapshot();
    context.extra_paths = split_extra_paths(extra_path_text);
    std::size_t closed_limit = 0;
    {
        const auto state = host.state->lock();
        context.custom_path_lines = state->file_menu_paths.lines;
        context.saved_opened_folders = state->file_menu_paths.opened_folders;
        context.file_menu = clone_file_menu_config(state->global_config.file_menu);
        context.menu = state->global_config.menu;
        context.text_actions = state->text_actions;
        context.favor_menu = state->global_config.favor_menu;
        context.favorite_icons = state->global_config.favor.user_icon;
        context.window_to_leave_out = state->overlay_window;
        closed_limit = reopen_menu_limit(state->global_config.user);
    }

    if (sources.bookmark_tree == MenuBookmarkTreeNeed::Always) {
        context.bookmark_tree = gather_bookmark_tree(host);
    }
    if (!sources.folders) {
        return context;
    }

    StoredMenuRecords records = read_stored_records(host, sources.favorites);
    context.favorites = std::move(records.favorites);
    context.explorer_folders = gather_open_folders(host);

    if (sources.clipboard_path) {
        if (const std::optional<std::string> text =
                read_clipboard_text(*host.platform->clipboard, host_is_headless(host))) {
            context.clipboard_path = clipboard_path(*text);
        }
    }
    if (sources.bookmark_tree == MenuBookmarkTreeNeed::WhenFavoritesShow &&
        favorites_show_bookmark_tree(context.menu, context.favorites, stands_for_bookmarks)) {
        context.bookmark_tree = gather_bookmark_tree(host);
    }

    std::vector<std::string> open_paths;
    if (context.explorer_folders) {
        for (const ExplorerWindowEntry& entry : *context.explorer_folders) {
            open_paths.push_back(entry.path);
        }
    }
    context.recently_closed_folders =
        collect_unlisted_paths(records.folder_records, open_paths, closed_limit);
    return context;
}

void resolve_favor_menu_conditions(const HostCore& host, MenuBuildContext& context,
                                   bool ask_address) {
    if (ask_address &&
        favor_menu_rules_need_address(context.favor_menu, target_window_context(context))) {
        context.target_browser_address = current_browser_address(host);
    }
    const auto deadline = std::chrono::steady_clock::now() + kConditionBudget;
    const FavorMenuConditionEvaluator evaluate = [&host, deadline](
                                                     std::string_view expression,
                                                     const Json& variables) -> std::optional<bool> {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds::zero());
        const auto value = evaluate_launcher_expression(*host.services->launcher_link, expression,
                                                        variables, left);
        if (!value || !value->is_boolean()) {
            return std::nullopt;
        }
        return value->get<bool>();
    };
    evaluate_favor_menu_conditions(context.favor_menu, target_window_context(context), evaluate);
}

MenuBuildContext menu_build_context_for_request(
    const HostCore& host, const MenuSessionRequest& request,
    const BookmarksMenuFavoriteTest& stands_for_bookmarks) {
    const std::string kind = normalize_menu_kind(request.kind);
    MenuBuildContext context =
        gather_menu_build_context(host, kind, request.roots, stands_for_bookmarks);
    context.source_window = request.source_window;
    context.target_window = request.target_window;
    if (request.target_window != 0) {
        const WindowDesktop desktop = WindowDesktop::of(*host.platform, host_is_headless(host));
        context.target_identity = std::make_shared<const WindowIdentity>(
            read_window_identity(desktop, request.target_window));
        context.target_is_file_dialog =
            !host_is_headless(host) &&
            host.services->shell_desktop->is_file_dialog_window(request.target_window);
    }
    if (!host_is_headless(host)) {
        const DesktopFileVerbs verbs = host.services->shell_desktop->offered_file_verbs();
        context.file_verbs = FileVerbOffers{.properties = verbs.item_properties,
                                            .open_with = verbs.application_chooser};
    }
    if (kind == "favor" || kind == "super") {
        resolve_favor_menu_conditions(host, context, request.with_browser_tab);
    }
    return context;
}

}  // namespace qm
