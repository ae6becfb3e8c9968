#include "ui/content/content_budget.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "core/util/image/image_header.h"
#include "core/util/numeric.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();
// Above this many pixels x 4 a decoded size no longer fits comfortably in 64 bits.
constexpr std::uint64_t kMaxPixelProduct = std::uint64_t{1} << 62;
// A GIF canvas (and a canvas plus one frame) may hold at most this many pixels.
constexpr std::uint64_t kMaxGifPixels = 4'194'304;
// All frames of a GIF together may decode to at most this many bytes.
constexpr std::uint64_t kMaxGifDecodedBytes = 16'777'216;

// width x height x 4 when both are non-zero and their product stays below 2^62.
std::optional<std::uint64_t> rgba_bytes(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || height > kMaxBytes / width) {
        return std::nullopt;
    }
    const std::uint64_t pixels = width * height;
    if (pixels >= kMaxPixelProduct) {
        return std::nullopt;
    }
    return pixels * 4;
}

std::optional<std::uint64_t> svg_decoded_bytes(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    // Only the first tag is read: the root when the source starts with it; anything else (an
    // XML declaration, a comment) leaves the size unknown.
    const std::string_view tag = text.substr(0, text.find('>'));
    const auto width = svg_root_dimension(tag, "width");
    const auto height = svg_root_dimension(tag, "height");
    if (!width || !height) {
        return std::nullopt;
    }
    return rgba_bytes(*width, *height);
}

// What one picture costs under a budget: its encoded bytes, 64 bytes of bookkeeping and its
// decoded pixels twice (the decoded image and the window's texture).
std::uint64_t picture_cost(const uikit::Image& image) {
    const auto decoded = icon_fits_raster_budget(image);
    if (!decoded) {
        return kMaxBytes;
    }
    return saturating_add(saturating_add(image.bytes().size(), 64), saturating_mul(*decoded, 2));
}

void trim_pictures(std::map<std::string, ContentImage, std::less<>>& pictures,
                   std::uint64_t& remaining) {
    for (auto& [key, picture] : pictures) {
        if (!picture.image) {
            continue;
        }
        const std::uint64_t cost = picture_cost(*picture.image);
        if (cost > remaining) {
            picture = ContentImage{};
        } else {
            remaining -= cost;
        }
    }
}

std::uint16_t read_u16_le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The offset after the data sub-blocks that start at `at` (each a length byte and that many
// bytes, ended by a zero length); none when they run past the end.
std::optional<std::size_t> skip_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t at) {
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        ++at;
        if (length == 0) {
            return at;
        }
        if (length > bytes.size() - at) {
            return std::nullopt;
        }
        at += length;
    }
    return std::nullopt;
}

// The size of a colour table announced by `flags` (bit 7 set), else 0.
std::size_t colour_table_bytes(std::uint8_t flags) {
    return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0;
}

}  // namespace

std::uint64_t content_budget_entry_bytes(const ContentResources& resources) {
    std::uint64_t total = 72;
    for (const auto& [key, picture] : resources.images) {
        total = saturating_add(total, saturating_add(key.size(), 128));
    }
    for (const auto& [key, picture] : resources.icons) {
        total = saturating_add(total, saturating_add(key.size(), 96));
    }
    for (const auto& [key, state] : resources.path_states) {
        total = saturating_add(total, saturating_add(key.size(), 128));
    }
    return total;
}

std::uint64_t estimate_content_bytes(const ContentResources& resources) {
    std::uint64_t total = content_budget_entry_bytes(resources);
    // A holder shared by several keys is counted once; so are the decoded pixels of one image
    // id, even when two holders of it were made apart.
    std::set<const uikit::Image*> counted_holders;
    std::set<std::uint64_t> counted_ids;
    const auto count = [&](const ContentImage& picture) {
        if (!picture.image) {
            return true;
        }
        if (counted_holders.insert(picture.image.get()).second) {
            total = saturating_add(total, saturating_add(picture.image->bytes().size(), 64));
        }
        if (counted_ids.insert(picture.image->id()).second) {
            const auto decoded = icon_fits_raster_budget(*picture.image);
            if (!decoded) {
                total = kMaxBytes;
                return false;
            }
            total = saturating_add(total, saturating_mul(*decoded, 2));
        }
        return true;
    };
    for (const auto& [key, picture] : resources.images) {
        if (!count(picture)) {
            return kMaxBytes;
        }
    }
    for (const auto& [key, picture] : resources.icons) {
        if (!count(picture)) {
            return kMaxBytes;
        }
    }
    return total;
}

