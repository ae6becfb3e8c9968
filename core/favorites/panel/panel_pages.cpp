#include "core/favorites/panel/panel_pages.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/panel_presentation.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"

namespace qm {
namespace {

const FavorRecord* find_record(std::span<const FavorRecord> records, std::string_view id) {
    for (const FavorRecord& record : records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

const FavorRecord* find_folder(std::span<const FavorRecord> records, std::string_view id) {
    for (const FavorRecord& record : records) {
        if (record.id == id && record.is_folder) {
            return &record;
        }
    }
    return nullptr;
}

Json panel_entry(const FavorRecord& folder, const UserIcon& icons) {
    Json entry = Json::object();
    entry["favorItemId"] = folder.id;
    entry["title"] = favorite_display_title(folder);
    entry["icon"] = favorite_item_icon(folder, icons);
    return entry;
}

// The navigation walk of one build: its children index, the first folder record of each id,
// and the chain of folders being expanded.
class NavigationWalk {
public:
    NavigationWalk(std::span<const FavorRecord> records, const UserIcon& icons)
        : icons_(icons), children_(build_favorite_children_map(records)) {
        for (const FavorRecord& record : records) {
            if (record.is_folder) {
                folders_.try_emplace(record.id, &record);
            }
        }
    }

    Json collect(const FavorRecord& folder) {
        Json entries = Json::array();
        if (!path_.insert(folder.id).second) {
            // Already expanded higher up on this path: the id stays in the set.
            return entries;
        }
        if (const auto list = children_.find(folder.id); list != children_.end()) {
            for (const std::string& id : list->second) {
                if (const auto child = folders_.find(id); child != folders_.end()) {
                    Json entry = panel_entry(*child->second, icons_);
                    entry["children"] = collect(*child->second);
                    entries.push_back(std::move(entry));
                }
            }
        }
        path_.erase(folder.id);
        return entries;
    }

private:
    const UserIcon& icons_;
    const FavoriteChildrenMap children_;
    std::unordered_map<std::string_view, const FavorRecord*> folders_;
    std::unordered_set<std::string> path_;
};

bool is_detached_orphan(const FavorRecord& record) {
    return !record.is_folder && !record.parent_id;
}

std::vector<const FavorRecord*> detached_orphans(std::span<const FavorRecord> records) {
    std::vector<std::pair<std::string, const FavorRecord*>> keyed;
    for (const FavorRecord& record : records) {
        if (is_detached_orphan(record)) {
            keyed.emplace_back(lower_case_chars(record.name), &record);
        }
    }
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, const FavorRecord*>::first);
    std::vector<const FavorRecord*> orphans;
    orphans.reserve(keyed.size());
    for (const auto& [name, record] : keyed) {
        orphans.push_back(record);
    }
    return orphans;
}

Json behavior_object() {
    return Json{{"doubleClickClose", false}};
}

}  // namespace

bool favorite_name_less(const FavorRecord& a, const FavorRecord& b) {
    return lower_case_chars(a.name) < lower_case_chars(b.name);
}

std::vector<const FavorRecord*> sort_panel_roots(std::vector<const FavorRecord*> folders,
                                                 std::span<const std::string> root_order) {
    if (folders.size() < 2) {
        return folders;
    }
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t index = 0; index < root_order.size(); ++index) {
        position.try_emplace(root_order[index], index);
    }
    struct Keyed {
        const FavorRecord* folder;
        std::optional<std::size_t> position;
        // Lower-cased, and only for a folder the root order does not name.
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(folders.size());
    for (const FavorRecord* folder : folders) {
        if (const auto found = position.find(folder->id); found != position.end()) {
            keyed.push_back({folder, found->second, {}});
        } else {
            keyed.push_back({folder, std::nullopt, lower_case_chars(folder->name)});
        }
    }
    std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
        if (a.position && b.position) {
            return *a.position < *b.position;
        }
        if (a.position || b.position) {
            return a.position.has_value();
        }
        return a.name < b.name;
    });
    for (std::size_t index = 0; index < keyed.size(); ++index) {
        folders[index] = keyed[index].folder;
    }
    return folders;
}

Json build_panel_catalog(std::span<const FavorRecord> records,
                         std::span<const std::string> root_order, const UserIcon& icons) {
    Json panels = Json::array();
    for (const FavorRecord* folder :
         sort_panel_roots(list_top_level_folders(records), root_order)) {
        panels.push_back(panel_entry(*folder, icons));
    }
    return Json{{"panels", std::move(panels)}};
}

