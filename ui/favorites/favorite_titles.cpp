/*
 * A favorite's title, folder flag and kind are turned here into what the page sorts, searches and
 * filters by. Both the name order and the folder search pass titles through the same marker
 * removal, so a stored marker affects neither. The id comparison looks up both items in the tree
 * and then hands them to the item comparison. Nothing is kept between calls, and the tree is only
 * read.
 */
#include "ui/favorites/favorite_titles.h"

#include <algorithm>
#include <utility>

#include "core/search/matching/prepared_match.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kAddMarkerStart = "[favorites-add:";

}  // namespace

std::string strip_favorites_add_marker(std::string_view title) {
    const std::string_view trimmed = trim_unicode(title);
    if (!trimmed.starts_with(kAddMarkerStart)) {
        return std::string(trimmed);
    }
    // For "[favorites-add:12] Work" the prefix takes 15 characters, the bracket is found at 17,
    // the digits are "12" and the result is "Work".
    const std::size_t close = trimmed.find(']', kAddMarkerStart.size());
    if (close == std::string_view::npos) {
        return std::string(trimmed);
    }
    const std::string_view digits =
        trimmed.substr(kAddMarkerStart.size(), close - kAddMarkerStart.size());
    // The empty test is needed because all_of is true for an empty range, which would let
    // "[favorites-add:]" pass as a marker.
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) {
            return is_ascii_digit(static_cast<unsigned char>(c));
        })) {
        return std::string(trimmed);
    }
    // Only one marker is removed; a second one right behind it stays in the title.
    return std::string(trim_unicode_start(trimmed.substr(close + 1)));
}

bool favorite_name_less(const FavorItemDto& a, const FavorItemDto& b) {
    const std::string title_a = strip_favorites_add_marker(a.title);
    const std::string title_b = strip_favorites_add_marker(b.title);
    // std::string compares its bytes as unsigned char, so UTF-8 orders by code point.
    if (const int order = title_a.compare(title_b); order != 0) {
        return order < 0;
    }
    // Equal titles fall back to the id, so rows with different ids never tie.
    return a.id < b.id;
}

bool compare_favorites_by_name(const FavoriteTree& tree, std::string_view a, std::string_view b) {
    const auto found_a = tree.items.find(a);
    const auto found_b = tree.items.find(b);
    if (found_a == tree.items.end() || found_b == tree.items.end()) {
        // True only when a alone is found; two missing ids give false both ways, as a sort's
        // strict ordering requires.
        return found_a != tree.items.end() && found_b == tree.items.end();
    }
    return favorite_name_less(found_a->second, found_b->second);
}

std::vector<FavorItemDto> search_favorite_folders(const FavoriteTree& tree,
                                                  const std::optional<std::string>& parent,
                                                  std::string_view query) {
    const std::string prepared = prepare_search_query(query);
    // Prepared once for every folder of the walk.
    const TextQueryForms forms = make_text_query_forms(prepared);
    std::vector<FavorItemDto> folders;
    for (const auto& [id, item] : tree.items) {
        // Only direct children pass the parent test; deeper folders are not followed.
        if (!item.is_folder || (parent && item.parent_id != *parent)) {
            continue;
        }
        if (!prepared.empty()) {
            std::string text = strip_favorites_add_marker(item.title);
            text += ' ';
            text += item.summary;
            // The temporary forms live until this call ends, so their view must not be kept beyond
            // it.
            if (!prepared_fuzzy_matches_text(make_text_forms(text).view(), forms, nullptr)) {
                continue;
            }
        }
        folders.push_back(item);
    }
    return folders;
}

std::uint8_t favorite_row_category(const FavorItemDto& row) {
    // Tested before the kind, so a folder whose kind is "text" still gives 5.
    if (row.is_folder) {
        return kFavoriteCategoryFolders;
    }
    const std::string kind = ascii_lower(row.kind);
    if (kind == "text" || kind == "html") {
        return kFavoriteCategoryText;
    }
    if (kind == "image") {
        return kFavoriteCategoryImages;
    }
    if (kind == "file" || kind == "directory") {
        return kFavoriteCategoryFiles;
    }
    if (kind == "link") {
        return kFavoriteCategoryLinks;
    }
    return kFavoriteCategoryOther;
}

}  // namespace qm
