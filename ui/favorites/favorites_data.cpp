#include "ui/favorites/favorites_data.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/util/hex.h"
#include "core/util/json_mapping.h"
#include "core/util/time.h"
#include "core/util/utf.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_tree.h"

namespace qm {

namespace {

using record_json::field;

using ReadResult = Expected<void, std::string>;

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + json_type_description(value) + ", expected " + std::string(expected);
}

// Text members that may be null (read as empty): a row's parent, absent at the top level.
bool is_nullable_text(std::string_view key) {
    return key == "parentId";
}

ReadResult read_string_array(const Json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "an array of strings"));
    }
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_string()) {
            return std::unexpected("element " + std::to_string(i) + ": " +
                                   invalid_type(value[i], "a string"));
        }
        texts.push_back(value[i].get<std::string>());
    }
    out = std::move(texts);
    return {};
}

// How the page's records read their member types.
struct ViewForm {
    static ReadResult read(const Json& value, std::string_view key, std::string& out) {
        if (value.is_null() && is_nullable_text(key)) {
            out.clear();
            return {};
        }
        if (!value.is_string()) {
            return std::unexpected(invalid_type(value, "a string"));
        }
        out = value.get<std::string>();
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, std::optional<std::string>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        if (!value.is_string()) {
            return std::unexpected(invalid_type(value, "a string or null"));
        }
        out = value.get<std::string>();
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, bool& out) {
        if (!value.is_boolean()) {
            return std::unexpected(invalid_type(value, "a boolean"));
        }
        out = value.get<bool>();
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, std::int32_t& out) {
        if (!value.is_number_integer()) {
            return std::unexpected(invalid_type(value, "a 32-bit integer"));
        }
        const auto number = integer_in_range<std::int32_t>(value);
        if (!number) {
            return std::unexpected("invalid value: " + dump_json_compact(value) +
                                   ", expected a 32-bit integer");
        }
        out = *number;
        return {};
    }
    static ReadResult read(const Json& value, std::string_view key,
                           std::optional<std::int32_t>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        std::int32_t number = 0;
        if (auto read_number = read(value, key, number); !read_number) {
            return read_number;
        }
        out = number;
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, std::uint64_t& out) {
        if (!value.is_number_integer()) {
            return std::unexpected(invalid_type(value, "a non-negative integer"));
        }
        const auto number = integer_in_range<std::uint64_t>(value);
        if (!number) {
            return std::unexpected("invalid value: " + dump_json_compact(value) +
                                   ", expected a non-negative integer");
        }
        out = *number;
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, Instant& out) {
        if (!value.is_string()) {
            return std::unexpected(invalid_type(value, "an RFC 3339 date and time"));
        }
        auto instant = parse_rfc3339(value.get_ref<const std::string&>());
        if (!instant) {
            return std::unexpected(std::move(instant.error()));
        }
        out = *instant;
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, std::vector<std::string>& out) {
        return read_string_array(value, out);
    }
    static ReadResult read(const Json& value, std::string_view,
                           std::optional<std::vector<std::string>>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        std::vector<std::string> texts;
        if (auto read_texts = read_string_array(value, texts); !read_texts) {
            return read_texts;
        }
        out = std::move(texts);
        return {};
    }
    // The messenger segments are kept as they are; their reader copes with any element.
    static ReadResult read(const Json& value, std::string_view, std::vector<Json>& out) {
        if (value.is_null()) {
            out.clear();
            return {};
        }
        if (!value.is_array()) {
            return std::unexpected(invalid_type(value, "an array or null"));
        }
        out.assign(value.begin(), value.end());
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, std::vector<FavorItemDto>& out) {
        if (!value.is_array()) {
            return std::unexpected(invalid_type(value, "an array of favorites"));
        }
        std::vector<FavorItemDto> rows;
        rows.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto row = read_favor_item_dto(value[i]);
            if (!row) {
                return std::unexpected("row " + std::to_string(i) + ": " + row.error());
            }
            rows.push_back(std::move(*row));
        }
        out = std::move(rows);
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, FavoriteItemsMap& out) {
        auto map = read_favor_items_map(value);
        if (!map) {
            return std::unexpected(std::move(map.error()));
        }
        out = std::move(*map);
        return {};
    }
    static ReadResult read(const Json& value, std::string_view, FavoriteChildrenById& out) {
        auto map = read_children_by_id(value);
        if (!map) {
            return std::unexpected(std::move(map.error()));
        }
        out = std::move(*map);
        return {};
    }
};