void trim_content_to_budget(ContentResources& resources, std::uint64_t budget) {
    const std::uint64_t base = content_budget_entry_bytes(resources);
    if (budget < base) {
        resources.images.clear();
        resources.icons.clear();
        resources.path_states.clear();
        return;
    }
    // Unlike the estimate, every key pays for its picture: a shared holder is charged again.
    std::uint64_t remaining = budget - base;
    trim_pictures(resources.images, remaining);
    trim_pictures(resources.icons, remaining);
}

std::optional<std::uint64_t> icon_fits_raster_budget(const uikit::Image& image) {
    switch (image.format()) {
        case uikit::ImageFormat::Gif:
            return gif_decoded_bytes(image.bytes());
        case uikit::ImageFormat::Svg:
            return svg_decoded_bytes(image.bytes());
        case uikit::ImageFormat::Png:
        case uikit::ImageFormat::Jpeg:
        case uikit::ImageFormat::Webp:
        case uikit::ImageFormat::Bmp:
        case uikit::ImageFormat::Tiff: {
            const auto size =
                read_image_header_size(image.bytes(), uikit::image_format_name(image.format()));
            if (!size) {
                return std::nullopt;
            }
            return rgba_bytes(size->width, size->height);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> svg_root_dimension(std::string_view root_tag, std::string_view name) {
    // A blank before the name, so that stroke-width is not taken for width.
    std::string needle = " ";
    needle.append(name);
    needle.append("=\"");
    const std::size_t at = root_tag.find(needle);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + needle.size();
    const std::size_t end = root_tag.find('"', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = root_tag.substr(start, end - start);
    if (value.starts_with('+')) {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (kMaxBytes - digit) / 10) {
            return std::nullopt;
        }
        number = number * 10 + digit;
    }
    return number;
}

std::optional<std::uint64_t> gif_decoded_bytes(std::span<const std::uint8_t> bytes) {
    const std::string_view signature(reinterpret_cast<const char*>(bytes.data()),
                                     std::min<std::size_t>(bytes.size(), 6));
    if (bytes.size() < 11 || (signature != "GIF87a" && signature != "GIF89a")) {
        return std::nullopt;
    }
    const std::uint64_t screen_width = read_u16_le(bytes, 6);
    const std::uint64_t screen_height = read_u16_le(bytes, 8);
    const std::uint64_t canvas = screen_width * screen_height;
    if (canvas == 0 || canvas > kMaxGifPixels) {
        return std::nullopt;
    }
    std::size_t at = 13 + colour_table_bytes(bytes[10]);
    if (at >= bytes.size()) {
        return std::nullopt;
    }
    // Every frame is charged a whole canvas: that is what a decoder composes it into.
    std::uint64_t total = 0;
    while (at < bytes.size()) {
        const std::uint8_t introducer = bytes[at];
        ++at;
        if (introducer == 0x21) {
            if (at >= bytes.size()) {
                return std::nullopt;
            }
            const auto next = skip_sub_blocks(bytes, at + 1);
            if (!next) {
                return std::nullopt;
            }
            at = *next;
        } else if (introducer == 0x2C) {
            if (bytes.size() - at < 9) {
                return std::nullopt;
            }
            const std::uint64_t left = read_u16_le(bytes, at);
            const std::uint64_t top = read_u16_le(bytes, at + 2);
            const std::uint64_t width = read_u16_le(bytes, at + 4);
            const std::uint64_t height = read_u16_le(bytes, at + 6);
            const std::uint8_t flags = bytes[at + 8];
            if (left + width > screen_width || top + height > screen_height || width == 0 ||
                height == 0 || canvas + width * height > kMaxGifPixels) {
                return std::nullopt;
            }
            at += 9;
            const std::size_t table = colour_table_bytes(flags);
            if (table >= bytes.size() - at) {
                return std::nullopt;
            }
            at += table;
            const std::uint8_t lzw_minimum_code_size = bytes[at];
            if (lzw_minimum_code_size < 2 || lzw_minimum_code_size > 8) {
                return std::nullopt;
            }
            const auto next = skip_sub_blocks(bytes, at + 1);
            if (!next) {
                return std::nullopt;
            }
            at = *next;
            total += canvas * 4;
            if (total > kMaxGifDecodedBytes) {
                return std::nullopt;
            }
        } else if (introducer == 0x3B) {
            return total != 0 ? std::optional<std::uint64_t>(total) : std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace qm
