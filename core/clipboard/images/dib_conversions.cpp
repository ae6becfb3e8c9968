#include "core/clipboard/images/dib_conversions.h"

#include <cstdlib>
#include <limits>

#include "core/util/image/rgba_image.h"

namespace qm {
namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kBitfieldsHeaderSize = 52;  // the info header and its three colour masks
constexpr std::size_t kV5HeaderSize = 124;
constexpr std::uint32_t kRedMask = 0x00FF0000;
constexpr std::uint32_t kGreenMask = 0x0000FF00;
constexpr std::uint32_t kBlueMask = 0x000000FF;
constexpr std::uint32_t kAlphaMask = 0xFF000000;

std::uint32_t u8_at(std::string_view bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]);
}

std::uint16_t u16_at(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(u8_at(bytes, offset) | (u8_at(bytes, offset + 1) << 8));
}

std::uint32_t u32_at(std::string_view bytes, std::size_t offset) {
    return u8_at(bytes, offset) | (u8_at(bytes, offset + 1) << 8) |
           (u8_at(bytes, offset + 2) << 16) | (u8_at(bytes, offset + 3) << 24);
}

std::int32_t i32_at(std::string_view bytes, std::size_t offset) {
    return static_cast<std::int32_t>(u32_at(bytes, offset));
}

void put_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

bool has_standard_colour_masks(std::string_view bytes) {
    return u32_at(bytes, 40) == kRedMask && u32_at(bytes, 44) == kGreenMask &&
           u32_at(bytes, 48) == kBlueMask;
}

// A 5-bit channel spread over 0..255, rounded down.
char widen_5_bits(std::uint32_t value) {
    return static_cast<char>(value * 255 / 31);
}

}  // namespace

std::optional<std::string> decode_dibv5(std::string_view bytes) {
    if (bytes.size() < kV5HeaderSize || u32_at(bytes, 0) != kV5HeaderSize ||
        u32_at(bytes, 16) != kDibCompressionBitfields || u16_at(bytes, 12) != 1 ||
        u16_at(bytes, 14) != 32 || !has_standard_colour_masks(bytes) ||
        u32_at(bytes, 52) != kAlphaMask) {
        return std::nullopt;
    }
    return convert_dib_pixels(i32_at(bytes, 4), i32_at(bytes, 8), 32, true,
                              bytes.substr(kV5HeaderSize));
}

std::optional<std::string> decode_dib(std::string_view bytes) {
    if (bytes.size() < kInfoHeaderSize || u32_at(bytes, 0) != kInfoHeaderSize ||
        u16_at(bytes, 12) != 1) {
        return std::nullopt;
    }
    const std::int32_t width = i32_at(bytes, 4);
    const std::int32_t height = i32_at(bytes, 8);
    const std::uint16_t bits = u16_at(bytes, 14);
    switch (u32_at(bytes, 16)) {
        case kDibCompressionBitfields:
            if (bytes.size() < kBitfieldsHeaderSize || bits != 32 ||
                !has_standard_colour_masks(bytes)) {
                return std::nullopt;
            }
            return convert_dib_pixels(width, height, 32, true, bytes.substr(kBitfieldsHeaderSize));
        case kDibCompressionRgb:
            if (bits != 16 && bits != 24 && bits != 32) {
                return std::nullopt;
            }
            // No colour table is skipped: none comes with these depths.
            return convert_dib_pixels(width, height, bits, false, bytes.substr(kInfoHeaderSize));
        default:
            return std::nullopt;
    }
}

std::optional<std::string> convert_dib_pixels(std::int32_t width, std::int32_t height,
                                              std::uint32_t bits_per_pixel, bool keep_alpha,
                                              std::string_view pixels) {
    const std::int64_t rows = std::llabs(std::int64_t{height});
    if (width < 1 || width > static_cast<std::int64_t>(kMaxDecodedImageSide) || rows < 1 ||
        rows > static_cast<std::int64_t>(kMaxDecodedImageSide)) {
        return std::nullopt;
    }
    if (bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32) {
        return std::nullopt;
    }
    const std::uint64_t row_bytes = (std::uint64_t(width) * bits_per_pixel + 7) / 8;
    const std::uint64_t stride = (row_bytes + 3) / 4 * 4;
    if (pixels.size() < stride * static_cast<std::uint64_t>(rows)) {
        return std::nullopt;
    }
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(rows);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    char* out = image.pixels.data();
    const bool bottom_up = height > 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t stored = bottom_up ? rows - 1 - r : r;
        const std::string_view row = pixels.substr(static_cast<std::size_t>(stride * stored));
        for (std::int32_t x = 0; x < width; ++x) {
            switch (bits_per_pixel) {
                case 32: {
                    const std::size_t at = std::size_t(x) * 4;
                    *out++ = row[at + 2];
                    *out++ = row[at + 1];
                    *out++ = row[at];
                    *out++ = keep_alpha ? row[at + 3] : static_cast<char>(0xFF);
                    break;
                }
                case 24: {
                    const std::size_t at = std::size_t(x) * 3;
                    *out++ = row[at + 2];
                    *out++ = row[at + 1];
                    *out++ = row[at];
                    *out++ = static_cast<char>(0xFF);
                    break;
                }
                default: {  // 16: X1R5G5B5
                    const std::uint32_t word = u16_at(row, std::size_t(x) * 2);
                    *out++ = widen_5_bits((word >> 10) & 0x1F);
                    *out++ = widen_5_bits((word >> 5) & 0x1F);
                    *out++ = widen_5_bits(word & 0x1F);
                    *out++ = static_cast<char>(0xFF);
                    break;
                }
            }
        }
    }
    return png_from_rgba(image);
}

Expected<std::string, std::string> encode_image_as_dib(std::string_view image_bytes) {
    auto decoded = rgba_from_image(image_bytes, kMaxDecodedImageSide);
    if (!decoded) {
        return std::unexpected(std::move(decoded).error());
    }
    const RgbaImage& image = *decoded;
    constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (image.width > kMaxSide) {
        return std::unexpected(std::string("image is too wide"));
    }
    if (image.height > kMaxSide) {
        return std::unexpected(std::string("image is too high"));
    }
    if (image.width == 0 || image.height == 0) {
        return std::unexpected(std::string("empty image"));
    }
    const std::size_t row_bytes = std::size_t{image.width} * 4;
    std::string out;
    out.reserve(kInfoHeaderSize + row_bytes * image.height);
    put_u32(out, kInfoHeaderSize);
    put_u32(out, image.width);
    put_u32(out, image.height);
    put_u16(out, 1);                                 // planes
    put_u16(out, 32);                                // bits per pixel
    out.append(kInfoHeaderSize - out.size(), '\0');  // BI_RGB, biSizeImage 0, the rest 0
    for (std::uint32_t r = image.height; r-- > 0;) {
        const std::string_view row =
            std::string_view(image.pixels).substr(row_bytes * r, row_bytes);
        for (std::size_t at = 0; at < row_bytes; at += 4) {
            out.push_back(row[at + 2]);
            out.push_back(row[at + 1]);
            out.push_back(row[at]);
            out.push_back(row[at + 3]);
        }
    }
    return out;
}

}  // namespace qm
