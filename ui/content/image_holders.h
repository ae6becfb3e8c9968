#pragma once
// How long decoded pictures of item bodies stay: windows and caches take leases on the holders
// they still show; when the last lease naming an image goes, the image is handed to the image
// loader, a task on the UI thread that drops the decoded pixels from the app's image cache and
// from every window unless the image was leased again meanwhile. And the elements that draw a
// holder and report where it was drawn.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/content/content_image.h"
#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/img_element.h"

namespace qm {

// Receives the visible bounds of a painted picture: its name ("file-image", "text-image",
// "file-icon"), its index, and whether the picture is ready (decoded).
using ImageBoundsCallback =
    std::function<void(std::string_view name, std::size_t index, bool ready, uikit::Bounds)>;

// The owner's hook on pictures drawn by the file and path bodies: given (text image?, index,
// holder) it may name the element id the picture is drawn under.
using ImageHook =
    std::function<std::optional<uikit::ElementId>(bool text_image, std::size_t, const ImageHolder&)>;

// The element that draws a holder's picture stretched to the box it is put in (width and height
// 100 %); `fallback` is drawn instead when the picture does not decode. Each paint keeps the
// decoded picture known to the image loader.
uikit::AnyElement holder_image_element(const ImageHolder& holder,
                                       std::optional<uikit::ElementId> id = std::nullopt,
                                       uikit::ImageFallback fallback = {});

// `element`, reporting its visible bounds (clipped by the content mask) to `callback` after it
// paints, when they have a positive size; `ready` is whether `image` is decoded, or `ready`
// itself without an image. Without a callback the element itself.
uikit::AnyElement report_image_bounds(uikit::AnyElement element, ImageBoundsCallback callback,
                                      std::string_view name, std::size_t index, bool ready,
                                      ImageHolder image = {});

}  // namespace qm
