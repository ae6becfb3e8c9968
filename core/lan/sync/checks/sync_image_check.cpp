/*
 * Decides whether image bytes may be synced and reports their type and dimensions. The checks run
 * from cheap to costly: byte count, leading signature, PNG chunk walk, header dimensions, and a
 * full decode last, and the first one that fails supplies the error text. The later steps rely on
 * the earlier ones, since the chunk walk assumes a PNG signature and the decode assumes an area
 * already within the pixel limit. Nothing is kept between calls.
 */
#include "core/lan/sync/checks/sync_image_check.h"

#include <array>
#include <span>

#include "core/util/image/fitted_image.h"
#include "core/util/image/image_frames.h"
#include "core/util/image/image_header.h"

namespace qm {
namespace {

// A marker and where it must stand. The `sv` literals in the table carry their length, so markers
// containing zero bytes are compared in full.
struct Signature {
    std::size_t offset;
    std::string_view bytes;
    SyncImageSignature format;
};

using namespace std::string_view_literals;

// Leading bytes of the formats an image decoder tells apart (PNM is matched on its own below).
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, SyncImageSignature::kPng},
    Signature{0, "\xFF\xD8\xFF"sv, SyncImageSignature::kJpeg},
    Signature{0, "GIF87a"sv, SyncImageSignature::kGif},
    Signature{0, "GIF89a"sv, SyncImageSignature::kGif},
    Signature{0, "II*\0"sv, SyncImageSignature::kTiff},
    Signature{0, "MM\0*"sv, SyncImageSignature::kTiff},
    Signature{0, "BM"sv, SyncImageSignature::kBmp},
    Signature{0, "\0\0\1\0"sv, SyncImageSignature::kIco},
    Signature{0, "DDS "sv, SyncImageSignature::kDds},
    Signature{0, "#?RADIANCE"sv, SyncImageSignature::kHdr},
    Signature{0, "#?RGBE"sv, SyncImageSignature::kHdr},
    Signature{0, "\x76\x2F\x31\x01"sv, SyncImageSignature::kOpenExr},
    Signature{0, "qoif"sv, SyncImageSignature::kQoi},
    Signature{0, "farbfeld"sv, SyncImageSignature::kFarbfeld},
    Signature{4, "ftypavif"sv, SyncImageSignature::kAvif},
    Signature{4, "ftypavis"sv, SyncImageSignature::kAvif},
};

// The length test has to come first: `substr` throws when the offset lies past the end. An 8-byte
// marker at offset 4 needs at least 12 bytes; shorter input simply does not match.
bool has_at(std::string_view bytes, std::size_t offset, std::string_view expected) {
    return bytes.size() >= offset + expected.size() &&
           bytes.substr(offset, expected.size()) == expected;
}

// The caller must ensure that four bytes exist at `offset`. The cast to an unsigned byte stops
// values from 0x80 up being sign-extended into the higher bits. Bytes 00 00 01 02 give 258.
std::uint32_t big_endian_u32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    }
    return value;
}

std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<SyncImageSignature> recognise_sync_image_signature(std::string_view bytes) {
    for (const Signature& signature : kSignatures) {
        if (has_at(bytes, signature.offset, signature.bytes)) {
            return signature.format;
        }
    }
    // RIFF is a general container, so its form type at offset 8 is needed too; bytes 4 to 7 hold a
    // length and are skipped.
    if (has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP")) {
        return SyncImageSignature::kWebp;
    }
    // P1 to P7, followed by white space.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
        (bytes[2] == ' ' || bytes[2] == '\t' || bytes[2] == '\n' || bytes[2] == '\r')) {
        return SyncImageSignature::kPnm;
    }
    return std::nullopt;
}

Expected<void, std::string> walk_sync_png_chunks(std::string_view bytes) {
    std::uint64_t offset = 8;
    // Twelve bytes are the length, type and CRC of an empty chunk. Comparing `offset` with the
    // size first keeps the unsigned subtraction from wrapping.
    while (offset <= bytes.size() && bytes.size() - offset >= 12) {
        const std::uint32_t length = big_endian_u32(bytes, offset);
        // Tested before the length, so an acTL chunk that runs past the end is reported as
        // animated, not truncated.
        if (bytes.substr(offset + 4, 4) == "acTL") {
            return std::unexpected(std::string(kSyncImageAnimatedMessage));
        }
        // Computed in 64 bits, so even a length of 4294967295 cannot wrap. At offset 8 a length of
        // 13 leads to 33; a chunk ending exactly at the last byte is accepted.
        const std::uint64_t next = offset + 12 + length;
        if (next > bytes.size()) {
            return std::unexpected(std::string(kSyncPngTruncatedMessage));
        }
        offset = next;
    }
    return {};
}

Expected<SyncImageInfo, std::string> validate_sync_image(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxSyncImageBytes) {
        return std::unexpected(std::string(kSyncImageSizeLimitMessage));
    }
    const std::optional<SyncImageSignature> format = recognise_sync_image_signature(bytes);
    if (!format) {
        return std::unexpected(std::string(kSyncImageFormatUnknownMessage));
    }
    if (*format != SyncImageSignature::kPng && *format != SyncImageSignature::kJpeg) {
        return std::unexpected(std::string(kSyncImageFormatRefusedMessage));
    }
    const bool png = *format == SyncImageSignature::kPng;
    if (png) {
        if (auto walked = walk_sync_png_chunks(bytes); !walked) {
            return std::unexpected(std::move(walked).error());
        }
    }
    QM_ASSIGN_OR_RETURN(const ImageHeaderSize size,
                        read_image_header_size(as_bytes(bytes), png ? "png" : "jpeg"));
    // Widening one factor makes the product 64-bit. 8000 x 5000 is exactly 40000000 and passes;
    // 8000 x 5001 is refused.
    if (size.width == 0 || size.height == 0 ||
        std::uint64_t{size.width} * size.height > kMaxSyncImagePixels) {
        return std::unexpected(std::string(kSyncImagePixelLimitMessage));
    }
    // The side limit equals the area limit because a picture one pixel high may be that wide; the
    // area itself was checked above.
    const ImageDecodeLimits limits{
        .max_side = static_cast<std::uint32_t>(kMaxSyncImagePixels),
        .max_allocation_bytes = kSyncImageDecodeAllocationLimit,
    };
    // The empty callback drops the pixels: only the success of the decode matters here.
    if (auto decoded = decode_still_image(bytes, limits, [](const RgbaView&) {}); !decoded) {
        return std::unexpected(std::string(kSyncImageInvalidPrefix) + decoded.error());
    }
    return SyncImageInfo{
        .mime_type = std::string(png ? kSyncPngMimeType : kSyncJpegMimeType),
        .size_bytes = bytes.size(),
        .width = size.width,
        .height = size.height,
    };
}

}  // namespace qm
