#pragma once
// Images: immutable encoded images with a process-unique id, their decoded form (all frames of
// an animation with their delays) and the app-wide cache that decodes an image on first use.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/expected.h"
#include "uikit/color.h"
#include "uikit/geometry.h"

namespace qm::uikit {

namespace detail {
struct RenderImageData;
}

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, Webp, Bmp, Tiff, Svg };

// "png", "jpeg", "gif", "webp", "bmp", "tiff" or "svg".
std::string_view image_format_name(ImageFormat format);
// The format that the leading bytes announce; nullopt when none of ours.
std::optional<ImageFormat> detect_image_format(std::span<const std::uint8_t> bytes);

// An encoded image: bytes and format, immutable, cheap to copy (the bytes are shared). Every
// constructed image gets a new id, unique in the process; copies share it.
class Image {
public:
    Image(std::vector<std::uint8_t> bytes, ImageFormat format);
    // An image whose format is detected from its bytes; an error text when it is not one of ours.
    static Expected<Image, std::string> from_bytes(std::vector<std::uint8_t> bytes);

    std::uint64_t id() const { return id_; }
    ImageFormat format() const { return format_; }
    std::span<const std::uint8_t> bytes() const { return *bytes_; }

    bool operator==(const Image& other) const { return id_ == other.id_; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    ImageFormat format_;
    std::uint64_t id_;
};

// How an image is recoloured when drawn: grayscale, and/or every pixel painted in `tint`
// keeping its alpha (the tint's alpha multiplies it).
struct ImageTint {
    std::optional<Rgba> tint;
    bool grayscale = false;

    bool operator==(const ImageTint&) const = default;
};

// A decoded image: one frame, or the frames of an animation with their delays. Immutable and
// shared; the pixels live behind an internal type (detail/qt_image.h).
class RenderImage {
public:
    explicit RenderImage(std::shared_ptr<const detail::RenderImageData> data);

    // The id of the image it was decoded from (a new id when made from pixels).
    std::uint64_t id() const;
    std::size_t frame_count() const;
    // The size of the first frame in image pixels.
    Size size() const;
    // How long frame `index` shows, as the decoder reports it (0 for a still image).
    std::chrono::milliseconds frame_delay(std::size_t index) const;
    // The frame to show `elapsed` after the animation started; it loops forever, and a delay
    // of 10 ms or less (0 included) counts as 100 ms, as browsers do.
    std::size_t frame_at(std::chrono::nanoseconds elapsed) const;
    // True when there is more than one frame.
    bool is_animated() const { return frame_count() > 1; }
    // Memory taken by the decoded pixels of all frames.
    std::size_t decoded_bytes() const;

    const detail::RenderImageData& data() const { return *data_; }

private:
    std::shared_ptr<const detail::RenderImageData> data_;
};

// An animation stops taking frames once its pixels would pass this many bytes (the frames
// before are kept): a small file may announce thousands of full-size frames.
inline constexpr std::size_t kMaxDecodedImageBytes = std::size_t{256} << 20;

// The largest still picture, in pixels, that is read scaled down when its full frame would pass
// the decode limit (16384 x 16384).
inline constexpr double kMaxScaledImagePixels = 268'435'456.0;

// Decodes all frames of an image (an SVG is rasterised at its own size); an error text naming
// the format and the reason when the bytes do not decode. The first frame is always kept (Qt's
// allocation limit bounds a single frame); later frames only within `max_decoded_bytes`. A still
// picture whose frame would pass the smaller of the two limits is read at the largest size
// within them where its decoder can scale (PNG, JPEG) and reports its own size all the same.
Expected<std::shared_ptr<const RenderImage>, std::string> decode_image(
    const Image& image, std::size_t max_decoded_bytes = kMaxDecodedImageBytes);
// A one-frame image from straight (not premultiplied) RGBA bytes, 4 per pixel, row by row; an
// error when the byte count does not match the size.
Expected<std::shared_ptr<const RenderImage>, std::string> render_image_from_rgba(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// The app-wide cache of decoded images, keyed by image id. UI thread only.
class ImageCache {
public:
    // The decoded image, decoding it on first use. A failed decode returns its error text; the
    // failure is remembered (so a broken image is not decoded again every frame) but never
    // counts as a decoded image.
    Expected<std::shared_ptr<const RenderImage>, std::string> get(const Image& image);
    // Forgets the image (decoded or failed); true when it was there.
    bool remove(std::uint64_t image_id);
    // True when the image is decoded and cached.
    bool contains(std::uint64_t image_id) const;
    // Number of decoded images held.
    std::size_t size() const { return decoded_.size(); }
    // Memory taken by the decoded pixels of all cached images.
    std::size_t decoded_bytes() const { return decoded_bytes_; }

private:
    std::unordered_map<std::uint64_t, std::shared_ptr<const RenderImage>> decoded_;
    std::unordered_map<std::uint64_t, std::string> failed_;
    std::size_t decoded_bytes_ = 0;
};

}  // namespace qm::uikit
