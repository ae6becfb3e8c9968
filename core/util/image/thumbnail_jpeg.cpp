#include "core/util/image/thumbnail_jpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm {
namespace {

constexpr int kQuality = 70;

// One output sample's taps: the first source index and the weights that follow it.
struct Taps {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// The triangle filter's taps for scaling `source` samples onto `target` (target <= source):
// the filter is widened by the scale so every source sample contributes.
std::vector<Taps> triangle_taps(std::uint32_t source, std::uint32_t target) {
    std::vector<Taps> taps(target);
    const double scale = static_cast<double>(source) / target;
    const double support = std::max(1.0, scale);
    for (std::uint32_t out = 0; out < target; ++out) {
        const double centre = (out + 0.5) * scale;
        const auto low = static_cast<std::int64_t>(std::floor(centre - support));
        const auto high = static_cast<std::int64_t>(std::ceil(centre + support));
        const std::int64_t first = std::max<std::int64_t>(low, 0);
        const std::int64_t last = std::min<std::int64_t>(high, source - 1);
        Taps& tap = taps[out];
        tap.first = static_cast<std::uint32_t>(first);
        double total = 0;
        for (std::int64_t at = first; at <= last; ++at) {
            const double distance = std::abs((at + 0.5 - centre) / support);
            const double weight = std::max(0.0, 1.0 - distance);
            tap.weights.push_back(static_cast<float>(weight));
            total += weight;
        }
        if (total <= 0) {
            tap.weights.assign(1, 1.0F);
            tap.first = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(centre), 0, source - 1));
            continue;
        }
        for (float& weight : tap.weights) {
            weight = static_cast<float>(weight / total);
        }
    }
    return taps;
}

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::uint32_t thumbnail_height(std::uint32_t width, std::uint32_t height) {
    if (width <= kThumbnailJpegMaxWidth) {
        return height;
    }
    const double scaled = static_cast<double>(kThumbnailJpegMaxWidth) / width * height;
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(scaled)), 1);
}

std::optional<std::string> encode_thumbnail_jpeg(std::string_view bgra, std::uint32_t width,
                                                 std::uint32_t height) {
    if (width == 0 || height == 0 || width > 65535 || height > 65535 ||
        bgra.size() != std::size_t{width} * height * 4) {
        return std::nullopt;
    }
    const std::uint32_t out_width = std::min(width, kThumbnailJpegMaxWidth);
    const std::uint32_t out_height = thumbnail_height(width, height);
    QImage image(static_cast<int>(out_width), static_cast<int>(out_height), QImage::Format_RGB888);
    if (image.isNull()) {
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const std::uint8_t*>(bgra.data());
    if (out_width == width && out_height == height) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = image.scanLine(static_cast<int>(y));
            const std::uint8_t* in = source + std::size_t{y} * width * 4;
            for (std::uint32_t x = 0; x < width; ++x) {
                row[x * 3] = in[x * 4 + 2];
                row[x * 3 + 1] = in[x * 4 + 1];
                row[x * 3 + 2] = in[x * 4];
            }
        }
    } else {
        // Horizontal pass into floats (R, G, B), then the vertical pass into the image.
        const auto across = triangle_taps(width, out_width);
        const auto down = triangle_taps(height, out_height);
        std::vector<float> rows(std::size_t{height} * out_width * 3);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* in = source + std::size_t{y} * width * 4;
            float* out = rows.data() + std::size_t{y} * out_width * 3;
            for (std::uint32_t x = 0; x < out_width; ++x) {
                float r = 0;
                float g = 0;
                float b = 0;
                const Taps& tap = across[x];
                for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                    const std::uint8_t* pixel = in + (std::size_t{tap.first} + k) * 4;
                    r += tap.weights[k] * pixel[2];
                    g += tap.weights[k] * pixel[1];
                    b += tap.weights[k] * pixel[0];
                }
                out[x * 3] = r;
                out[x * 3 + 1] = g;
                out[x * 3 + 2] = b;
            }
        }
        for (std::uint32_t y = 0; y < out_height; ++y) {
            std::uint8_t* row = image.scanLine(static_cast<int>(y));
            const Taps& tap = down[y];
            for (std::uint32_t x = 0; x < out_width * 3; ++x) {
                float value = 0;
                for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                    value +=
                        tap.weights[k] * rows[(std::size_t{tap.first} + k) * out_width * 3 + x];
                }
                row[x] = to_byte(value);
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kQuality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image) || bytes.isEmpty()) {
        return std::nullopt;
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace qm
