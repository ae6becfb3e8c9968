/*
 * Loads pages of clipboard history for the native window and describes the images in them.
 * `load_history_page` builds a search request, has the host run it, checks the JSON reply strictly
 * and turns the items into rows. For image items it asks for a thumbnail record, which holds the
 * file's path, name and pixel size, not the decoded picture. The size is read from the file's
 * header and cached under the path together with file size and modification time. A failed search
 * or a malformed reply fails the whole page, while an image that can't be read only leaves its row
 * without a thumbnail.
 */
#include "ui/app/history_pages.h"

#include <array>
#include <fstream>
#include <system_error>
#include <utility>

#include "core/history/service/history_search.h"
#include "core/host/service/item_images.h"
#include "core/util/expected.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/app/native_host_service.h"

namespace qm {

namespace {

constexpr std::string_view kShuttingDownError = "Native host is shutting down.";
constexpr std::string_view kImageKind = "ImageClipItem";
// The order matters: it gives the names for an object reply, the positions for an array reply, and
// the indexes that `decode_members` uses.
constexpr std::array<std::string_view, 6> kListResponseMembers = {"items", "total",   "skip",
                                                                  "take",  "hasMore", "nextSkip"};

// --- Search reply ---

Expected<std::uint64_t, std::string> read_unsigned(const Json& value, std::string_view name) {
    // JSON numbers may be stored as signed or unsigned, so both are accepted as long as they are
    // not negative: 5 passes, while -1 and 5.0 give the error.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::unexpected("invalid value for `" + std::string(name) +
                           "`: expected a non-negative integer");
}

// Expects all six pointers to be set, in the order of `kListResponseMembers`. The first bad member
// ends the decoding with an error that names it.
Expected<ListResponse, std::string> decode_members(const std::array<const Json*, 6>& members) {
    ListResponse response;
    const Json& items = *members[0];
    if (!items.is_array()) {
        return std::unexpected("invalid value for `items`: expected an array");
    }
    response.items.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto item = clipboard_item_dto_from_json(items[i]);
        if (!item) {
            // One bad item rejects the whole reply. The index counts from 0, so a bad third item
            // is reported as "invalid item 2".
            return std::unexpected("invalid item " + std::to_string(i) + ": " +
                                   display_core_error(item.error()));
        }
        response.items.push_back(std::move(*item));
    }
    // Target i belongs to member i + 1, because `items` holds position 0: `skip` is target 1 and
    // member 2.
    std::uint64_t* numbers[] = {&response.total, &response.skip, &response.take};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = read_unsigned(*members[i + 1], kListResponseMembers[i + 1]);
        if (!number) {
            return std::unexpected(std::move(number.error()));
        }
        *numbers[i] = *number;
    }
    if (!members[4]->is_boolean()) {
        return std::unexpected("invalid value for `hasMore`: expected a boolean");
    }
    response.has_more = members[4]->get<bool>();
    auto next_skip = read_unsigned(*members[5], kListResponseMembers[5]);
    if (!next_skip) {
        return std::unexpected(std::move(next_skip.error()));
    }
    response.next_skip = *next_skip;
    return response;
}

// --- Image headers ---

using Dimensions = std::pair<std::uint32_t, std::uint32_t>;

// The first byte is the highest: 04 38 gives 0x0438 = 1080. `count` may be at most 4, or the top
// bytes are shifted out.
std::uint32_t big_endian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Goes from the last byte to the first, so the first ends up lowest: 80 07 gives 0x0780 = 1920.
std::uint32_t little_endian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// An image with a zero side counts as unreadable, so callers never get an empty size.
std::optional<Dimensions> nonzero(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    return Dimensions{width, height};
}

// The frame size of the first start-of-frame segment (SOF0..SOF15 except DHT, JPG and DAC).
std::optional<Dimensions> jpeg_dimensions(std::ifstream& in) {
    // Starts after the two bytes of the FF D8 signature that the caller has already matched.
    in.seekg(2);
    unsigned char marker[2];
    while (in.read(reinterpret_cast<char*>(marker), 1)) {
        if (marker[0] != 0xFF) {
            return std::nullopt;
        }
        do {  // fill bytes
            if (!in.read(reinterpret_cast<char*>(marker + 1), 1)) {
                return std::nullopt;
            }
        } while (marker[1] == 0xFF);
        const unsigned char code = marker[1];
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            continue;  // markers without a segment
        }
        if (code == 0xD9 || code == 0xDA) {
            return std::nullopt;  // end of image or start of scan before any frame header
        }
        unsigned char length_bytes[2];
        if (!in.read(reinterpret_cast<char*>(length_bytes), 2)) {
            return std::nullopt;
        }
        const std::uint32_t length = big_endian(length_bytes, 2);
        // The length counts its own two bytes. A smaller value would make `length - 2` below wrap
        // around, as it is unsigned.
        if (length < 2) {
            return std::nullopt;
        }
        const bool start_of_frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (start_of_frame) {
            unsigned char frame[5];
            // Two length bytes plus the five read here make the minimum of 7: one byte of sample
            // precision, two of height, two of width.
            if (length < 7 || !in.read(reinterpret_cast<char*>(frame), 5)) {
                return std::nullopt;
            }
            // Height is stored before width, so the two are swapped here: 08 04 38 07 80 gives
            // 1920 by 1080.
            return nonzero(big_endian(frame + 3, 2), big_endian(frame + 1, 2));
        }
        // Skips the rest of the segment: with length 16, two bytes are already read and 14 remain.
        // A jump past the end of the file makes the next read fail, which ends the loop.
        in.seekg(length - 2, std::ios::cur);
    }
    return std::nullopt;
}