// The readers' messages, for the record named `record`.
struct ViewWording {
    std::string_view record;

    std::string missing_field(std::string_view key) const {
        return "missing field `" + std::string(key) + "`";
    }
    std::string duplicate_field(std::string_view key) const {
        return "duplicate field `" + std::string(key) + "`";
    }
    std::string too_many_values(std::size_t, std::size_t found) const {
        return "invalid length " + std::to_string(found) + ", expected fewer elements in array";
    }
    std::string not_a_record(const Json& value) const {
        return invalid_type(value, "struct " + std::string(record));
    }
    std::string in_field(std::string error, std::string_view key) const {
        return "field `" + std::string(key) + "`: " + error;
    }
};

// A record from an object, or from an array of exactly its values in field order.
template <typename Record, typename List>
Expected<Record, std::string> read_view_record(const Json& value, const List& fields,
                                               std::string_view name) {
    constexpr std::size_t kCount = record_json::field_count<List>;
    if (value.is_array() && value.size() < kCount) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected struct " + std::string(name) + " with " +
                               std::to_string(kCount) + " elements");
    }
    return record_json::read_record_fields<ViewForm>(value, fields, Record{}, ViewWording{name});
}

constexpr std::tuple kFavorItemFields{
    field("id", &FavorItemDto::id).required(),
    field("parentId", &FavorItemDto::parent_id),
    field("title", &FavorItemDto::title).required(),
    field("summary", &FavorItemDto::summary).required(),
    field("kind", &FavorItemDto::kind).required(),
    field("isFolder", &FavorItemDto::is_folder).required(),
    field("childrenCount", &FavorItemDto::children_count).required(),
    field("createTime", &FavorItemDto::create_time).required(),
    field("updateTime", &FavorItemDto::update_time).required(),
    field("sourceProcessName", &FavorItemDto::source_process_name).required(),
    field("fileCount", &FavorItemDto::file_count).required(),
    field("filePaths", &FavorItemDto::file_paths).required(),
    field("textLength", &FavorItemDto::text_length),
    field("imRichOrigin", &FavorItemDto::im_rich_origin),
    field("imRichSegments", &FavorItemDto::im_rich_segments),
};

constexpr std::tuple kFavoriteTreeFields{
    field("items", &FavoriteTree::items).required(),
    field("childrenById", &FavoriteTree::children_by_id),
    field("dragRevision", &FavoriteTree::drag_revision),
    field("rootItems", &FavoriteTree::root_items).required(),
    field("orderedRootItems", &FavoriteTree::ordered_root_items),
};

constexpr std::tuple kFavoritePageFields{
    field("items", &FavoritePage::items).required(),
    field("total", &FavoritePage::total).required(),
    field("hasMore", &FavoritePage::has_more).required(),
    field("nextSkip", &FavoritePage::next_skip).required(),
};

}  // namespace

// --- readers ---------------------------------------------------------------------------------

Expected<FavorItemDto, std::string> read_favor_item_dto(const Json& value) {
    return read_view_record<FavorItemDto>(value, kFavorItemFields, "FavorItemDto");
}

Expected<FavoriteItemsMap, std::string> read_favor_items_map(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "a map of favorites by id"));
    }
    FavoriteItemsMap items;
    for (const auto& [id, row_value] : value.items()) {
        auto row = read_favor_item_dto(row_value);
        if (!row) {
            return std::unexpected("favorite \"" + id + "\": " + row.error());
        }
        items.insert_or_assign(id, std::move(*row));
    }
    return items;
}

