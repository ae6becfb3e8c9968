#include "ui/lists/favorites_reconcile.h"

#include <algorithm>
#include <iterator>
#include <span>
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

// Appends tree_row_text(row) to `text`.
void append_tree_row_text(std::string& text, const TreeRow& row) {
    // JSON, so that ids holding separators cannot make two different rows read alike.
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
}

}  // namespace

bool is_favorites_tree_layout(std::uint8_t layout) {
    return layout == kFavoritesTreeLayout || layout == kFavoritesSidebarTreeLayout;
}

std::string tree_row_text(const TreeRow& row) {
    std::string text;
    append_tree_row_text(text, row);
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
    FavoriteRowSignatures::Signed& signed_row = found->second;
    const std::string& signature = signed_row.signature;
    const bool tree_layout =
        is_favorites_tree_layout(model.layout) && index < model.tree_rows.size();
    if (!tree_layout) {
        key.key_text.reserve(signature.size() + 5);
        key.key_text = signature;
        key.key_text += ":None";
        return key;
    }
    const TreeRow& tree_row = model.tree_rows[index];
    if (signed_row.gone_tree_row && *signed_row.gone_tree_row == tree_row &&
        signed_row.gone_key_text.size() > signature.size() &&
        signed_row.gone_key_text.starts_with(signature) &&
        signed_row.gone_key_text[signature.size()] == ':') {
        key.key_text = std::move(signed_row.gone_key_text);
        signed_row.gone_tree_row.reset();
        signed_row.gone_key_text.clear();
        return key;
    }
    std::size_t path_bytes = 0;
    for (const std::string& id : tree_row.path)
        path_bytes += id.size();
    key.key_text.reserve(signature.size() + 224 + tree_row.item_id.size() + 2 * path_bytes);
    key.key_text = signature;
    key.key_text += ':';
    append_tree_row_text(key.key_text, tree_row);
    return key;
}

namespace {

// The paths of the rows as the keys about to be replaced hold them: moved out of the keys
// [first, last), which go, copied from the others (each assigned over the path recorded last
// time, whose storage mostly fits).
void record_previous_row_paths(FavoriteListModel& model, std::size_t first, std::size_t last) {
    model.previous_row_paths.resize(model.row_keys.size());
    for (std::size_t i = 0; i < model.row_keys.size(); ++i) {
        if (i >= first && i < last)
            model.previous_row_paths[i] = std::move(model.row_keys[i].context_path);
        else
            model.previous_row_paths[i] = model.row_keys[i].context_path;
    }
}

// After the keys were replaced: the signature memo trimmed and the list context recorded.
void finish_favorite_rows(FavoriteListModel& model,
                          const FavoriteContextPath& favorite_context_path) {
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
}

// The splices plan_row_splices_by plans from the whole old keys to the whole new ones when the
// keys are unique on each side and differ only in the block at `start`: every row around the
// block is matched in place, so the plan is the block's own, moved by `start` (a block of one
// key on either side matched by a scan).
std::vector<SpliceOp> plan_block_splices(std::span<const FavoriteRowKey> old_block,
                                         std::span<const FavoriteRowKey> new_block,
                                         std::size_t start) {
    std::vector<SpliceOp> ops;
    if (old_block.size() <= 1 || new_block.size() <= 1) {
        std::vector<std::pair<std::size_t, std::size_t>> matches;
        if (old_block.size() == 1) {
            if (const auto at = std::ranges::find(new_block, old_block.front());
                at != new_block.end())
                matches.emplace_back(0, static_cast<std::size_t>(at - new_block.begin()));
        } else if (new_block.size() == 1) {
            if (const auto at = std::ranges::find(old_block, new_block.front());
                at != old_block.end())
                matches.emplace_back(static_cast<std::size_t>(at - old_block.begin()), 0);
        }
        ops = splice_detail::splices_around_matches(old_block.size(), new_block.size(), matches);
    } else {
        ops = plan_row_splices_by(old_block, new_block, FavoriteRowKeyHash{});
    }
    for (SpliceOp& op : ops) {
        op.old_start += start;
        op.old_end += start;
    }
    return ops;
}

// Replaces `count` items of `items` from `start` on by `block`.
template <typename T>
void replace_items(std::vector<T>& items, std::size_t start, std::size_t count,
                   std::vector<T> block) {
    const std::size_t overlap = std::min(count, block.size());
    std::move(block.begin(), block.begin() + overlap, items.begin() + start);
    if (block.size() > count)
        items.insert(items.begin() + start + count, std::make_move_iterator(block.begin() + count),
                     std::make_move_iterator(block.end()));
    else
        items.erase(items.begin() + start + block.size(), items.begin() + start + count);
}

}  // namespace

ReconcileReport reconcile_favorite_rows(FavoriteListModel& model,
                                        const FavoriteRowContextPath& row_context_path,
                                        const FavoriteContextPath& favorite_context_path) {
    std::vector<FavoriteRowKey> keys;
    keys.reserve(model.rows.size());
    for (std::size_t i = 0; i < model.rows.size(); ++i)
        keys.push_back(favorite_row_key(model, i, row_context_path));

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
    record_previous_row_paths(model, 0, model.row_keys.size());
    model.row_keys = std::move(keys);
    finish_favorite_rows(model, favorite_context_path);
    return report;
}

ReconcileReport splice_favorite_rows(FavoriteListModel& model, std::size_t start,
                                     std::size_t old_count, std::vector<FavorItemDto> rows,
                                     std::vector<TreeRow> tree_rows,
                                     const FavoriteRowContextPath& row_context_path,
                                     const FavoriteContextPath& favorite_context_path) {
    const std::size_t new_count = rows.size();
    std::vector<TreeRow> gone_tree_rows;
    if (model.tree_rows.size() == model.row_keys.size()) {
        const auto first = model.tree_rows.begin() + static_cast<std::ptrdiff_t>(start);
        gone_tree_rows.assign(std::make_move_iterator(first),
                              std::make_move_iterator(first + old_count));
    }
    replace_items(model.rows, start, old_count, std::move(rows));
    replace_items(model.tree_rows, start, old_count, std::move(tree_rows));
    std::vector<FavoriteRowKey> keys;
    keys.reserve(new_count);
    for (std::size_t i = start; i < start + new_count; ++i)
        keys.push_back(favorite_row_key(model, i, row_context_path));

    ReconcileReport report;
    const auto old_keys = std::span<const FavoriteRowKey>(model.row_keys).subspan(start, old_count);
    if (model.list_state.item_count() != model.row_keys.size()) {
        model.list_state.reset(model.rows.size());
        report.action = ReconcileAction::Reset;
    } else if (std::ranges::equal(old_keys, keys)) {
        report.action = ReconcileAction::Unchanged;
    } else {
        report.splices = plan_block_splices(old_keys, keys, start);
        apply_row_splices(model.list_state, report.splices);
        report.action = ReconcileAction::Spliced;
    }
    for (std::size_t i = 0; i < gone_tree_rows.size(); ++i) {
        const auto found = model.signatures.by_id.find(gone_tree_rows[i].item_id);
        if (found == model.signatures.by_id.end())
            continue;
        found->second.gone_tree_row = std::move(gone_tree_rows[i]);
        found->second.gone_key_text = std::move(model.row_keys[start + i].key_text);
    }
    record_previous_row_paths(model, start, start + old_count);
    replace_items(model.row_keys, start, old_count, std::move(keys));
    finish_favorite_rows(model, favorite_context_path);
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
