#pragma once
// Animated PNG: the animation control read from the chunks, and the frames rebuilt one at a
// time. Each frame's data is wrapped in a PNG stream of its own for the PNG decoder and drawn
// onto the canvas with the frame's blend operation; its dispose operation is applied before
// the next frame. Every chunk's length, the frame regions and the sequence numbers are checked
// before anything is decoded.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/image/fitted_image.h"
#include "core/util/image/image_frames.h"

namespace qm {

// What the animation control chunk of a PNG says.
struct ApngControl {
    std::uint32_t width = 0;  // the canvas, from the header
    std::uint32_t height = 0;
    std::uint32_t frames = 0;  // the frame count it declares
    std::uint32_t plays = 0;   // 0: the animation loops forever
};

// The animation control of PNG bytes: none when the chunks before the image data hold no
// animation control chunk (or break off before one); a message for a malformed one.
Expected<std::optional<ApngControl>, std::string> read_apng_control(std::string_view bytes);

// The frames of an animated PNG (read_apng_control found its control chunk); `bytes` must
// outlive the source. Each frame is decoded within the limits; the canvas is checked against
// them before anything is decoded.
Expected<std::unique_ptr<ImageFrameSource>, std::string> open_apng_frames(
    std::string_view bytes, const ImageDecodeLimits& limits);

}  // namespace qm
