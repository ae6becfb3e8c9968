#include "core/clipboard/images/png_check.h"

#include <spdlog/spdlog.h>

#include <cstdint>

#include "core/util/image/image_size_guard.h"

namespace qm {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::uint32_t kMaxImageSide = 8192;

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

}  // namespace

bool is_intact_png(std::string_view bytes) {
    if (!bytes.starts_with(kPngSignature)) {
        return false;
    }
    std::size_t at = kPngSignature.size();
    bool first = true;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = big_endian_u32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (length > bytes.size() - at - 12) {
            return false;
        }
        if (first) {
            if (type != "IHDR" || length != 13) {
                return false;
            }
            const std::uint32_t width = big_endian_u32(bytes, at + 8);
            const std::uint32_t height = big_endian_u32(bytes, at + 12);
            if (width == 0 || height == 0 ||
                image_size_excess(width, height, ImageSizeLimits{.max_side = kMaxImageSide}) !=
                    ImageSizeExcess::None) {
                return false;
            }
            first = false;
        }
        if (type == "IEND") {
            return true;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

std::optional<std::string> png_if_intact(std::string_view bytes) {
    if (is_intact_png(bytes)) {
        return std::string(bytes);
    }
    spdlog::warn("Clipboard image is not a whole PNG within the decode limits; ignored");
    return std::nullopt;
}

}  // namespace qm
