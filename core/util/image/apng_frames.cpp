/*
 * Splits an animated PNG into chunks, groups them into frames and replays those frames on one RGBA
 * canvas. open_apng_frames parses the entire chunk structure first and checks the canvas size,
 * then hands the result to an ApngFrameSource. Each call of next rebuilds a standalone PNG for one
 * frame, decodes it, draws it, shows the canvas to the consumer and then disposes of the frame.
 * The canvas carries over between calls, so frames can be produced only in file order.
 * read_apng_control is a lighter, separate walk that stops at the animation control chunk.
 */
#include "core/util/image/apng_frames.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/util/image/image_format.h"

namespace qm {
namespace {

// The one message for every structural fault found here; errors from the still decoder and the
// limit check are passed on in their own words.
constexpr std::string_view kInvalidApng = "Invalid animated PNG";
// PNG caps a chunk length at 2^31 - 1, although the field has 32 bits.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

// Does no bounds check: the caller must know that four bytes exist at this offset. The unsigned
// casts stop bytes from 0x80 up from being sign-extended over the others.
std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}
std::uint16_t read_be16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}
void append_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Table-driven CRC-32, lowest bit first. The caller supplies the all-ones start value and inverts
// the result, so this function alone does not give the checksum PNG stores.
std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes) {
    // Built once, on the first call; entry n is the effect of shifting the byte value n through
    // the register.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Appends one chunk with its length and checksum.
void append_chunk(std::string& out, std::string_view type, std::string_view data) {
    append_be32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so it starts from here.
    const std::size_t type_at = out.size();
    out.append(type);
    out.append(data);
    // Computed before the append below, which may reallocate the string this view points into.
    const std::uint32_t crc =
        crc32_update(0xFFFFFFFFU, std::string_view(out).substr(type_at)) ^ 0xFFFFFFFFU;
    append_be32(out, crc);
}

// All three are views into the input bytes and own nothing.
struct Chunk {
    std::string_view type;
    std::string_view data;
    std::string_view whole;  // length, type, data and checksum
};

// Every chunk after the signature, up to and including IEND; each length is checked against
// what is left before the chunk is taken.
Expected<std::vector<Chunk>, std::string> split_chunks(std::string_view bytes) {
    if (!bytes.starts_with(kPngSignature))
        return std::unexpected(std::string(kInvalidApng));
    std::vector<Chunk> chunks;
    std::size_t at = kPngSignature.size();
    while (at < bytes.size()) {
        // Twelve bytes is the smallest chunk: length, type and checksum of four bytes each, with
        // no data.
        if (bytes.size() - at < 12)
            return std::unexpected(std::string(kInvalidApng));
        const std::uint32_t length = read_be32(bytes, at);
        // The subtraction cannot wrap after the check above, whereas adding 12 to the length
        // could. With 20 bytes left, a length of 8 passes and 9 fails.
        if (length > kMaxChunkLength || length > bytes.size() - at - 12)
            return std::unexpected(std::string(kInvalidApng));
        chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length),
                          bytes.substr(at, 12 + std::size_t{length})});
        at += 12 + std::size_t{length};
        // Bytes after IEND are ignored. Input that ends on a chunk boundary without an IEND is
        // accepted too.
        if (chunks.back().type == "IEND")
            break;
    }
    // The 13 bytes are relied on later: read_animation reads the size from the first eight, and
    // frame_png overwrites those same eight.
    if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13)
        return std::unexpected(std::string(kInvalidApng));
    return chunks;
}

// The values are those of the fcTL dispose and blend bytes, so a range-checked byte can be cast
// directly.
enum class Dispose : std::uint8_t { None = 0, Background = 1, Previous = 2 };
enum class Blend : std::uint8_t { Source = 0, Over = 1 };

struct FrameControl {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    FrameDelay delay;
    Dispose dispose = Dispose::None;
    Blend blend = Blend::Source;
    std::vector<std::string_view> data;  // the frame's compressed data, chunk by chunk
};

// The parsed animation. Only the header is an owned copy; the shared chunks and the frame data
// remain views into the input.
struct Animation {
    ApngControl control;
    std::string header;                    // the IHDR data
    std::vector<std::string_view> shared;  // chunks before the image data (palette, ...), framed
    std::vector<FrameControl> frames;
};