std::optional<Dimensions> webp_dimensions(const unsigned char* h, std::size_t size) {
    // The furthest byte read below is `data[9]`, that is `h[29]`, so 30 bytes cover all three
    // chunk types.
    if (size < 30) {
        return std::nullopt;
    }
    const std::string_view chunk(reinterpret_cast<const char*>(h + 12), 4);
    const unsigned char* data = h + 20;
    if (chunk == "VP8 ") {
        // Key frame: 3-byte frame tag, start code 9D 01 2A, then 14-bit width and height.
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) {
            return std::nullopt;
        }
        // The upper two bits of each 16-bit field hold a scaling hint, not part of the size, and
        // are masked off.
        return nonzero(little_endian(data + 6, 2) & 0x3FFF, little_endian(data + 8, 2) & 0x3FFF);
    }
    if (chunk == "VP8L") {
        if (data[0] != 0x2F) {
            return std::nullopt;
        }
        const std::uint32_t bits = little_endian(data + 1, 4);
        // Both sizes are stored less one in 14 bits each, width lowest: a stored 799 means 800
        // pixels.
        return nonzero((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") {
        // The canvas size is also stored less one, here in 24 bits per side.
        return nonzero(little_endian(data + 4, 3) + 1, little_endian(data + 7, 3) + 1);
    }
    return std::nullopt;
}

std::optional<Dimensions> bmp_dimensions(const unsigned char* h, std::size_t size) {
    // The last byte read below is `h[25]`, the end of the 32-bit height.
    if (size < 26) {
        return std::nullopt;
    }
    const std::uint32_t header_size = little_endian(h + 14, 4);
    if (header_size == 12) {  // the old core header: unsigned 16-bit sizes
        return nonzero(little_endian(h + 18, 2), little_endian(h + 20, 2));
    }
    if (header_size < 40) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(little_endian(h + 18, 4));
    const auto height = static_cast<std::int32_t>(little_endian(h + 22, 4));
    // `INT32_MIN` is refused because its negation below would overflow. Other negative heights are
    // accepted, so -480 gives 480.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    // A negative height marks a top-down bitmap.
    return nonzero(static_cast<std::uint32_t>(width),
                   static_cast<std::uint32_t>(height < 0 ? -height : height));
}

}  // namespace

// Returns only the path of the stored image, or the resolver's error text unchanged; the file is
// not opened here.
Expected<std::filesystem::path, std::string> load_stored_item_image(const HostCore& host,
                                                                    std::string_view item_id,
                                                                    bool favorite) {
    auto resolved = resolve_item_image_path(host, item_id, favorite);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    return std::filesystem::path(resolved->path);
}

// Accepts the six members by name or as an array in fixed order, such as [[], 0, 0, 50, false, 0].
// Extra names in an object are ignored, but an array must have exactly six values.
Expected<ListResponse, std::string> decode_list_response(const Json& reply) {
    std::array<const Json*, 6> members{};
    if (reply.is_object()) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto found = reply.find(kListResponseMembers[i]);
            if (found == reply.end()) {
                return std::unexpected("missing field `" + std::string(kListResponseMembers[i]) +
                                       "`");
            }
            // Points into `reply`, which stays alive until `decode_members` has copied the values
            // out.
            members[i] = &*found;
        }
    } else if (reply.is_array()) {
        if (reply.size() != members.size()) {
            return std::unexpected("invalid length " + std::to_string(reply.size()) +
                                   ", expected 6 values");
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i] = &reply[i];
        }
    } else {
        return std::unexpected("invalid type: expected a list response object or array");
    }
    return decode_members(members);
}

std::optional<PreviewThumbnail> ThumbnailCache::find(
    const std::filesystem::path& path, std::uintmax_t size,
    std::filesystem::file_time_type modified) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    // A file whose size or modification time has changed since the insert counts as a miss, so an
    // old entry is not used for new content.
    if (found == entries_.end() || found->second.size != size ||
        found->second.modified != modified) {
        return std::nullopt;
    }
    return found->second.thumbnail;
}