Expected<FavoriteChildrenById, std::string> read_children_by_id(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "a map of child id lists by folder id"));
    }
    FavoriteChildrenById children;
    for (const auto& [id, list_value] : value.items()) {
        std::vector<std::string> list;
        if (auto read_list = read_string_array(list_value, list); !read_list) {
            return std::unexpected("children of \"" + id + "\": " + read_list.error());
        }
        children.insert_or_assign(id, std::move(list));
    }
    return children;
}

Expected<FavoriteTree, std::string> read_favorite_tree(const Json& value) {
    return read_view_record<FavoriteTree>(value, kFavoriteTreeFields, "FavoriteTree");
}

FavoriteTree favorite_tree_from_rows(FavoriteTreeRows rows) {
    FavoriteTree tree;
    for (FavorItemDto& row : rows.items) {
        std::string id = row.id;
        tree.items.insert_or_assign(std::move(id), std::move(row));
    }
    for (auto& [id, list] : rows.children_by_id) {
        tree.children_by_id.insert_or_assign(std::move(id), std::move(list));
    }
    tree.drag_revision = std::move(rows.drag_revision);
    tree.root_items = std::move(rows.root_items);
    tree.ordered_root_items = std::move(rows.ordered_root_items);
    return tree;
}

Expected<FavoritePage, std::string> read_favorite_page(const Json& value) {
    return read_view_record<FavoritePage>(value, kFavoritePageFields, "FavoritePage");
}

// --- route query -----------------------------------------------------------------------------

// --- folders and local pages -----------------------------------------------------------------

std::vector<std::string> list_folder_children(const FavoriteTree& tree,
                                              const std::optional<std::string>& folder) {
    const FavoriteChildrenById index = build_favorite_child_index(tree);
    std::vector<std::string> ids;
    if (folder) {
        if (const auto found = index.find(*folder); found != index.end()) {
            ids = found->second;
        }
    } else {
        ids = compute_favorite_root_order(tree, index);
    }
    std::erase_if(ids, [&](const std::string& id) { return !tree.items.contains(id); });
    return ids;
}

FavoritePage page_of_favorite_ids(const FavoriteTree& tree, std::span<const std::string> ids,
                                  std::uint64_t skip, std::uint64_t take) {
    FavoritePage page;
    page.total = ids.size();
    const std::uint64_t end = take > std::numeric_limits<std::uint64_t>::max() - skip
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : skip + take;
    for (std::uint64_t i = skip; i < std::min<std::uint64_t>(end, ids.size()); ++i) {
        if (const auto found = tree.items.find(ids[i]); found != tree.items.end()) {
            page.items.push_back(found->second);
        }
    }
    page.next_skip = std::min(page.total, end);
    page.has_more = end < page.total;
    return page;
}

FavoritePage build_local_favorites_page(const FavoriteTree& tree,
                                        const std::optional<std::string>& folder,
                                        std::uint64_t skip, std::uint64_t take) {
    const std::vector<std::string> ids = list_folder_children(tree, folder);
    return page_of_favorite_ids(tree, ids, skip, take);
}

// --- re-anchoring ----------------------------------------------------------------------------

ResolvedRow resolve_row_by_path(std::span<const FavoriteIdPath> previous,
                                std::span<const FavoriteIdPath> next,
                                const FavoriteIdPath& target) {
    const auto index_in_next = [&](const FavoriteIdPath& path) -> std::optional<std::size_t> {
        const auto found = std::ranges::find(next, path);
        if (found == next.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found - next.begin());
    };
    if (const auto exact = index_in_next(target)) {
        return {*exact, RowResolution::Exact};
    }
    const auto was = std::ranges::find(previous, target);
    if (was == previous.end()) {
        return {0, RowResolution::None};
    }
    const auto i = static_cast<std::size_t>(was - previous.begin());
    for (std::size_t after = i + 1; after < previous.size(); ++after) {
        if (const auto found = index_in_next(previous[after])) {
            return {*found, RowResolution::Neighbour};
        }
    }
    for (std::size_t before = i; before-- > 0;) {
        if (const auto found = index_in_next(previous[before])) {
            return {*found, RowResolution::Neighbour};
        }
    }
    if (!next.empty()) {
        return {std::min(i, next.size() - 1), RowResolution::Neighbour};
    }
    return {0, RowResolution::None};
}