// Reads one fcTL chunk. Bytes 0 to 3 hold the sequence number, which read_animation has already
// checked, so reading starts at 4.
Expected<FrameControl, std::string> read_frame_control(std::string_view data,
                                                       std::uint32_t canvas_width,
                                                       std::uint32_t canvas_height) {
    if (data.size() != 26)
        return std::unexpected(std::string(kInvalidApng));
    FrameControl frame;
    frame.width = read_be32(data, 4);
    frame.height = read_be32(data, 8);
    frame.x = read_be32(data, 12);
    frame.y = read_be32(data, 16);
    // The factor of 1000 turns seconds into milliseconds: 1/25 becomes 1000/25, or 40 ms, and 3/0
    // becomes 3000/100, or 30 ms.
    const std::uint16_t numerator = read_be16(data, 20);
    const std::uint16_t denominator = read_be16(data, 22);
    // The delay is numerator / denominator seconds; a denominator of 0 means hundredths.
    frame.delay = FrameDelay{std::uint64_t{numerator} * 1000,
                             denominator == 0 ? 100U : std::uint64_t{denominator}};
    const auto dispose = static_cast<unsigned char>(data[24]);
    const auto blend = static_cast<unsigned char>(data[25]);
    // Offsets are compared first so that the subtractions cannot wrap. On a canvas 100 wide, x =
    // 90 with width 20 fails because 20 > 10. Drawing and disposal index the canvas on the
    // strength of this check.
    if (dispose > 2 || blend > 1 || frame.width == 0 || frame.height == 0 ||
        frame.x > canvas_width || frame.width > canvas_width - frame.x || frame.y > canvas_height ||
        frame.height > canvas_height - frame.y) {
        return std::unexpected(std::string(kInvalidApng));
    }
    frame.dispose = static_cast<Dispose>(dispose);
    frame.blend = static_cast<Blend>(blend);
    return frame;
}

// Walks the chunks once, attaching image data to the latest frame control, then checks what can be
// judged only at the end: a usable first frame and data for every frame.
Expected<Animation, std::string> read_animation(std::string_view bytes) {
    auto chunks = split_chunks(bytes);
    if (!chunks)
        return std::unexpected(std::move(chunks.error()));
    Animation animation;
    animation.header = std::string(chunks->front().data);
    animation.control.width = read_be32(animation.header, 0);
    animation.control.height = read_be32(animation.header, 4);
    bool has_control = false;
    bool seen_image_data = false;
    // Set when an fcTL precedes the first IDAT. Otherwise the IDAT is a still image for viewers
    // without animation support and belongs to no frame.
    bool image_data_is_frame = false;
    std::uint32_t next_sequence = 0;
    // The sequence number every fcTL and fdAT starts with must count up from 0 without gaps.
    const auto take_sequence = [&](std::string_view data) {
        // The size test comes first so that the read stays in bounds; a mismatch leaves the
        // counter as it was.
        if (data.size() < 4 || read_be32(data, 0) != next_sequence)
            return false;
        ++next_sequence;
        return true;
    };
    // Starts at 1 because split_chunks has made sure that chunk 0 is the IHDR.
    for (std::size_t i = 1; i < chunks->size(); ++i) {
        const Chunk& chunk = (*chunks)[i];
        if (chunk.type == "acTL") {
            // The control chunk must come once, before any image data, and hold exactly two 32-bit
            // numbers.
            if (seen_image_data || has_control || chunk.data.size() != 8)
                return std::unexpected(std::string(kInvalidApng));
            has_control = true;
            animation.control.frames = read_be32(chunk.data, 0);
            animation.control.plays = read_be32(chunk.data, 4);
        } else if (chunk.type == "fcTL") {
            if (!has_control || !take_sequence(chunk.data))
                return std::unexpected(std::string(kInvalidApng));
            auto frame =
                read_frame_control(chunk.data, animation.control.width, animation.control.height);
            if (!frame)
                return std::unexpected(std::move(frame.error()));
            if (!seen_image_data)
                image_data_is_frame = true;
            animation.frames.push_back(std::move(*frame));
        } else if (chunk.type == "IDAT") {
            seen_image_data = true;
            // With two frame controls ahead of the IDAT, the data goes to neither, and the
            // empty-data check at the end rejects the file.
            if (image_data_is_frame && animation.frames.size() == 1)
                animation.frames.back().data.push_back(chunk.data);
        } else if (chunk.type == "fdAT") {
            if (!has_control || !seen_image_data || animation.frames.empty() ||
                !take_sequence(chunk.data)) {
                return std::unexpected(std::string(kInvalidApng));
            }
            // Without its four sequence bytes, an fdAT payload has the same form as an IDAT
            // payload.
            animation.frames.back().data.push_back(chunk.data.substr(4));
        } else if (chunk.type == "IEND") {
            break;
        } else if (!seen_image_data && chunk.type != "IHDR") {
            // Kept with length and checksum so that frame_png can copy it unchanged. Other chunks
            // after the image data are dropped.
            animation.shared.push_back(chunk.whole);
        }
    }
    if (!has_control || animation.frames.empty())
        return std::unexpected(std::string(kInvalidApng));
    const FrameControl& first = animation.frames.front();
    // The first frame covers the whole canvas; "previous" after it means "background".
    if (first.x != 0 || first.y != 0 || first.width != animation.control.width ||
        first.height != animation.control.height) {
        return std::unexpected(std::string(kInvalidApng));
    }
    // The canvas is fully transparent before the first frame, so clearing gives the same pixels as
    // restoring, without a saved copy.
    if (animation.frames.front().dispose == Dispose::Previous)
        animation.frames.front().dispose = Dispose::Background;
    for (const FrameControl& frame : animation.frames) {
        // A frame without data would become a PNG with no image data at all.
        if (frame.data.empty())
            return std::unexpected(std::string(kInvalidApng));
    }
    return animation;
}

