#include "ui/lists/favorites_content_sync.h"

#include <map>
#include <set>
#include <string_view>

#include "ui/content/row_content_cache.h"

namespace qm {

std::string_view favorites_appearance_key(const ThemeVariants& themes, bool dark) {
    return dark ? themes.dark.text : themes.light.text;
}

std::vector<std::pair<std::string, ItemContentModel>> unchanged_favorite_contents(
    std::span<const FavorItemDto> rows, const std::unordered_set<std::string>& unchanged_ids,
    const FavoriteRichContentBuilder& build_rich_content) {
    std::vector<std::pair<std::string, ItemContentModel>> contents;
    if (unchanged_ids.empty())
        return contents;
    for (const FavorItemDto& row : rows) {
        if (!unchanged_ids.contains(row.id))
            continue;
        if (std::optional<ItemContentModel> model = build_rich_content(row))
            contents.emplace_back(row.id, std::move(*model));
    }
    return contents;
}

std::size_t sync_favorites_content_cache(RowContentCache& cache,
                                         const FavoritesContentSyncInputs& inputs,
                                         uikit::Window* window) {
    // 1-3. A row is unchanged when its (id, signature) pair was shown before; the folder path
    // plays no part.
    std::set<std::pair<std::string_view, std::string_view>> previous;
    for (const FavoriteRowIndexRecord& record : inputs.previous_index)
        previous.emplace(record.id, record.signature);
    std::unordered_set<std::string> unchanged_ids;
    for (const FavoriteRowIndexRecord& record : inputs.current_index) {
        if (previous.contains({record.id, record.signature}))
            unchanged_ids.insert(record.id);
    }

    // 4. The contents of the unchanged rows; a later row of the same id wins.
    std::map<std::string, ItemContentModel, std::less<>> contents;
    if (inputs.build_rich_content) {
        for (auto& [id, model] :
             unchanged_favorite_contents(inputs.rows, unchanged_ids, inputs.build_rich_content))
            contents.insert_or_assign(std::move(id), std::move(model));
    }

    // 5. The theme now shown.
    const std::string_view appearance_key = inputs.appearance_key;

    // 6-7. Keep, evict, rebind, cancel.
    const std::size_t kept =
        retain_row_content_if(cache, inputs.owner, [&](const RowContentEntry& entry) {
            if (entry.layout_flag != 0 || entry.appearance_key != appearance_key)
                return false;
            const auto found = contents.find(entry.key);
            return found != contents.end() && row_content_equals(found->second, entry.content);
        });

    // 8. Pictures nothing holds any more go.
    if (window != nullptr)
        sync_row_image_holders(cache, *window);
    return kept;
}

}  // namespace qm