// --- list rows -------------------------------------------------------------------------------

std::vector<FavorItemDto> build_favorite_list_rows(std::span<const FavorItemDto> loaded_rows,
                                                   const FavoriteTree& tree,
                                                   const FavoriteListFilter& filter) {
    std::vector<FavorItemDto> rows(loaded_rows.begin(), loaded_rows.end());
    if (!filter.search_text.empty()) {
        // The core's search answers items only; the matching folders follow its hits.
        std::vector<FavorItemDto> folders =
            search_favorite_folders(tree, filter.current_folder, filter.search_text);
        rows.insert(rows.end(), std::make_move_iterator(folders.begin()),
                    std::make_move_iterator(folders.end()));
    }
    if (filter.category_filter != kFavoriteCategoryAll) {
        std::erase_if(rows, [&](const FavorItemDto& row) {
            return favorite_row_category(row) != filter.category_filter;
        });
    }
    if (filter.name_sort && rows.size() > 1) {
        // favorite_name_less with each title stripped once rather than at every comparison.
        struct SortKey {
            std::string title;
            std::size_t index;
        };
        std::vector<SortKey> keys;
        keys.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            keys.push_back({strip_favorites_add_marker(rows[i].title), i});
        }
        std::ranges::stable_sort(keys, [&](const SortKey& a, const SortKey& b) {
            if (const int order = a.title.compare(b.title); order != 0) {
                return order < 0;
            }
            return rows[a.index].id < rows[b.index].id;
        });
        std::vector<FavorItemDto> sorted;
        sorted.reserve(rows.size());
        for (const SortKey& key : keys) {
            sorted.push_back(std::move(rows[key.index]));
        }
        rows = std::move(sorted);
    }
    return rows;
}

FavoriteSelection resolve_favorite_selection(std::span<const FavorItemDto> rows,
                                             std::span<const FavoriteIdPath> paths,
                                             std::span<const FavoriteIdPath> previous_paths,
                                             std::string_view selected_id,
                                             const FavoriteIdPath& selected_path) {
    const auto has_id = [](std::string_view id) {
        return [id](const FavorItemDto& row) { return row.id == id; };
    };
    FavoriteSelection selection;
    if (std::ranges::any_of(rows, has_id(selected_id))) {
        selection.selected_id = std::string(selected_id);
    } else {
        const ResolvedRow resolved = resolve_row_by_path(previous_paths, paths, selected_path);
        const std::size_t index = resolved.outcome == RowResolution::None ? 0 : resolved.index;
        if (index < rows.size()) {
            selection.selected_id = rows[index].id;
        }
    }
    if (selection.selected_id.empty()) {
        return selection;
    }
    const auto first = std::ranges::find_if(rows, has_id(selection.selected_id));
    const auto position = static_cast<std::size_t>(first - rows.begin());
    if (first != rows.end() && position < paths.size()) {
        selection.selected_path = paths[position];
    }
    return selection;
}

std::size_t append_unseen_favorite_rows(std::vector<FavorItemDto>& loaded,
                                        std::vector<FavorItemDto> page_items) {
    std::unordered_set<std::string> seen;
    seen.reserve(loaded.size() + page_items.size());
    for (const FavorItemDto& row : loaded) {
        seen.insert(row.id);
    }
    std::size_t appended = 0;
    for (FavorItemDto& row : page_items) {
        if (seen.insert(row.id).second) {
            loaded.push_back(std::move(row));
            ++appended;
        }
    }
    return appended;
}

// --- request key -----------------------------------------------------------------------------

FavoritesLoadKey favorites_load_key(const FavoriteListModel& model,
                                    const FavoriteContextPath& favorite_context_path) {
    return capture_favorite_list_context(model, favorite_context_path);
}

bool is_favorites_list_layout(std::uint8_t layout) {
    return layout == 0 || layout == 3;
}

}  // namespace qm
