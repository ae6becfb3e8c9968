#pragma once
// The live history window's pages: the same request as clip.items.search, sent to the same
// search, turned into preview rows (the preview text and, for image clips, a thumbnail whose
// pixel size is read from the image file's header and cached by file size and time).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clipboard_item_dto.h"
#include "core/util/expected.h"
#include "ui/filters/clip_list_request.h"
#include "ui/lists/history_rows.h"
#include "ui/preview/preview_fixture.h"

namespace qm {

struct HostCore;
struct NativeHostService;

// The stored image file of a history item (`favorite` false) or a favorite, or the error text.
using ImageFileLoader = std::function<Expected<std::filesystem::path, std::string>(
    const HostCore& host, std::string_view item_id, bool favorite)>;

// The ImageFileLoader of the live window: the checked path of the item's stored image (an image
// item whose file lies inside the data root's image folders), or the refusal text.
Expected<std::filesystem::path, std::string> load_stored_item_image(const HostCore& host,
                                                                    std::string_view item_id,
                                                                    bool favorite);

// The members of the search reply that a page needs.
struct ListResponse {
    std::vector<ClipboardItemDto> items;
    std::uint64_t total = 0;
    std::uint64_t skip = 0;
    std::uint64_t take = 0;
    bool has_more = false;
    std::uint64_t next_skip = 0;
};

// Reads a search reply: an object holding "items", "total", "skip", "take", "hasMore" and
// "nextSkip" (other members ignored), or an array of exactly those six values in that order;
// the numbers non-negative integers. The decoder's error text otherwise.
Expected<ListResponse, std::string> decode_list_response(const Json& reply);

// Most thumbnails the cache holds; an insertion that finds it full empties it first.
inline constexpr std::size_t kThumbnailCacheLimit = 256;

// Thumbnails by image path, valid while the file keeps its size and modification time. Each
// call takes the lock only for its own lookup or insertion.
class ThumbnailCache {
public:
    // The cached thumbnail when the entry's size and time equal the given ones.
    std::optional<PreviewThumbnail> find(const std::filesystem::path& path, std::uintmax_t size,
                                         std::filesystem::file_time_type modified) const;
    // Stores the thumbnail (replacing the path's entry), after emptying a full cache.
    void insert(const std::filesystem::path& path, PreviewThumbnail thumbnail, std::uintmax_t size,
                std::filesystem::file_time_type modified);
    std::size_t size() const;

private:
    struct Entry {
        PreviewThumbnail thumbnail;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
    };
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
};

// The pixel width and height from an image file's header (PNG, JPEG, GIF, BMP, WebP) without
// decoding pixels; none when the file cannot be read or its format is not recognised.
std::optional<std::pair<std::uint32_t, std::uint32_t>> read_image_dimensions(
    const std::filesystem::path& path);

// The thumbnail of one history image clip: none when the service's image lookup is missing or
// refuses, or the file's size, time or header cannot be read. A file whose size and time are
// unchanged since the cached entry is not opened again.
std::optional<PreviewThumbnail> build_item_thumbnail(NativeHostService& service,
                                                     std::string_view item_id);

// One page for the live window: fails with "Native host is shutting down." once shut-down has
// begun, with the search's error text, or with the reply decoder's text. Rows whose image
// cannot be resolved or read come without thumbnail.
Expected<HistoryPage, std::string> load_history_page(NativeHostService& service,
                                                     const HistoryQuery& filter,
                                                     std::string_view query, std::uint64_t skip,
                                                     std::uint64_t take);

}  // namespace qm