std::optional<Json> build_panel_layout(std::span<const FavorRecord> records,
                                       std::span<const std::string> root_order,
                                       std::string_view default_panel_id, const UserIcon& icons) {
    std::vector<const FavorRecord*> roots = list_top_level_folders(records);
    if (roots.empty()) {
        return std::nullopt;
    }
    const auto orphans = std::ranges::count_if(records, is_detached_orphan);
    NavigationWalk walk(records, icons);
    Json layout = Json::object();
    if (roots.size() == 1) {
        const FavorRecord& root = *roots.front();
        layout["mode"] = "single";
        layout["defaultFavorItemId"] = root.id;
        layout["rootTitle"] = favorite_display_title(root);
        layout["rootIcon"] = favorite_item_icon(root, icons);
        layout["showPanelHomeNav"] = true;
        layout["navEntries"] = walk.collect(root);
    } else {
        roots = sort_panel_roots(std::move(roots), root_order);
        const std::string_view wanted = trim_unicode(default_panel_id);
        const FavorRecord* chosen = roots.front();
        if (!wanted.empty()) {
            const auto named = std::ranges::find_if(
                roots, [&](const FavorRecord* root) { return root->id == wanted; });
            if (named != roots.end()) {
                chosen = *named;
            }
        }
        Json entries = Json::array();
        for (const FavorRecord* root : roots) {
            Json entry = panel_entry(*root, icons);
            entry["children"] = walk.collect(*root);
            entries.push_back(std::move(entry));
        }
        layout["mode"] = "multiRoot";
        layout["defaultFavorItemId"] = chosen->id;
        layout["rootTitle"] = std::string(multi_root_title());
        layout["rootIcon"] = nullptr;
        layout["showPanelHomeNav"] = false;
        layout["navEntries"] = std::move(entries);
    }
    layout["detachedOrphansCount"] = static_cast<std::size_t>(orphans);
    return layout;
}

Expected<Json, std::string> build_panel_page(std::span<const FavorRecord> records,
                                             std::string_view favor_id,
                                             const std::optional<std::string>& folder_id,
                                             const Json& appearance, const UserIcon& icons) {
    Json page = Json::object();
    if ((folder_id && *folder_id == kDetachedOrphansPage) || favor_id == kDetachedOrphansPage) {
        page["rootFavorId"] = std::string(kDetachedOrphansPage);
        page["currentFavorId"] = std::string(kDetachedOrphansPage);
        page["parentFolderId"] = nullptr;
        page["title"] = std::string(detached_orphans_title());
        page["canGoBack"] = false;
        page["canReorderChildren"] = false;
        page["behavior"] = behavior_object();
        page["appearance"] = appearance;
        page["items"] = collect_detached_orphans(records, icons);
        return page;
    }
    const std::string_view target = folder_id && !folder_id->empty() ? *folder_id : favor_id;
    const FavorRecord* folder = find_folder(records, target);
    if (!folder) {
        return std::unexpected(std::string(kPanelPageNotFound));
    }
    Json items = Json::array();
    const FavoriteChildrenMap children = build_favorite_children_map(records);
    if (const auto list = children.find(folder->id); list != children.end()) {
        for (const std::string& id : list->second) {
            if (const FavorRecord* child = find_record(records, id)) {
                items.push_back(build_panel_item(*child, icons));
            }
        }
    }
    page["rootFavorId"] = std::string(favor_id);
    page["currentFavorId"] = std::string(target);
    page["parentFolderId"] = folder->parent_id ? Json(*folder->parent_id) : Json(nullptr);
    page["title"] = favorite_display_title(*folder);
    page["canGoBack"] = target != favor_id;
    page["canReorderChildren"] = true;
    page["behavior"] = behavior_object();
    page["appearance"] = appearance;
    page["items"] = std::move(items);
    return page;
}

Json build_nav_entries(std::span<const FavorRecord> records, const FavorRecord& folder,
                       const UserIcon& icons) {
    NavigationWalk walk(records, icons);
    return walk.collect(folder);
}

Json collect_detached_orphans(std::span<const FavorRecord> records, const UserIcon& icons) {
    Json items = Json::array();
    for (const FavorRecord* orphan : detached_orphans(records)) {
        items.push_back(build_panel_item(*orphan, icons));
    }
    return items;
}

std::pair<const FavorRecord*, const FavorRecord*> find_panel_root(
    std::span<const FavorRecord> records, std::string_view id) {
    const FavorRecord* favorite = find_record(records, id);
    if (!favorite) {
        return {nullptr, nullptr};
    }
    const FavorRecord* current = favorite;
    std::unordered_set<std::string_view> visited;
    while (current->parent_id) {
        if (current->parent_id->empty()) {
            break;
        }
        if (!visited.insert(current->id).second) {
            return {nullptr, favorite};
        }
        const FavorRecord* parent = find_record(records, *current->parent_id);
        if (!parent) {
            return {nullptr, favorite};
        }
        current = parent;
    }
    return {current->is_folder ? current : nullptr, favorite};
}

void reposition_child_id(std::vector<std::string>& children, std::string_view id,
                         const std::optional<std::string>& before) {
    std::erase(children, id);
    if (before && !before->empty()) {
        const auto place = std::ranges::find(children, *before);
        if (place != children.end()) {
            children.insert(place, std::string(id));
            return;
        }
    }
    children.emplace_back(id);
}

std::string_view multi_root_title() {
    return process_ui_text("超级面板", "Favorite panel");
}

std::string_view detached_orphans_title() {
    return process_ui_text("独立收藏", "Detached favorites");
}

}  // namespace qm
