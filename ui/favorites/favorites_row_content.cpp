#include "ui/favorites/favorites_row_content.h"

#include <array>
#include <span>
#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_budget.h"
#include "ui/content/content_resources_builder.h"
#include "ui/content/icon_rasterizer.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/rich_segments/rich_segments.h"

namespace qm {

namespace {

// Summaries that only name the kind of a favorite: no row shows them as its summary.
constexpr std::array<std::string_view, 6> kFavoriteSummaryPlaceholders = {
    "【收藏夹】", "【图片】", "【文件】", "【文本】", "【链接】", "[Folder]"};
// The placeholder a file list may hold instead of a name.
constexpr std::string_view kFavoriteFilePlaceholder = "文件";

std::string favorite_shown_text(const FavoriteRowReaders& readers, std::string_view text) {
    return readers.display_title ? readers.display_title(text) : std::string(text);
}

std::uint8_t favorite_category_of(const FavorItemDto& row, const FavoriteRowReaders& readers) {
    if (row.is_folder)
        return kFavoriteRowFolders;
    return readers.category ? readers.category(row) : 0;
}

// The display segments of the row's messenger rich text (blank texts dropped).
std::vector<ImRichDisplaySegment> favorite_row_segments(const FavorItemDto& row) {
    return parse_im_rich_segments(row.im_rich_segments);
}

ContentImage decode_favorite_primary_image(const FavoritesHost& host, std::string_view id) {
    const auto loaded = host.favorite_image_bytes(id);
    if (!loaded)
        return {};
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(loaded->data()),
                                              loaded->size());
    auto decoded = decode_icon_source(bytes, kFavoriteImageMaxWidth, kFavoriteImageMaxHeight);
    if (!decoded)
        return {};
    return ContentImage{std::move(decoded->holder), decoded->width, decoded->height};
}

}  // namespace

std::optional<std::string> next_file_name_piece(FileNamePieces& pieces) {
    while (pieces.next <= pieces.text.size()) {
        const std::size_t comma = pieces.text.find(',', pieces.next);
        const std::size_t end = comma == std::string_view::npos ? pieces.text.size() : comma;
        const std::string_view piece =
            trim_unicode(pieces.text.substr(pieces.next, end - pieces.next));
        pieces.next = end + 1;
        if (piece.empty() || piece == kFavoriteFilePlaceholder)
            continue;
        return std::string(piece);
    }
    return std::nullopt;
}

std::string favorite_row_summary(const FavorItemDto& row, const FavoriteRowReaders& readers) {
    std::string summary = favorite_shown_text(readers, row.summary);
    for (const std::string_view placeholder : kFavoriteSummaryPlaceholders) {
        if (summary == placeholder)
            return {};
    }
    if (row.is_folder && trim_unicode(summary) == "收藏夹")
        return {};
    return summary;
}

std::string favorite_row_title_text(const FavorItemDto& row, const FavoriteRowReaders& readers) {
    std::string title = favorite_shown_text(readers, row.title);
    if (title.empty()) {
        title = favorite_row_summary(row, readers);
        if (title.empty())
            title = row.summary;
        return collapse_unicode_white_space(title);
    }
    title = collapse_unicode_white_space(title);
    // A text favorite is named after the first characters of its text: a name cut from a
    // longer text says so.
    if (!row.is_folder && favorite_row_category(row) == kFavoriteCategoryText) {
        const std::string text = collapse_unicode_white_space(favorite_row_summary(row, readers));
        if (text.size() > title.size() && text.starts_with(title))
            title += "…";
    }
    return title;
}

std::vector<std::string> favorite_row_file_paths(const FavorItemDto& row,
                                                 const FavoriteRowReaders& readers) {
    std::vector<std::string> paths;
    for (const std::string& path : row.file_paths) {
        const std::string_view trimmed = trim_unicode(path);
        if (!trimmed.empty())
            paths.emplace_back(trimmed);
    }
    if (paths.empty() && favorite_category_of(row, readers) == kFavoriteRowFiles) {
        FileNamePieces pieces{row.summary};
        while (std::optional<std::string> piece = next_file_name_piece(pieces))
            paths.push_back(std::move(*piece));
    }
    return paths;
}

FileListModel favorite_row_file_entries(const FavorItemDto& row,
                                        const FavoriteRowReaders& readers) {
    const std::vector<std::string> paths = favorite_row_file_paths(row, readers);
    return build_file_entries(paths, 0, favorite_row_title_text(row, readers), {});
}

ItemContentModel favorite_row_text_content(const FavorItemDto& row,
                                           const FavoriteRowReaders& readers) {
    if (row.is_folder) {
        std::string title = favorite_row_title_text(row, readers);
        if (title.empty())
            title = std::string(process_ui_text("收藏夹", "Folder"));
        return build_linked_text(title, {});
    }
    if (std::vector<ImRichDisplaySegment> segments = favorite_row_segments(row); !segments.empty())
        return RichSegmentsModel{std::move(segments)};
    return build_linked_text(favorite_row_title_text(row, readers), {});
}

std::optional<ItemContentModel> build_favorite_rich_content(const FavorItemDto& row,
                                                            const FavoriteRowReaders& readers) {
    const std::uint8_t category = favorite_category_of(row, readers);
    if (category == kFavoriteRowFolders)
        return std::nullopt;
    if (category == kFavoriteRowFiles)
        return favorite_row_file_entries(row, readers);
    if (category == kFavoriteRowImages || !favorite_row_segments(row).empty())
        return favorite_row_text_content(row, readers);
    return std::nullopt;
}

ContentResources build_favorite_row_content(const FavoritesHost& host,
                                            const FavoriteRowContentJob& job) {
    try {
        ContentResources resources;
        if (job.primary_image) {
            resources.images.insert_or_assign(std::string(kFavoritePrimaryImageKey),
                                              decode_favorite_primary_image(host, job.row.id));
        } else {
            resources = build_row_content_resources(
                job.build, RowContentBuildLimits{kFavoriteImageMaxWidth, kFavoriteImageMaxHeight,
                                                 kContentByteBudget});
        }
        trim_content_to_budget(resources, kContentByteBudget);
        return resources;
    } catch (...) {
        return {};
    }
}

}  // namespace qm