void ThumbnailCache::insert(const std::filesystem::path& path, PreviewThumbnail thumbnail,
                            std::uintmax_t size, std::filesystem::file_time_type modified) {
    std::lock_guard lock(mutex_);
    // A full cache is emptied as a whole instead of dropping single entries, so the thumbnails
    // cleared here are read from their files again when next needed.
    if (entries_.size() >= kThumbnailCacheLimit) {
        entries_.clear();
    }
    entries_.insert_or_assign(path, Entry{std::move(thumbnail), size, modified});
}

std::size_t ThumbnailCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> read_image_dimensions(
    const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // 32 bytes are enough for every format here but JPEG, whose frame header can lie much further
    // in.
    std::array<unsigned char, 32> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    const auto size = static_cast<std::size_t>(in.gcount());
    // A file shorter than 32 bytes leaves the end and fail flags set, and the JPEG scan could not
    // read on until they are cleared. The count is taken first.
    in.clear();
    const unsigned char* h = header.data();
    const auto starts_with = [&](std::string_view magic) {
        return size >= magic.size() &&
               std::string_view(reinterpret_cast<const char*>(h), magic.size()) == magic;
    };
    if (starts_with("\x89PNG\r\n\x1a\n")) {
        // The size sits at fixed offsets 16 and 20 only if IHDR is the first chunk, so its name is
        // checked before they are read.
        if (size < 24 || std::string_view(reinterpret_cast<const char*>(h + 12), 4) != "IHDR") {
            return std::nullopt;
        }
        return nonzero(big_endian(h + 16, 4), big_endian(h + 20, 4));
    }
    if (starts_with("GIF87a") || starts_with("GIF89a")) {
        if (size < 10) {
            return std::nullopt;
        }
        return nonzero(little_endian(h + 6, 2), little_endian(h + 8, 2));
    }
    if (starts_with("BM")) {
        return bmp_dimensions(h, size);
    }
    if (starts_with("RIFF") && size >= 12 &&
        std::string_view(reinterpret_cast<const char*>(h + 8), 4) == "WEBP") {
        return webp_dimensions(h, size);
    }
    if (starts_with("\xFF\xD8")) {
        return jpeg_dimensions(in);
    }
    return std::nullopt;
}

std::optional<PreviewThumbnail> build_item_thumbnail(NativeHostService& service,
                                                     std::string_view item_id) {
    if (!service.load_image) {
        return std::nullopt;  // the image lookup is not installed: no thumbnail
    }
    // `false` asks for the image of a history item, not of a favorite.
    auto path = service.load_image(service.host, item_id, false);
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    // Size and time are taken before the header is read. If the file changes in between, the entry
    // carries the old values and the next lookup misses it.
    const std::uintmax_t size = std::filesystem::file_size(*path, error);
    if (error) {
        return std::nullopt;
    }
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(*path, error);
    if (error) {
        return std::nullopt;
    }
    if (auto cached = service.thumbnails.find(*path, size, modified)) {
        return cached;
    }
    const auto dimensions = read_image_dimensions(*path);
    // Nothing is cached on failure, so an unreadable image is tried again on the next load.
    if (!dimensions || !path->has_filename()) {
        return std::nullopt;
    }
    PreviewThumbnail thumbnail;
    thumbnail.asset = to_valid_utf8(path->native());
    thumbnail.label = to_valid_utf8(path->filename().native());
    thumbnail.width = dimensions->first;
    thumbnail.height = dimensions->second;
    service.thumbnails.insert(*path, thumbnail, size, modified);
    return thumbnail;
}

Expected<HistoryPage, std::string> load_history_page(NativeHostService& service,
                                                     const HistoryQuery& filter,
                                                     std::string_view query, std::uint64_t skip,
                                                     std::uint64_t take) {
    // Tested once, before the search starts; a stop that comes later does not interrupt this load.
    if (service.stopped.load()) {
        return std::unexpected(std::string(kShuttingDownError));
    }
    const Json request = build_clip_list_request(filter, query, skip, take, service.web_session_id);
    auto reply = search_clip_items(service.host, &request);
    if (!reply) {
        return std::unexpected(display_operation_error(reply.error()));
    }
    auto response = decode_list_response(*reply);
    if (!response) {
        return std::unexpected(std::move(response.error()));
    }
    // A query of nothing but whitespace counts as none here, although it goes into the request as
    // given.
    const bool has_query = !trim_unicode(query).empty();
    HistoryPage page;
    page.rows.reserve(response->items.size());
    for (ClipboardItemDto& item : response->items) {
        HistoryRow row;
        row.preview_text =
            has_query && !item.highlighted_text.empty() ? item.highlighted_text : item.display_text;
        // The thumbnail and the preview text need the item's fields, so both come before the item
        // is moved into the row.
        if (item.kind == kImageKind) {
            row.thumbnail = build_item_thumbnail(service, item.id);
        }
        row.item = std::move(item);
        page.rows.push_back(std::move(row));
    }
    // The paging values come from the reply, not from the arguments, so the page shows what the
    // search reports.
    page.total = response->total;
    page.skip = response->skip;
    page.take = response->take;
    page.has_more = response->has_more;
    page.next_skip = response->next_skip;
    return page;
}

}  // namespace qm
