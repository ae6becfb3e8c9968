#include "core/menu/context/menu_context_sources.h"

#include <algorithm>

#include "core/config/config_defaults.h"
#include "core/util/text.h"

namespace qm {

MenuContextSources menu_context_sources(std::string_view category) {
    if (category == "favor" || category == "super") {
        return {.favorites = true,
                .folders = true,
                .clipboard_path = true,
                .bookmark_tree = MenuBookmarkTreeNeed::WhenFavoritesShow};
    }
    if (category == "file") {
        return {.folders = true, .clipboard_path = true};
    }
    if (category == "reopen") {
        return {.folders = true};
    }
    if (category == "bookmarks") {
        return {.bookmark_tree = MenuBookmarkTreeNeed::Always};
    }
    return {};
}

std::vector<std::string> split_extra_paths(std::string_view text) {
    std::vector<std::string> paths;
    while (true) {
        const std::size_t end = text.find(';');
        const std::string_view part = trim_unicode(text.substr(0, end));
        if (!part.empty()) {
            paths.emplace_back(part);
        }
        if (end == std::string_view::npos) {
            return paths;
        }
        text.remove_prefix(end + 1);
    }
}

std::vector<std::string> collect_unlisted_paths(std::span<const std::string> records,
                                                std::span<const std::string> open,
                                                std::size_t limit) {
    std::vector<std::string> paths;
    for (const std::string& record : records) {
        if (paths.size() >= limit) {
            break;
        }
        if (record.empty() || std::ranges::find(open, record) != open.end()) {
            continue;
        }
        paths.push_back(record);
    }
    return paths;
}

bool favorites_show_bookmark_tree(const MenuGlobalSettings& menu,
                                  std::span<const FavorRecord> favorites,
                                  const BookmarksMenuFavoriteTest& stands_for_bookmarks) {
    if (menu.show_book_marks_menu) {
        return true;
    }
    if (!stands_for_bookmarks) {
        return false;
    }
    return std::ranges::any_of(favorites, [&](const FavorRecord& favorite) {
        return favorite.kind == ClipKind::ActionClipItem && favorite.execute_param.empty() &&
               stands_for_bookmarks(favorite);
    });
}

std::size_t reopen_menu_limit(const UserSettings& user) {
    UserSettings limits = user;
    return static_cast<std::size_t>(clamp_reopen_limits(limits).re_open_menu_limit);
}

}  // namespace qm
