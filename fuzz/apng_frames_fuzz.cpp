// Fuzz target: animated PNG frames as a hover preview reads them from a file, any bytes: the
// animation control, then every frame rebuilt and drawn on the canvas within small limits.
// Besides not crashing, each frame must be the canvas the control declared, within the limits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/image/apng_frames.h"
#include "core/util/image/fitted_image.h"
#include "core/util/image/image_frames.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    return {};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto control = qm::read_apng_control(bytes);
    if (!control || !*control) {
        return 0;
    }
    const qm::ImageDecodeLimits limits{.max_side = 512, .max_allocation_bytes = 4u << 20};
    auto frames = qm::open_apng_frames(bytes, limits);
    if (!frames) {
        return 0;
    }
    const std::uint32_t width = (*control)->width;
    const std::uint32_t height = (*control)->height;
    for (int index = 0; index < 64; ++index) {
        bool bad = false;
        const auto more = (*frames)->next([&](const qm::RgbaView& frame, qm::FrameDelay) {
            bad = frame.pixels == nullptr || frame.width != width || frame.height != height ||
                  frame.width > limits.max_side || frame.height > limits.max_side ||
                  frame.stride < std::size_t{frame.width} * 4;
            if (!bad && frame.height > 0) {
                // Every byte of the last row is readable.
                volatile std::uint8_t last =
                    frame.pixels[(frame.height - 1) * frame.stride + frame.width * 4 - 1];
                (void)last;
            }
        });
        if (bad) {
            fail("a frame is not the declared canvas within the limits");
        }
        if (!more || !*more) {
            break;
        }
    }
    return 0;
}