// The PNG stream of one frame: the animation's header with the frame's size, the shared
// chunks, the frame's data as image data.
std::string frame_png(const Animation& animation, const FrameControl& frame) {
    std::string png(kPngSignature);
    // A copy, because only width and height change; bit depth, colour type and the remaining
    // fields hold for every frame.
    std::string header = animation.header;
    // Writes both sizes big-endian, highest byte first: a width of 300 becomes 00 00 01 2C.
    for (int i = 0; i < 4; ++i) {
        header[static_cast<std::size_t>(i)] =
            static_cast<char>((frame.width >> (24 - 8 * i)) & 0xFF);
        header[static_cast<std::size_t>(4 + i)] =
            static_cast<char>((frame.height >> (24 - 8 * i)) & 0xFF);
    }
    append_chunk(png, "IHDR", header);
    // These go before the image data, where PNG requires a palette to be.
    for (const std::string_view chunk : animation.shared)
        png.append(chunk);
    // Decoders read consecutive IDAT chunks as one compressed stream, so the pieces need no
    // joining.
    for (const std::string_view data : frame.data)
        append_chunk(png, "IDAT", data);
    append_chunk(png, "IEND", {});
    return png;
}

// Source-over of one straight-alpha pixel onto another.
void blend_over(std::uint8_t* dst, const std::uint8_t* src) {
    const std::uint32_t sa = src[3];
    if (sa == 255) {
        std::memcpy(dst, src, 4);
        return;
    }
    // Besides saving work, this keeps out_a above zero for the division below.
    if (sa == 0)
        return;
    const std::uint32_t da = dst[3];
    // Out alpha and colours in units of 255 * 255 to keep the arithmetic in integers.
    const std::uint32_t out_a = sa * 255 + da * (255 - sa);
    for (int c = 0; c < 3; ++c) {
        // The sum is at most 255 * 255 * 255, which fits in 32 bits. Colour 200 at alpha 128 over
        // an opaque 100 gives 9766500, with out_a 65025, and so rounds to 150.
        const std::uint32_t value = src[c] * sa * 255 + dst[c] * da * (255 - sa);
        dst[c] = static_cast<std::uint8_t>((value + out_a / 2) / out_a);
    }
    dst[3] = static_cast<std::uint8_t>((out_a + 127) / 255);
}

// Holds the running canvas and the position in the frame list. There is no way back: replaying
// needs a new source.
class ApngFrameSource final : public ImageFrameSource {
public:
    ApngFrameSource(Animation animation, const ImageDecodeLimits& limits)
        : animation_(std::move(animation)),
          limits_(limits),
          canvas_(std::size_t{animation_.control.width} * animation_.control.height * 4, 0) {}

