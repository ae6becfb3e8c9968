#include "core/favorites/service/favorite_tree.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/config/records/favor_settings.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"

namespace qm {

namespace {

// What the snapshot reads under the store lock.
struct TreeInputs {
    FavoriteRecords records;
    std::vector<std::string> root_order;
    std::string revision;
};

// Reads the tree's inputs under the favorites drag lock, which the caller holds.
OperationResult<TreeInputs> read_tree_inputs(const FavoritesContext& favorites) {
    auto store = favorites.store->lock();
    // Settling the root-order journal of an interrupted drag comes first.
    FavorSettings recovered_settings;
    if (auto recovered =
            recover_favorite_drag_journal(*store, *favorites.layout, recovered_settings);
        !recovered) {
        return std::unexpected(OperationError::failed(std::move(recovered.error())));
    }

    auto settings = load_favor_config(favor_config_file(*favorites.layout));
    if (!settings) {
        return std::unexpected(OperationError::failed(std::move(settings.error())));
    }
    auto records = read_favorite_records(*store, favorites.records.get());
    if (!records) {
        return std::unexpected(OperationError::from_core(records.error()));
    }
    // Computed once per kept copy and order, so a repeated read only builds the reply.
    auto revision =
        favorite_records_revision(*records, settings->root_children, favorites.records.get());
    if (!revision) {
        return std::unexpected(OperationError::failed(std::move(revision.error())));
    }
    return TreeInputs{std::move(*records), std::move(settings->root_children),
                      std::move(*revision)};
}

// The tree `build` makes of the inputs, unless their revision equals `known_revision` (not
// empty): then none.
template <typename Build>
auto tree_if_changed(const FavoritesContext& favorites, std::string_view known_revision,
                     Build build) -> OperationResult<std::optional<decltype(build(TreeInputs{}))>> {
    using Tree = decltype(build(TreeInputs{}));
    // Held to the end, so that no drag or undo runs between the read and the revision.
    std::scoped_lock drag(*favorites.drag_lock);
    OperationResult<TreeInputs> inputs = read_tree_inputs(favorites);
    if (!inputs) {
        return std::unexpected(std::move(inputs.error()));
    }
    // The revision covers every record and the top-level order, so an equal one means the
    // caller already holds this very tree.
    if (!known_revision.empty() && inputs->revision == known_revision) {
        return std::optional<Tree>{};
    }
    return std::optional<Tree>{build(std::move(*inputs))};
}

}  // namespace

OperationResult<std::optional<Json>> get_favor_tree_if_changed(const FavoritesContext& favorites,
                                                               std::string_view known_revision) {
    return tree_if_changed(favorites, known_revision, [](TreeInputs inputs) {
        return build_favorite_tree(*inputs.records, inputs.root_order, std::move(inputs.revision));
    });
}

OperationResult<std::optional<FavoriteTreeRows>> get_favor_tree_rows_if_changed(
    const FavoritesContext& favorites, std::string_view known_revision) {
    return tree_if_changed(favorites, known_revision, [](TreeInputs inputs) {
        return build_favorite_tree_rows(*inputs.records, inputs.root_order,
                                        std::move(inputs.revision));
    });
}

OperationResult<void> write_favor_tree(const FavoritesContext& favorites, std::string& out) {
    std::scoped_lock drag(*favorites.drag_lock);
    OperationResult<TreeInputs> inputs = read_tree_inputs(favorites);
    if (!inputs) {
        return std::unexpected(std::move(inputs.error()));
    }
    write_favorite_tree(out, *inputs->records, inputs->root_order, inputs->revision);
    return {};
}

OperationResult<Json> get_favor_tree(const FavoritesContext& favorites) {
    auto tree = get_favor_tree_if_changed(favorites, {});
    if (!tree) {
        return std::unexpected(std::move(tree.error()));
    }
    return std::move(**tree);
}

OperationResult<Json> search_favor_items(const FavoritesContext& favorites, const Json& params) {
    const FavoriteSearchParams read = read_favorite_search_params(params);
    auto records = [&] {
        return read_favorite_records(*favorites.store->lock(), favorites.records.get());
    }();
    if (!records) {
        return std::unexpected(OperationError::from_core(records.error()));
    }
    return search_favorite_records(**records, read);
}

}  // namespace qm
