/*
 * Tells an image file's format from its leading bytes alone, without decoding. Signatures are
 * tried in turn and the first match wins; the caller's rules decide whether TIFF is tried and how
 * much proof a BMP needs.
 */
#include "core/util/image/image_format.h"

#include <cstring>
#include <string_view>

namespace qm {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The caller must make sure that `at` + 4 bytes exist. Hex bytes 28 00 00 00 give 40.
std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

bool is_bmp(std::span<const std::uint8_t> bytes, BmpSign sign) {
    if (!starts_with(bytes, "BM"))
        return false;
    // Plain text can start with BM too, so the stricter rule goes on to want a known info header
    // length.
    if (sign == BmpSign::Letters)
        return true;
    // 14 bytes of file header plus the 4-byte length read below.
    if (bytes.size() < 18)
        return false;
    const std::uint32_t header = read_le32(bytes, 14);
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}

}  // namespace

std::optional<ImageFileFormat> sniff_image_format(std::span<const std::uint8_t> bytes,
                                                  ImageSniffRules rules) {
    if (starts_with(bytes, kPngSignature))
        return ImageFileFormat::Png;
    if (starts_with(bytes, "\xFF\xD8\xFF"))
        return ImageFileFormat::Jpeg;
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a"))
        return ImageFileFormat::Gif;
    if (bytes.size() >= 12 && starts_with(bytes, "RIFF") &&
        std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
        return ImageFileFormat::Webp;
    }
    // The length is passed because a plain literal would end at the signature's zero byte.
    if (rules.tiff && (starts_with(bytes, std::string_view("II*\0", 4)) ||
                       starts_with(bytes, std::string_view("MM\0*", 4)))) {
        return ImageFileFormat::Tiff;
    }
    if (is_bmp(bytes, rules.bmp))
        return ImageFileFormat::Bmp;
    return std::nullopt;
}

}  // namespace qm
