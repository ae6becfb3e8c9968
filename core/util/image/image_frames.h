#pragma once
// Pictures decoded frame by frame within limits, for callers that play animations (GIF, WebP,
// APNG) or show a still picture from untrusted bytes. The size a header declares is checked
// against the limits before any pixel buffer exists; each frame is lent to the caller for the
// length of one call, so no decoded frame is copied here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/image/fitted_image.h"

namespace qm {

// The refusal of a picture wider or higher than the limit allows.
inline constexpr std::string_view kImageSizeExceedsLimitText = "Image size exceeds limit";
// The refusal of a picture whose pixels would take more than the allocation limit.
inline constexpr std::string_view kImageAllocationLimitText =
    "Image exceeds the decoder's memory limit";

// Pixels lent for one call: rows top first, `stride` bytes apart, four bytes R, G, B, A per
// pixel (alpha not premultiplied).
struct RgbaView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
};

// How long a frame stays: numerator / denominator milliseconds (a denominator of 0 reads as 1).
struct FrameDelay {
    std::uint64_t numerator = 0;
    std::uint64_t denominator = 1;
};

// Receives one decoded frame: the whole canvas as shown at that frame, and its delay.
using FrameConsumer = std::function<void(const RgbaView& frame, FrameDelay delay)>;

// Frames of one animation, in order.
class ImageFrameSource {
public:
    virtual ~ImageFrameSource() = default;
    // Decodes the next frame and hands it to `consumer`: true when it did, false at the end,
    // or the decoder's message.
    virtual Expected<bool, std::string> next(const FrameConsumer& consumer) = 0;
};

// Checks a declared size against the limits: kImageSizeExceedsLimitText for a side above
// `max_side`, kImageAllocationLimitText when width x height x 4 is above the allocation limit.
Expected<void, std::string> check_image_limits(std::uint64_t width, std::uint64_t height,
                                               const ImageDecodeLimits& limits);

// Decodes the first frame of a picture in any format the decoders read (recognised by its
// content) and lends it to `consumer`. The limits' message, or the decoder's.
Expected<void, std::string> decode_still_image(
    std::string_view bytes, const ImageDecodeLimits& limits,
    const std::function<void(const RgbaView&)>& consumer);

// Receives a still picture a row at a time: `begin` with its size, then `row` for each row top
// first, width x 4 bytes R, G, B, A (alpha not premultiplied), lent for the length of the call.
// `begin` may come a second time, with the same size, when the row reader gives up on a file
// midway and Qt's reader reads it again: the rows then start over.
struct RgbaRowConsumer {
    std::function<void(std::uint32_t width, std::uint32_t height)> begin;
    std::function<void(const std::uint8_t* rgba)> row;
};

// decode_still_image, lent row by row: a PNG that png_rows.h takes is inflated and unfiltered
// without its pixels ever being held whole (the caller scaling while it reads keeps only its
// smaller picture); any other file is decoded by Qt's reader as decode_still_image does and its
// rows lent from the frame. The pixels, limits and messages are decode_still_image's.
Expected<void, std::string> decode_still_image_rows(std::string_view bytes,
                                                    const ImageDecodeLimits& limits,
                                                    const RgbaRowConsumer& consumer);

// An animation's frames from the decoders of `format` ("gif" or "webp"); `bytes` must outlive
// the source. The limits are checked on the declared canvas before any frame is decoded.
Expected<std::unique_ptr<ImageFrameSource>, std::string> open_image_frames(
    std::string_view bytes, std::string_view format, const ImageDecodeLimits& limits);

}  // namespace qm
