/*
 * Turns an RGBA picture into a one-frame GIF held in a string, and passes a file that is already a
 * GIF through untouched. Pixels are first mapped to palette indices, exactly if the colours fit
 * and through the library's quantizer if not; both ways fill the same IndexedImage, so the writing
 * step need not know which ran. The transparent index is the palette's size, and the colour limit
 * is lowered by one beforehand to leave room for it. The encoder's output goes through a callback
 * that appends to the result string.
 */
#include "core/util/image/gif_image.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/util/image/image_format.h"

namespace qm {
namespace {

// Pixels whose alpha is below this are written as the transparent colour.
constexpr std::uint8_t kOpaqueAlpha = 128;
constexpr std::size_t kMaxGifColors = 256;

// Packs a pixel as 0xRRGGBB: 255, 128, 0 gives 0xFF8000. The bytes are read as unsigned because a
// plain char may be negative from 128 up and would spoil the upper bits.
std::uint32_t rgb_key(const char* pixel) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixel);
    return (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
}

bool is_transparent(const char* pixel) {
    return static_cast<std::uint8_t>(pixel[3]) < kOpaqueAlpha;
}

// The picture as palette indices and the palette of its opaque colours; the transparent pixels
// get the index just past the palette.
struct IndexedImage {
    std::vector<GifByteType> indices;
    std::vector<GifColorType> palette;
    bool has_transparency = false;
};

// The exact palette when the opaque colours fit into `limit`; false when they do not.
bool index_exactly(const RgbaImage& image, std::size_t limit, IndexedImage& out) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    std::unordered_map<std::uint32_t, GifByteType> index_of;
    std::vector<std::uint32_t> colours;
    out.indices.resize(pixels);
    std::vector<std::size_t> transparent;
    for (std::size_t i = 0; i < pixels; ++i) {
        const char* pixel = image.pixels.data() + i * 4;
        if (is_transparent(pixel)) {
            transparent.push_back(i);
            continue;
        }
        const std::uint32_t key = rgb_key(pixel);
        // The index is the next free slot. With 256 colours held the cast wraps to 0, but a new
        // colour then exceeds the limit and the function returns before that index is used.
        auto [entry, added] = index_of.try_emplace(key, static_cast<GifByteType>(colours.size()));
        if (added) {
            if (colours.size() == limit) {
                // `out` is left half filled here, so the caller resets it before quantizing.
                return false;
            }
            colours.push_back(key);
        }
        out.indices[i] = entry->second;
    }
    for (const std::uint32_t key : colours) {
        out.palette.push_back(GifColorType{.Red = static_cast<GifByteType>(key >> 16),
                                           .Green = static_cast<GifByteType>(key >> 8),
                                           .Blue = static_cast<GifByteType>(key)});
    }
    // The palette's final size is known only now, which is why the first loop put the transparent
    // pixels aside. With 5 colours they get index 5.
    for (const std::size_t i : transparent) {
        out.indices[i] = static_cast<GifByteType>(out.palette.size());
    }
    out.has_transparency = !transparent.empty();
    return true;
}

// The GIF library's median-cut palette of the opaque pixels, at most `limit` colours.
Expected<void, std::string> index_quantized(const RgbaImage& image, std::size_t limit,
                                            IndexedImage& out) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    std::vector<GifByteType> red;
    std::vector<GifByteType> green;
    std::vector<GifByteType> blue;
    // Where each opaque pixel sits in the picture; entry k belongs to red[k], green[k], blue[k]
    // and later mapped[k].
    std::vector<std::size_t> opaque;
    for (std::size_t i = 0; i < pixels; ++i) {
        const char* pixel = image.pixels.data() + i * 4;
        if (is_transparent(pixel)) {
            continue;
        }
        opaque.push_back(i);
        red.push_back(static_cast<GifByteType>(pixel[0]));
        green.push_back(static_cast<GifByteType>(pixel[1]));
        blue.push_back(static_cast<GifByteType>(pixel[2]));
    }
    std::vector<GifByteType> mapped(opaque.size());
    std::array<GifColorType, kMaxGifColors> palette{};
    int size = static_cast<int>(limit);
    // The opaque pixels as one row: the quantizer only counts pixels.
    if (GifQuantizeBuffer(static_cast<unsigned>(opaque.size()), 1, &size, red.data(), green.data(),
                          blue.data(), mapped.data(), palette.data()) != GIF_OK) {
        return std::unexpected(std::string("the GIF colour quantizer failed"));
    }
    out.palette.assign(palette.begin(), palette.begin() + size);
    out.has_transparency = opaque.size() < pixels;
    // Every pixel starts as transparent and the loop overwrites the opaque ones. A size of 256
    // wraps to 0, which does not matter: the limit is 256 only when no pixel is transparent, so
    // every entry is overwritten.
    out.indices.assign(pixels, static_cast<GifByteType>(size));
    for (std::size_t k = 0; k < opaque.size(); ++k) {
        out.indices[opaque[k]] = mapped[k];
    }
    return {};
}

