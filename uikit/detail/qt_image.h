#pragma once
// Internal: the Qt side of images and SVG icons, shared by image.cpp, svg.cpp and the scene
// rasteriser.

#include <QImage>
#include <QSize>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "uikit/image.h"
#include "uikit/svg.h"

namespace qm::uikit::detail {

// The decoded frames of a RenderImage, each in QImage::Format_ARGB32_Premultiplied.
struct RenderImageData {
    std::uint64_t id = 0;
    std::vector<QImage> frames;
    std::vector<std::chrono::milliseconds> delays;  // one per frame
    // Set for an SVG image: the renderer rasterises it again at the drawn size.
    std::optional<SvgSource> svg;
    // Set for a picture read smaller than its own size (its full frame would pass the decode
    // limit): the size it reports; the frame is drawn scaled to the bounds as always.
    std::optional<QSize> own_size;
};

// A new process-unique id for images, SVG sources and images made from pixels.
std::uint64_t next_image_id();

// The largest side, in pixels, of an SVG raster.
inline constexpr int kMaxSvgRasterSide = 16384;

// The SVG rasterised at `size` device pixels (premultiplied ARGB, its own colours kept); an
// error for a size above kMaxSvgRasterSide per side or kMaxDecodedImageBytes in all.
Expected<QImage, std::string> rasterize_svg(const SvgSource& source, QSize size);

}  // namespace qm::uikit::detail
