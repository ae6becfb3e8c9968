/*
 * Reads single fields out of the core's JSON replies and walks their folder structure, keeping no
 * state between calls. The lookups rest on panel_member, which turns a miss into a shared null,
 * and on panel_array, which turns it into a shared empty array, so callers can chain them without
 * checking each step. The folder rows and a folder's owning root come from the layout's
 * navEntries, while find_folder_path walks the tree's childrenById. References and pointers handed
 * out point into the reply passed in or at the shared constants, so the reply must outlive them.
 */
#include "ui/panel/panel_page_records.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {
namespace {

// One value that lives as long as the program, so that panel_member can return a reference on a
// miss without leaving it dangling.
const Json& null_json() {
    static const Json value(nullptr);
    return value;
}

const Json& empty_array() {
    static const Json value = Json::array();
    return value;
}

// The childrenById list of a folder (empty when the tree has none).
const Json& children_by_id(const Json& tree, std::string_view id) {
    // Without childrenById the inner lookup gives null, and null is no object, so the outer lookup
    // gives null too and the empty array is returned.
    const Json& children = panel_member(panel_member(tree, "childrenById"), id);
    return children.is_array() ? children : empty_array();
}

bool has_entries(const Json& entry, std::string_view key) {
    return !panel_array(entry, key).empty();
}

}  // namespace

const Json& panel_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return null_json();
    const auto found = object.find(key);
    return found == object.end() ? null_json() : *found;
}