    // Returns true after handing over a frame, false once none are left, or an error. The index
    // advances before decoding, so a frame that fails is not tried again.
    Expected<bool, std::string> next(const FrameConsumer& consumer) override {
        if (index_ >= animation_.frames.size())
            return false;
        const FrameControl& frame = animation_.frames[index_++];
        const std::size_t canvas_stride = std::size_t{animation_.control.width} * 4;
        const std::size_t row_bytes = std::size_t{frame.width} * 4;
        std::vector<std::uint8_t> saved;
        // The region has to be saved before drawing, which overwrites it.
        if (frame.dispose == Dispose::Previous) {
            saved.reserve(row_bytes * frame.height);
            for (std::uint32_t row = 0; row < frame.height; ++row) {
                const std::uint8_t* line = region_row(row, frame);
                saved.insert(saved.end(), line, line + row_bytes);
            }
        }
        // The callback returns nothing, so a size mismatch is carried out through this flag.
        // Drawing such pixels could read or write past a buffer.
        bool size_matches = true;
        auto decoded =
            decode_still_image(frame_png(animation_, frame), limits_, [&](const RgbaView& pixels) {
                if (pixels.width != frame.width || pixels.height != frame.height) {
                    size_matches = false;
                    return;
                }
                draw(frame, pixels);
            });
        if (!decoded)
            return std::unexpected(std::move(decoded.error()));
        if (!size_matches)
            return std::unexpected(std::string(kInvalidApng));
        // The view shows the live canvas, which the disposal below and later frames change; a
        // consumer that keeps pixels must copy them.
        consumer(RgbaView{canvas_.data(), animation_.control.width, animation_.control.height,
                          canvas_stride},
                 frame.delay);
        switch (frame.dispose) {
            case Dispose::None:
                break;
            case Dispose::Background:
                // Clears only the frame's own region to transparent, not the whole canvas.
                for (std::uint32_t row = 0; row < frame.height; ++row)
                    std::memset(region_row(row, frame), 0, row_bytes);
                break;
            case Dispose::Previous:
                for (std::uint32_t row = 0; row < frame.height; ++row)
                    std::memcpy(region_row(row, frame), saved.data() + row * row_bytes, row_bytes);
                break;
        }
        return true;
    }

private:
    // Start of a frame row on the canvas. On a canvas 10 wide, row 1 of a frame at x = 2, y = 3
    // starts at byte (4 * 10 + 2) * 4 = 168.
    std::uint8_t* region_row(std::uint32_t row, const FrameControl& frame) {
        return canvas_.data() +
               (std::size_t{frame.y + row} * animation_.control.width + frame.x) * 4;
    }

    void draw(const FrameControl& frame, const RgbaView& pixels) {
        const std::size_t row_bytes = std::size_t{frame.width} * 4;
        for (std::uint32_t row = 0; row < frame.height; ++row) {
            std::uint8_t* dst = region_row(row, frame);
            // Source rows are stepped by the decoder's stride, which need not equal the row's byte
            // width.
            const std::uint8_t* src = pixels.pixels + row * pixels.stride;
            // Source replaces the pixels including their alpha, so a transparent source pixel
            // erases what was there.
            if (frame.blend == Blend::Source) {
                std::memcpy(dst, src, row_bytes);
                continue;
            }
            for (std::uint32_t x = 0; x < frame.width; ++x)
                blend_over(dst + x * 4, src + x * 4);
        }
    }

    // Declared before canvas_ so that it is initialised first: the canvas size is read from this
    // member, as the constructor's parameter has been moved from.
    Animation animation_;
    ImageDecodeLimits limits_;
    std::vector<std::uint8_t> canvas_;
    std::size_t index_ = 0;
};

}  // namespace

Expected<std::optional<ApngControl>, std::string> read_apng_control(std::string_view bytes) {
    // Only the chunks before the image data are walked; a PNG that breaks off before an
    // animation control chunk is left to the still decoder, which names its own fault.
    const std::optional<ApngControl> none;
    // Room for the signature and a complete IHDR chunk, so the header reads below stay in bounds.
    if (!bytes.starts_with(kPngSignature) || bytes.size() < kPngSignature.size() + 12 + 13)
        return none;
    std::size_t at = kPngSignature.size();
    if (read_be32(bytes, at) != 13 || bytes.substr(at + 4, 4) != "IHDR")
        return none;
    const std::string_view header = bytes.substr(at + 8, 13);
    // The length check in the loop keeps the position from passing the end, so this subtraction
    // does not wrap.
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = read_be32(bytes, at);
        if (length > kMaxChunkLength || length > bytes.size() - at - 12)
            return none;
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            return none;
        if (type == "acTL") {
            // The only fault reported as an error here; other irregularities yield none.
            if (length != 8)
                return std::unexpected(std::string(kInvalidApng));
            const std::string_view data = bytes.substr(at + 8, 8);
            return std::optional<ApngControl>(ApngControl{read_be32(header, 0),
                                                          read_be32(header, 4), read_be32(data, 0),
                                                          read_be32(data, 4)});
        }
        at += 12 + std::size_t{length};
    }
    return none;
}

Expected<std::unique_ptr<ImageFrameSource>, std::string> open_apng_frames(
    std::string_view bytes, const ImageDecodeLimits& limits) {
    auto animation = read_animation(bytes);
    if (!animation)
        return std::unexpected(std::move(animation.error()));
    // Must come before the source is built, since its constructor allocates the full canvas.
    if (auto fits = check_image_limits(animation->control.width, animation->control.height, limits);
        !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    return std::unique_ptr<ImageFrameSource>(
        std::make_unique<ApngFrameSource>(std::move(*animation), limits));
}

}  // namespace qm