// The encoder's output callback; a returned count other than `length` would count as a failed
// write.
int append_to_string(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::string*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
}

std::string gif_error_text(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? std::string(text) : "GIF error " + std::to_string(code);
}

// Writes the screen, the transparency block and the one frame; false at the first step the
// library refused (its code is then in gif->Error; the caller closes the file either way).
bool write_frame(GifFileType* gif, const RgbaImage& image, const IndexedImage& indexed,
                 ColorMapObject* map) {
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    // Must come before the screen descriptor, which writes the version at the start of the file;
    // the transparency block needs GIF89a.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, map->BitsPerPixel, 0, map) != GIF_OK) {
        return false;
    }
    // A graphics control block applies to the image after it, so it goes out before the image
    // descriptor.
    if (indexed.has_transparency) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.UserInputFlag = false;
        control.DelayTime = 0;
        control.TransparentColor = static_cast<int>(indexed.palette.size());
        std::array<GifByteType, 4> extension{};
        const std::size_t length = EGifGCBToExtension(&control, extension.data());
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                             extension.data()) != GIF_OK) {
            return false;
        }
    }
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK) {
        return false;
    }
    // EGifPutLine takes a writable row and may mask its pixels, so it gets a copy of the const
    // indices.
    std::vector<GifPixelType> row(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), indexed.indices.data() + std::size_t{y} * image.width, image.width);
        if (EGifPutLine(gif, row.data(), width) != GIF_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace

Expected<std::string, std::string> gif_from_rgba(const RgbaImage& image) {
    // A GIF stores width and height in 16 bits each. The product is taken in 64 bits so that it
    // cannot wrap: 65535 x 65535 x 4 is about 17 billion.
    if (image.width == 0 || image.height == 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
        image.pixels.size() != std::uint64_t{image.width} * image.height * 4) {
        return std::unexpected(std::string("image has no pixels"));
    }
    bool any_transparent = false;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        if (static_cast<std::uint8_t>(image.pixels[i]) < kOpaqueAlpha) {
            any_transparent = true;
            break;
        }
    }
    // The transparent colour takes the last of the 256 entries.
    const std::size_t limit = any_transparent ? kMaxGifColors - 1 : kMaxGifColors;
    IndexedImage indexed;
    if (!index_exactly(image, limit, indexed)) {
        indexed = IndexedImage{};
        QM_TRY(index_quantized(image, limit, indexed));
    }

    // The colour table of a GIF has a power-of-two size, at least 2.
    const std::size_t used = indexed.palette.size() + (indexed.has_transparency ? 1 : 0);
    // 5 colours plus transparency use 6 entries, so the size goes 2, 4, 8 and the spare entries
    // stay black. A fully transparent picture has an empty palette and uses 1 entry of 2.
    int table_size = 2;
    while (static_cast<std::size_t>(table_size) < used) {
        table_size *= 2;
    }
    std::vector<GifColorType> table(static_cast<std::size_t>(table_size), GifColorType{});
    std::ranges::copy(indexed.palette, table.begin());
    // GifMakeMapObject copies the table; from here on `map` must be freed on each way out.
    ColorMapObject* map = GifMakeMapObject(table_size, table.data());
    if (map == nullptr) {
        return std::unexpected(gif_error_text(E_GIF_ERR_NOT_ENOUGH_MEM));
    }

    std::string out;
    int error = 0;
    // The handle keeps a pointer to `out`, which must stay in place until EGifCloseFile.
    GifFileType* gif = EGifOpen(&out, &append_to_string, &error);
    if (gif == nullptr) {
        GifFreeMapObject(map);
        return std::unexpected(gif_error_text(error));
    }
    const bool written = write_frame(gif, image, indexed, map);
    // Read before the close, which frees `gif`.
    const int write_error = gif->Error;
    GifFreeMapObject(map);
    int close_error = 0;
    // Closing writes the trailer, so it can fail after a good frame. When the frame itself failed,
    // that earlier error is reported instead.
    if (EGifCloseFile(gif, &close_error) != GIF_OK && written) {
        return std::unexpected(gif_error_text(close_error));
    }
    if (!written) {
        return std::unexpected(gif_error_text(write_error));
    }
    return out;
}

Expected<std::string, std::string> gif_from_image(std::string_view bytes) {
    const std::optional<ImageFileFormat> format = sniff_image_format(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!format) {
        return std::unexpected(std::string(kUnknownImageFormatText));
    }
    // Tested before decoding, which yields a single picture and would lose the other frames.
    if (*format == ImageFileFormat::Gif) {
        return std::string(bytes);
    }
    QM_ASSIGN_OR_RETURN(const RgbaImage pixels, rgba_from_image(bytes, kMaxDecodedImageSide));
    return gif_from_rgba(pixels);
}

}  // namespace qm