// Keeps an absent key (nullptr) apart from a key that holds null (a pointer to that null), which
// panel_member reports alike.
const Json* panel_find(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json* panel_tree_item(const Json& tree, std::string_view id) {
    const Json* items = panel_find(tree, "items");
    const Json* item = items ? panel_find(*items, id) : nullptr;
    return item && !item->is_null() ? item : nullptr;
}

std::string panel_text(const Json& object, std::string_view key) {
    const Json& value = panel_member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

bool panel_flag(const Json& object, std::string_view key) {
    const Json& value = panel_member(object, key);
    return value.is_boolean() && value.get<bool>();
}

const Json& panel_array(const Json& object, std::string_view key) {
    const Json& value = panel_member(object, key);
    return value.is_array() ? value : empty_array();
}

// Unlike panel_text it keeps an empty string apart from a missing one: "" comes back as a present,
// empty text.
std::optional<std::string> panel_optional_text(const Json& object, std::string_view key) {
    const Json& value = panel_member(object, key);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::string panel_item_id(const Json& item) {
    return panel_text(item, "id");
}

Json optional_text_value(const std::optional<std::string>& text) {
    return optional_to_json(text);
}

PanelStyle panel_style_of_page(const Json& page) {
    return panel_style(page);
}

// The five places compare in order, so their order is part of the signature. An item the tree does
// not know ends in three nulls.
Json panel_item_signature(const Json& item, const Json& tree) {
    const Json& tree_item = panel_member(panel_member(tree, "items"), panel_item_id(item));
    return Json::array({panel_member(item, "kind"), panel_member(item, "icon"),
                        panel_member(tree_item, "revision"), panel_member(tree_item, "updateTime"),
                        panel_member(tree_item, "imagePath")});
}

bool nav_entry_contains_folder(const Json& entry, std::string_view folder_id,
                               std::set<std::string>& visited) {
    std::string id = panel_text(entry, "favorItemId");
    // The comparison has to come before the insert, which moves the id away.
    if (id == folder_id)
        return true;
    if (!visited.insert(std::move(id)).second)
        return false;
    for (const Json& child : panel_array(entry, "children")) {
        if (nav_entry_contains_folder(child, folder_id, visited))
            return true;
    }
    return false;
}

const Json* find_nav_entry_for_folder(const Json& nav_entries, std::string_view folder_id) {
    if (!nav_entries.is_array())
        return nullptr;
    for (const Json& entry : nav_entries) {
        // A fresh set for each top-level entry, so that ids seen under one root do not hide the
        // folder from the search of the next. The first entry in list order wins.
        std::set<std::string> visited;
        if (nav_entry_contains_folder(entry, folder_id, visited))
            return &entry;
    }
    return nullptr;
}

std::optional<std::string> owning_root_favor_id(const Json& layout, std::string_view folder_id) {
    // A mode other than "multiRoot", a missing one included, counts as single root. The result is
    // then present even without a default id, holding the empty text.
    if (panel_text(layout, "mode") != "multiRoot")
        return panel_text(layout, "defaultFavorItemId");
    const Json* entry = find_nav_entry_for_folder(panel_member(layout, "navEntries"), folder_id);
    if (entry == nullptr)
        return std::nullopt;
    return panel_text(*entry, "favorItemId");
}

void flatten_panel_nav_entries(const Json& entries, const std::string& root_id, std::uint32_t depth,
                               const std::vector<std::string>& ancestors,
                               const std::set<std::string>& expanded,
                               std::vector<PanelNavRow>& rows) {
    if (!entries.is_array())
        return;
    for (const Json& entry : entries) {
        std::string id = panel_text(entry, "favorItemId");
        if (id.empty())
            continue;
        PanelNavRow row;
        row.favorite_id = root_id;
        row.folder_id = id;
        row.title = panel_text(entry, "title");
        // With ancestors [r, a] and id b the path becomes [r, a, b] and the parent a.
        row.path = ancestors;
        row.path.push_back(id);
        if (!ancestors.empty())
            row.parent_folder_id = ancestors.back();
        row.depth = depth;
        row.has_child_folders = has_entries(entry, "children");
        // Copied before the row is moved away, because the recursion needs it as its ancestors. A
        // reference into rows would dangle once the vector grows.
        std::vector<std::string> path = row.path;
        rows.push_back(std::move(row));
        if (expanded.contains(id))
            flatten_panel_nav_entries(panel_member(entry, "children"), root_id, depth + 1, path,
                                      expanded, rows);
    }
}

std::vector<PanelNavRow> build_panel_nav_rows(const Json& layout,
                                              const std::set<std::string>& expanded) {
    std::vector<PanelNavRow> rows;
    const Json& entries = panel_array(layout, "navEntries");
    const auto top_row = [](std::string id, std::string title, bool has_children) {
        PanelNavRow row;
        row.favorite_id = id;
        row.folder_id = id;
        row.title = std::move(title);
        row.path = {std::move(id)};
        row.has_child_folders = has_children;
        return row;
    };
    if (panel_text(layout, "mode") == "multiRoot") {
        for (const Json& entry : entries) {
            const std::string id = panel_text(entry, "favorItemId");
            rows.push_back(top_row(id, panel_text(entry, "title"), has_entries(entry, "children")));
            // Children start at depth 1 with the root as their one ancestor, so child c of root r
            // gets the path [r, c].
            if (expanded.contains(id))
                flatten_panel_nav_entries(panel_member(entry, "children"), id, 1, {id}, expanded,
                                          rows);
        }
    } else {
        // Here navEntries lists the children of the single root, not roots, so the root's own row
        // is made from layout fields.
        const std::string id = panel_text(layout, "defaultFavorItemId");
        rows.push_back(top_row(id, panel_text(layout, "rootTitle"), !entries.empty()));
        if (expanded.contains(id))
            flatten_panel_nav_entries(entries, id, 1, {id}, expanded, rows);
    }
    const auto detached =
        integer_in_range<std::uint64_t>(panel_member(layout, "detachedOrphansCount"));
    if (detached.value_or(0) > 0) {
        const std::string id(kPanelDetachedFolderId);
        rows.push_back(
            top_row(id, std::string(process_ui_text("独立收藏", "Detached favorites")), false));
    }
    return rows;
}

std::optional<std::vector<std::string>> find_folder_path(const Json& tree, std::string_view root_id,
                                                         std::string_view folder_id) {
    // Depth first through childrenById in list order, each id visited once over the whole
    // search (so cycles and ids listed twice end it); the path holds the ids from the root to
    // the one being searched. The frames keep the walk off the thread's stack.
    struct Frame {
        const Json* children;
        std::size_t next = 0;
    };
    std::set<std::string, std::less<>> visited;
    std::vector<std::string> path;
    std::vector<Frame> frames;
    // Steps onto `id`; true when it is the folder sought.
    const auto enter = [&](std::string_view id) {
        // A repeated id gets neither a path entry nor a frame, so the loop simply goes on with the
        // next child.
        if (!visited.emplace(id).second)
            return false;
        path.emplace_back(id);
        if (id == folder_id)
            return true;
        // From here path and frames have the same length, which lets the loop pop both together.
        // For r: [a, b] and a: [c], seeking b enters r, a and c, pops c and a, then returns [r,
        // b].
        frames.push_back({&children_by_id(tree, id)});
        return false;
    };
    if (enter(root_id))
        return path;
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.children->size()) {
            frames.pop_back();
            path.pop_back();
            continue;
        }
        // The index moves on before enter runs, since its push_back may reallocate frames and
        // leave `frame` dangling.
        const Json& child = (*frame.children)[frame.next++];
        if (child.is_string() && enter(child.get_ref<const std::string&>()))
            return path;
    }
    return std::nullopt;
}

}  // namespace qm
