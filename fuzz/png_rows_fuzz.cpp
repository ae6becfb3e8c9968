// Fuzz target: a PNG as the previews' row reader reads it, any bytes. Besides not crashing,
// every row it hands over must be readable and come after the header, and a file it reads to
// the end must give exactly the pixels Qt's reader gives (the path it replaces), so a file it
// misreads cannot hide behind one that merely does not crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/image/image_frames.h"
#include "core/util/image/png_rows.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    return {};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rows = 0;
    std::string pixels;
    const qm::PngRowsResult read = qm::read_png_rows(
        bytes,
        qm::PngRowSink{.header =
                           [&](const qm::PngRowsHeader& header) {
                               width = header.width;
                               height = header.height;
                               // Small pictures only, so that each input runs fast.
                               return std::uint64_t{width} * height <= 65'536;
                           },
                       .row =
                           [&](const std::uint8_t* rgba) {
                               if (width == 0 || ++rows > height)
                                   fail("a row came before the header or past the last row");
                               pixels.append(reinterpret_cast<const char*>(rgba),
                                             std::size_t{width} * 4);
                           }});
    if (read != qm::PngRowsResult::Decoded)
        return 0;
    if (rows != height)
        fail("a decoded picture lacks rows");
    std::string expected;
    const auto whole = qm::decode_still_image(
        bytes, {.max_side = 65'536, .max_allocation_bytes = 64u << 20},
        [&](const qm::RgbaView& frame) {
            if (frame.width != width || frame.height != height)
                fail("Qt's reader gives another size");
            for (std::uint32_t y = 0; y < frame.height; ++y)
                expected.append(reinterpret_cast<const char*>(frame.pixels + y * frame.stride),
                                std::size_t{frame.width} * 4);
        });
    if (!whole)
        fail("Qt's reader refuses a file the row reader read", whole.error().c_str());
    if (expected != pixels)
        fail("the row reader's pixels differ from Qt's reader's");
    return 0;
}
