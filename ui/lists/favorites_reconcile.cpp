#include "ui/lists/favorites_reconcile.h"

#include <utility>

#include "core/util/json.h"

namespace qm {
namespace {

void write_path(JsonWriter& writer, const std::vector<std::string>& path) {
    writer.string_array(path);
}

void mix_hash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

bool is_favorites_tree_layout(std::uint8_t layout) {
    return layout == kFavoritesTreeLayout || layout == kFavoritesSidebarTreeLayout;
}

std::string tree_row_text(const TreeRow& row) {
    // JSON, so that ids holding separators cannot make two different rows read alike.
    std::string text;
    JsonWriter writer(text);
    writer.begin_object();
    writer.key("item_id").string(row.item_id);
    writer.key("path");
    write_path(writer, row.path);
    writer.key("parent_path");
    if (row.parent_path)
        write_path(writer, *row.parent_path);
    else
        writer.null();
    writer.key("depth").unsigned_integer(row.depth);
    writer.key("has_children").boolean(row.has_children);
    writer.key("expanded").boolean(row.expanded);
    writer.key("is_cycle").boolean(row.is_cycle);
    writer.key("is_missing").boolean(row.is_missing);
    writer.key("context_only").boolean(row.context_only);
    writer.key("depth_limited").boolean(row.depth_limited);
    writer.end_object();
    return text;
}

std::size_t FavoriteRowKeyHash::operator()(const FavoriteRowKey& key) const {
    const std::hash<std::string> hash;
    std::size_t seed = hash(key.key_text);
    for (const std::string& id : key.context_path)
        mix_hash(seed, hash(id));
    mix_hash(seed, key.context_path.size());
    return seed;
}

FavoriteRowKey favorite_row_key(const FavoriteListModel& model, std::size_t index,
                                const FavoriteRowContextPath& row_context_path) {
    FavoriteRowKey key;
    key.context_path = row_context_path(index);
    const FavorItemDto& row = model.rows[index];
    auto& by_id = model.signatures.by_id;
    auto found = by_id.find(row.id);
    if (found == by_id.end() || !(found->second.row == row)) {
        std::string signature = row_signature(row);
        found =
            by_id.insert_or_assign(row.id, FavoriteRowSignatures::Signed{row, std::move(signature)})
                .first;
    }
    key.key_text = found->second.signature;
    key.key_text += ':';
    if (is_favorites_tree_layout(model.layout) && index < model.tree_rows.size())
        key.key_text += tree_row_text(model.tree_rows[index]);
    else
        key.key_text += "None";
    return key;
}

ReconcileReport reconcile_favorite_rows(FavoriteListModel& model,
                                        const FavoriteRowContextPath& row_context_path,
                                        const FavoriteContextPath& favorite_context_path) {
    std::vector<FavoriteRowKey> keys;
    keys.reserve(model.rows.size());
    for (std::size_t i = 0; i < model.rows.size(); ++i)
        keys.push_back(favorite_row_key(model, i, row_context_path));
    model.previous_row_paths.clear();
    model.previous_row_paths.reserve(model.row_keys.size());
    for (const FavoriteRowKey& key : model.row_keys)
        model.previous_row_paths.push_back(key.context_path);

    ReconcileReport report;
    if (model.list_state.item_count() != model.row_keys.size()) {
        model.list_state.reset(keys.size());
        report.action = ReconcileAction::Reset;
    } else if (model.row_keys == keys) {
        report.action = ReconcileAction::Unchanged;
    } else {
        report.splices =
            plan_row_splices_by(std::span<const FavoriteRowKey>(model.row_keys),
                                std::span<const FavoriteRowKey>(keys), FavoriteRowKeyHash{});
        apply_row_splices(model.list_state, report.splices);
        report.action = ReconcileAction::Spliced;
    }
    model.row_keys = std::move(keys);
    // Rows that left the list (a folder closed again keeps its rows' signatures for the next
    // opening) are forgotten once too many of them are kept.
    if (model.signatures.by_id.size() > model.rows.size() + kKeptSignaturesOfGoneRows) {
        FavoriteRowSignatures kept;
        for (const FavorItemDto& row : model.rows) {
            if (const auto found = model.signatures.by_id.find(row.id);
                found != model.signatures.by_id.end())
                kept.by_id.insert(*found);
        }
        model.signatures = std::move(kept);
    }
    model.list_context = capture_favorite_list_context(model, favorite_context_path);
    return report;
}

FavoriteListContext capture_favorite_list_context(
    const FavoriteListModel& model, const FavoriteContextPath& favorite_context_path) {
    FavoriteListContext context;
    if (model.layout != kFavoritesTreeLayout && model.open_folder_id) {
        if (!model.navigation_path.empty() && model.navigation_path.back() == *model.open_folder_id)
            context.folder_path = model.navigation_path;
        else
            context.folder_path = favorite_context_path(*model.open_folder_id);
    }
    context.search_text = model.search_text;
    context.name_sort = model.name_sort;
    context.layout = model.layout;
    context.category_filter = model.category_filter;
    return context;
}

}  // namespace qm
