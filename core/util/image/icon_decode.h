#pragma once
// Raster icons and thumbnails from untrusted bytes: which format they are, and their first
// frame decoded within an allocation and size limit, scaled to fit a box and encoded as PNG.
// Only the raster formats of item pictures are read (PNG, JPEG, GIF, WebP, BMP, TIFF): a vector
// or container format never reaches a decoder here. The size a header declares is read by
// image_header.h.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The decoder's name of the raster format the bytes are in ("png", "jpeg", "gif", "webp",
// "bmp" or "tiff"), found from their content; else a message.
Expected<std::string, std::string> guess_raster_format(std::span<const std::uint8_t> bytes);

// How a decoded picture is brought to its box.
enum class RasterFit : std::uint8_t {
    ShrinkOnly,    // scaled down to fit, never enlarged
    ShrinkOrGrow,  // scaled up or down so that it just fits
};

// What one decode may take and what it makes.
struct RasterDecodeRequest {
    std::uint64_t allocation_limit_bytes = 0;  // the most the decoder may allocate
    std::uint32_t max_side = 0;                // the largest width and height (0: no limit)
    std::uint32_t box_width = 0;               // the box the picture is fitted into
    std::uint32_t box_height = 0;
    RasterFit fit = RasterFit::ShrinkOnly;
    bool encode_png = true;  // false: decode only (to check the picture and read its size)
};

// Why a decode made no picture: at the decode (unreadable, over the limits) or at the PNG
// encoding; with the decoder's or encoder's message.
struct RasterDecodeError {
    enum class Stage : std::uint8_t { Decode, Encode };
    Stage stage = Stage::Decode;
    std::string message;
};

// A decoded picture: its own size, and the fitted PNG with its size (empty when not asked for).
struct DecodedRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> png;
    std::uint32_t png_width = 0;
    std::uint32_t png_height = 0;
};

// The largest picture, in pixels, that a decode reads scaled down to its box when its full frame
// is beyond the allocation limit (16384 x 16384); a larger one is refused as it stands.
inline constexpr std::uint64_t kMaxScaledDecodePixels = std::uint64_t{1} << 28;

// Decodes the first frame within the request's limits (a header declaring a side above
// `max_side` is refused before any pixel buffer is made), fits it into the box keeping its
// aspect ratio (each side at least 1 pixel) and encodes it as PNG. A picture whose full frame
// is beyond the allocation limit is read straight at its fitted size where its format's decoder
// can scale while it reads (PNG, JPEG) and it has at most kMaxScaledDecodePixels; else, and for
// a decode without PNG, it is refused. An 8-bit grey or colour PNG that shrinks is read by
// png_rows.h and box-averaged into the box row by row, so neither its full frame nor a scaled
// copy is made. The picture's own size is always the declared one.
Expected<DecodedRaster, RasterDecodeError> decode_raster_fitted(std::span<const std::uint8_t> bytes,
                                                                const RasterDecodeRequest& request);

}  // namespace qm
