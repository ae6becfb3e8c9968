/*
 * Turns an encoded picture file into frames ready to paint and picks the frame to show at a given
 * moment. load_hover_image leads the way: key, cache, capped read, decode, store, with the popup
 * generation asked again between steps. decode_hover_image chooses between decode_still, which
 * fits rows as they arrive, and collect_hover_frames, which takes whole frames; both end in
 * HoverFrameFitter, so they scale and flatten alike. An empty result means the preview was
 * superseded, while an error carries a message.
 */
#include "ui/native_popup/hover_frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/util/image/apng_frames.h"
#include "core/util/image/image_format.h"
#include "core/util/unique_fd.h"
#include "ui/native_popup/hover_image_source.h"

namespace qm {
namespace {

constexpr ImageDecodeLimits kDecoderLimits{kHoverDecoderMaxSide, kHoverDecoderAllocation};

std::string text(std::string_view value) {
    return std::string(value);
}

// Steps over GIF data sub-blocks up to and including the zero-length terminator. The first
// sub-block, when `first` is given, is handed back for the extension's label check.
Expected<std::size_t, std::string> skip_sub_blocks(
    std::string_view bytes, std::size_t at,
    const std::function<void(std::string_view)>& each_block) {
    // Each sub-block is a length byte and that many data bytes: from the start of 03 a b c 00 the
    // walk answers 5, the position after the terminator. each_block, when set, gets each data
    // sub-block in turn, so a caller that treats the first differently has to keep track itself.
    while (true) {
        if (at >= bytes.size())
            return std::unexpected(text(kIncompleteGifMetadataText));
        const std::size_t length = static_cast<unsigned char>(bytes[at]);
        ++at;
        if (length == 0)
            return at;
        // Tested before the sum below is formed, which could otherwise wrap around and pass the
        // bounds test.
        if (at > std::numeric_limits<std::size_t>::max() - length)
            return std::unexpected(text(kInvalidGifBlockSizeText));
        if (at + length > bytes.size())
            return std::unexpected(text(kIncompleteGifMetadataText));
        if (each_block)
            each_block(bytes.substr(at, length));
        at += length;
    }
}

std::size_t colour_table_bytes(unsigned char packed) {
    // The low three bits give the number of colours, at 3 bytes each: 0 means 2 colours and 6
    // bytes, 7 means 256 colours and 768 bytes.
    return 3 * (std::size_t{1} << ((packed & 7) + 1));
}

// The loop count of a WebP animation and its canvas, from the container's chunks.
struct WebpAnimation {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t loops = 0;
};

// Goes from the last byte to the first, so 02 01 reads as 258. The index is not checked: the
// caller has to make sure that at + count lies within the view.
std::uint32_t read_le(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// None for a still WebP (no extended header with the animation flag and an ANIM chunk).
std::optional<WebpAnimation> read_webp_animation(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WEBP")
        return std::nullopt;
    std::optional<WebpAnimation> animation;
    std::size_t at = 12;
    bool animated_flag = false;
    while (bytes.size() - at >= 8) {
        const std::string_view type = bytes.substr(at, 4);
        const std::uint32_t length = read_le(bytes, at + 4, 4);
        if (length > bytes.size() - at - 8)
            return std::nullopt;
        const std::string_view data = bytes.substr(at + 8, length);
        if (type == "VP8X" && data.size() >= 10) {
            animated_flag = (static_cast<unsigned char>(data[0]) & 0x02) != 0;
            // The canvas sides are stored less one in 24 bits: 7F 02 00 is 639 and means 640.
            animation = WebpAnimation{read_le(data, 4, 3) + 1, read_le(data, 7, 3) + 1, 0};
        } else if (type == "ANIM" && data.size() >= 6 && animation && animated_flag) {
            // Reached only after a VP8X chunk with the animation flag, so the canvas is known by
            // now. A count of 0 means endless.
            animation->loops = read_le(data, 4, 2);
            return animation;
        } else if (type == "ANMF" || type == "VP8 " || type == "VP8L") {
            break;
        }
        at += 8 + std::size_t{length} + (length & 1);
    }
    return std::nullopt;
}

// A still picture is fitted while its rows are decoded, so a large PNG's full frame is never
// held (png_rows.h).
HoverDecodeResult decode_still(std::string_view bytes, bool dark,
                               const HoverStillCurrent& still_current) {
    // Made in the begin callback, because the target size depends on the picture's size. If it is
    // still empty after a successful decode, no size was announced, which is an error below.
    std::optional<HoverFrameFitter> fitter;
    auto decoded = decode_still_image_rows(
        bytes, kDecoderLimits,
        RgbaRowConsumer{.begin = [&](std::uint32_t width,
                                     std::uint32_t height) { fitter.emplace(width, height, dark); },
                        .row = [&](const std::uint8_t* rgba) { fitter->add_row(rgba); }});
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    if (!fitter)
        return std::unexpected(std::string("the image could not be decoded"));
    HoverFrame frame = fitter->finish();
    // Asked once, after the rows: a superseded still is decoded to its end and only the result is
    // dropped.
    if (!still_current())
        return std::optional<HoverImage>();
    HoverImage image;
    image.first_frame = std::move(frame.bgra);
    image.width = frame.width;
    image.height = frame.height;
    image.byte_size = frame.byte_size;
    return std::optional<HoverImage>(std::move(image));
}

HoverDecodeResult collect_from(Expected<std::unique_ptr<ImageFrameSource>, std::string> source,
                               bool finite, std::uint32_t plays, bool dark,
                               const HoverStillCurrent& still_current) {
    if (!source)
        return std::unexpected(std::move(source.error()));
    return collect_hover_frames(**source, finite, plays, dark, still_current);
}

// The whole file, at most one byte past the budget; the system's text on a failed read.
Expected<std::string, std::string> read_capped(std::string_view path) {
    // Not blocking on open or read, so a path that names a pipe fails instead of stalling.
    const UniqueFd fd(
        ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return std::unexpected(std::string(std::strerror(errno)));
    std::string bytes;
    // The extra byte tells a file over the budget from one that fills it exactly; load_hover_image
    // refuses the longer result.
    const std::size_t cap = kHoverImageDecodeBudget + 1;
    while (bytes.size() < cap) {
        const std::size_t old = bytes.size();
        bytes.resize(std::min(cap, old + (std::size_t{1} << 20)));
        const ssize_t got = ::read(fd.get(), bytes.data() + old, bytes.size() - old);
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(old);
                continue;
            }
            return std::unexpected(std::string(std::strerror(errno)));
        }
        bytes.resize(old + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    return bytes;
}

}  // namespace

Expected<GifMetadata, std::string> scan_gif_metadata(std::string_view bytes) {
    // Signature and screen descriptor take 13 bytes, so the fixed offsets read here and in
    // decode_hover_image exist from here on.
    if (bytes.size() <= 12)
        return std::unexpected(text(kIncompleteGifMetadataText));
    if (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")
        return std::unexpected(text(kInvalidGifHeaderText));
    std::size_t at = 13;
    // The top bit says that a global colour table follows. With packed 0xF7 it takes 768 bytes and
    // the first block starts at 781.
    if (const auto packed = static_cast<unsigned char>(bytes[10]); packed & 0x80)
        at += colour_table_bytes(packed);
    if (at > bytes.size())
        return std::unexpected(text(kIncompleteGifMetadataText));

    GifMetadata metadata;
    // Ends at the trailer byte 0x3B or where the data stops between two blocks, so a file without
    // a trailer is accepted.
    while (at < bytes.size()) {
        const auto introducer = static_cast<unsigned char>(bytes[at]);
        if (introducer == 0x3B)
            break;
        if (introducer == 0x2C) {
            if (++metadata.frame_count > kHoverFrameLimit)
                return std::unexpected(text(kFrameBudgetText));
            if (bytes.size() - at < 10)
                return std::unexpected(text(kIncompleteGifMetadataText));
            const auto packed = static_cast<unsigned char>(bytes[at + 9]);
            at += 10;
            if (packed & 0x80)
                at += colour_table_bytes(packed);
            ++at;  // the LZW minimum code size
            if (at > bytes.size())
                return std::unexpected(text(kIncompleteGifMetadataText));
            auto next = skip_sub_blocks(bytes, at, {});
            if (!next)
                return std::unexpected(std::move(next.error()));
            at = *next;
        } else if (introducer == 0x21) {
            if (bytes.size() - at < 2)
                return std::unexpected(text(kIncompleteGifMetadataText));
            const auto label = static_cast<unsigned char>(bytes[at + 1]);
            bool first = true;
            bool loop_application = false;
            auto next = skip_sub_blocks(bytes, at + 2, [&](std::string_view block) {
                if (first) {
                    first = false;
                    loop_application =
                        label == 0xFF && (block == "NETSCAPE2.0" || block == "ANIMEXTS1.0");
                    return;
                }
                if (loop_application && block.size() == 3 && block[0] == 1) {
                    // The sub-block 01 03 00 asks for 3 repeats, which makes 4 plays with the
                    // first. A count of 0 is endless, and plays is then not consulted. Of several
                    // such blocks the last one counts; with none, the default of one finite play
                    // remains.
                    const std::uint32_t loops = read_le(block, 1, 2);
                    metadata.finite = loops != 0;
                    metadata.plays = loops + 1;
                }
            });
            if (!next)
                return std::unexpected(std::move(next.error()));
            at = *next;
        } else {
            return std::unexpected(text(kInvalidGifBlockText));
        }
    }
    return metadata;
}

Expected<void, std::string> check_hover_canvas(std::uint32_t width, std::uint32_t height) {
    if (width > kHoverDecoderMaxSide || height > kHoverDecoderMaxSide)
        return std::unexpected(text(kImageSizeExceedsLimitText));
    // 4096 x 2048 is exactly 8,388,608 pixels and allowed; 4096 x 2049 is not.
    if (std::uint64_t{width} * height > kHoverCanvasBudget)
        return std::unexpected(text(kCanvasBudgetText));
    return {};
}

// Fitting and flattening in one pass. Each source pixel adds to exactly one target pixel (box
// averaging); the sums are kept premultiplied by alpha, so a transparent pixel's colour does not
// bleed into its neighbours, and the flattening onto the grey b of n source pixels is
//   c' = floor((sum(c * a) + b * (255 n - sum(a)) + 127 n) / (255 n)),
// which for one pixel is floor((c a + b (255 - a) + 127) / 255).
namespace {

// floor(value / divisor), which is below 256 here, from a product with the divisor's reciprocal
// (a division of 64-bit integers per channel took most of a large picture's fitting): the
// product is within one of the quotient for every value below 2^53 (the sums stay below 2^46),
// and the step after it makes the result exact.
std::uint8_t quotient(std::uint64_t value, std::uint64_t divisor, double reciprocal) {
    // The cast drops the fraction, so a product just below a whole number lands one too low: if
    // 510 / 255 came out as 1.999, q would be 1, and as 2 * 255 <= 510 the step below raises it to
    // 2.
    auto q = static_cast<std::uint64_t>(static_cast<double>(value) * reciprocal);
    if (q * divisor > value)
        --q;
    else if ((q + 1) * divisor <= value)
        ++q;
    return static_cast<std::uint8_t>(q);
}

}  // namespace

// The fitted frame of a source picture, its pixels not yet set.
HoverFrame fitted_hover_frame(std::uint32_t source_width, std::uint32_t source_height) {
    std::uint32_t width = source_width;
    std::uint32_t height = source_height;
    // The smaller of the two scales serves both sides, so both limits are met: 3200 x 1200 has 0.5
    // and 1 and becomes 1600 x 600. For 16000 x 2 the height comes to 0.2, rounds to 0 and is
    // lifted to 1.
    if (width > kHoverFrameFitWidth || height > kHoverFrameFitHeight) {
        const double scale = std::min(static_cast<double>(kHoverFrameFitWidth) / width,
                                      static_cast<double>(kHoverFrameFitHeight) / height);
        width = static_cast<std::uint32_t>(std::max(1L, std::lround(width * scale)));
        height = static_cast<std::uint32_t>(std::max(1L, std::lround(height * scale)));
        // The target must not outgrow the source: each source pixel goes to one target pixel, so a
        // surplus target pixel would have nothing to average.
        width = std::min(width, source_width);
        height = std::min(height, source_height);
    }
    HoverFrame frame;
    frame.width = width;
    frame.height = height;
    frame.byte_size = std::uint64_t{width} * height * 4;
    frame.bgra.resize(static_cast<std::size_t>(frame.byte_size));
    return frame;
}

// The members build on one another in declaration order: sums_ needs the size worked out in
// frame_, and reciprocals_ needs the longest run from sums_, so that order must stay. A side of 0
// is raised to 1. reciprocals_ is indexed by the run length itself, hence the extra slot.
HoverFrameFitter::HoverFrameFitter(std::uint32_t source_width, std::uint32_t source_height,
                                   bool dark)
    : background_(dark ? kHoverDarkBackground : kHoverLightBackground),
      frame_(fitted_hover_frame(std::max<std::uint32_t>(1, source_width),
                                std::max<std::uint32_t>(1, source_height))),
      sums_(std::max<std::uint32_t>(1, source_width), std::max<std::uint32_t>(1, source_height),
            frame_.width, frame_.height),
      reciprocals_(std::size_t{sums_.longest_run()} + 1, 0.0) {
    for (std::uint32_t x = 0; x < frame_.width; ++x) {
        const std::uint32_t run = sums_.column_run(x);
        if (std::find(run_lengths_.begin(), run_lengths_.end(), run) == run_lengths_.end())
            run_lengths_.push_back(run);
    }
}

void HoverFrameFitter::add_row(const std::uint8_t* in) {
    // A finished target row has to be written out before a source row of the next one is added, or
    // the two would be summed together. The last target row is left to finish.
    if (sums_.next_row_moves_on())
        flush();
    sums_.add_row(in);
}

void HoverFrameFitter::flush() {
    if (sums_.rows_in_target() == 0)
        return;  // no row came: the frame keeps what it holds
    std::uint8_t* out = frame_.bgra.data() + std::size_t{sums_.target_row()} * frame_.width * 4;
    // A column run takes one of a few lengths, so each divisor's reciprocal is found once.
    for (const std::uint32_t run : run_lengths_)
        reciprocals_[run] =
            1.0 / static_cast<double>(255 * std::uint64_t{run} * sums_.rows_in_target());
    // For one target pixel, s holds red, green and blue times alpha, then alpha, summed over n
    // source pixels. Since n is the column run times the rows gathered, the reciprocals above are
    // set again for each target row.
    sums_.take_row([&](std::uint32_t x, const std::uint64_t* s, std::uint64_t n) {
        // One source pixel of colour 200 and alpha 128 on the grey 250 gives 25600 + 250 * 127 +
        // 127 = 57477, and divided by 255 that is 225.
        const std::uint64_t rest = background_ * (255 * n - s[3]) + 127 * n;
        const std::uint64_t divisor = 255 * n;
        const double reciprocal = reciprocals_[sums_.column_run(x)];
        out[x * 4 + 0] = quotient(s[2] + rest, divisor, reciprocal);
        out[x * 4 + 1] = quotient(s[1] + rest, divisor, reciprocal);
        out[x * 4 + 2] = quotient(s[0] + rest, divisor, reciprocal);
        out[x * 4 + 3] = 255;
    });
}

HoverFrame HoverFrameFitter::finish() {
    // Writes the last target row. The pixels are then moved out, so a fitter serves one picture
    // only.
    flush();
    return std::move(frame_);
}

HoverFrame prepare_hover_frame(const RgbaView& image, bool dark) {
    HoverFrameFitter fitter(image.width, image.height, dark);
    // No rows can be added here, so the frame is filled with the opaque background at its fitted
    // size; 0 x 0 gives a single grey pixel.
    if (image.pixels == nullptr || image.width == 0 || image.height == 0) {
        HoverFrame frame = fitter.finish();
        std::fill(frame.bgra.begin(), frame.bgra.end(),
                  static_cast<std::uint8_t>(dark ? kHoverDarkBackground : kHoverLightBackground));
        for (std::size_t i = 3; i < frame.bgra.size(); i += 4)
            frame.bgra[i] = 255;
        return frame;
    }
    for (std::uint32_t y = 0; y < image.height; ++y)
        fitter.add_row(image.pixels + std::size_t{y} * image.stride);
    return fitter.finish();
}

HoverDecodeResult collect_hover_frames(ImageFrameSource& source, bool finite, std::uint32_t plays,
                                       bool dark, const HoverStillCurrent& still_current) {
    std::optional<HoverImage> image;
    std::chrono::nanoseconds end_time{0};
    while (true) {
        if (!still_current())
            return std::optional<HoverImage>();
        HoverFrame frame;
        FrameDelay delay;
        // The frame is fitted inside the callback, so no pointer into the source's pixels is kept
        // after next returns.
        auto got = source.next([&](const RgbaView& pixels, FrameDelay frame_delay) {
            frame = prepare_hover_frame(pixels, dark);
            delay = frame_delay;
        });
        if (!got)
            return std::unexpected(std::move(got.error()));
        if (!*got) {
            if (!image)
                return std::unexpected(text(kNoFramesText));
            return image;
        }
        // The delay is a fraction in milliseconds: 100 over 3 is 33,333,333 ns. A denominator of 0
        // counts as 1, which keeps the division defined.
        const std::uint64_t nanos =
            delay.numerator * 1'000'000 / std::max<std::uint64_t>(delay.denominator, 1);
        const std::chrono::nanoseconds length =
            nanos <= 10'000'000 ? std::chrono::milliseconds(100)
                                : std::chrono::nanoseconds(static_cast<std::int64_t>(
                                      std::min<std::uint64_t>(nanos, std::uint64_t{1} << 62)));
        if (!still_current())
            return std::optional<HoverImage>();
        end_time += length;
        // The first frame fixes the size that later ones must have. It is stored apart, so
        // further_frames[i] is frame i + 1, while frame_end_times has an entry for each frame;
        // hover_frame_at relies on that difference of one.
        if (!image) {
            if (frame.byte_size > kHoverFrameBytesBudget)
                return std::unexpected(text(kFrameBudgetText));
            image.emplace();
            image->first_frame = std::move(frame.bgra);
            image->width = frame.width;
            image->height = frame.height;
            image->byte_size = frame.byte_size;
            image->finite = finite;
            image->plays = plays;
            image->frame_end_times.push_back(end_time);
            continue;
        }
        if (frame.width != image->width || frame.height != image->height)
            return std::unexpected(text(kInconsistentCanvasText));
        // Tested before the frame is added. At the full 1600 x 1200 a frame takes 7,680,000 bytes:
        // four come to 30,720,000 and fit, and a fifth is refused.
        if (image->frame_end_times.size() >= kHoverFrameLimit ||
            image->byte_size + frame.byte_size > kHoverFrameBytesBudget) {
            return std::unexpected(text(kFrameBudgetText));
        }
        image->further_frames.push_back(std::move(frame.bgra));
        image->frame_end_times.push_back(end_time);
        image->byte_size += frame.byte_size;
    }
}

HoverDecodeResult decode_hover_image(std::string_view bytes, bool dark,
                                     const HoverStillCurrent& still_current) {
    if (!still_current())
        return std::optional<HoverImage>();
    const auto head =
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      std::min<std::size_t>(bytes.size(), 16));
    const auto format = sniff_image_format(head);
    if (format == ImageFileFormat::Png) {
        // A PNG without animation control is an ordinary still. Otherwise plays is already the
        // total, with 0 for endless, and is passed on unchanged.
        auto control = read_apng_control(bytes);
        if (!control)
            return std::unexpected(std::move(control.error()));
        if (!*control)
            return decode_still(bytes, dark, still_current);
        if (auto fits = check_hover_canvas((*control)->width, (*control)->height); !fits)
            return std::unexpected(std::move(fits.error()));
        return collect_from(open_apng_frames(bytes, kDecoderLimits), (*control)->plays != 0,
                            (*control)->plays, dark, still_current);
    }
    if (format == ImageFileFormat::Gif) {
        auto metadata = scan_gif_metadata(bytes);
        if (!metadata)
            return std::unexpected(std::move(metadata.error()));
        // A single frame has nothing to animate, and a file with none is left for the still
        // decoder to judge.
        if (metadata->frame_count < 2)
            return decode_still(bytes, dark, still_current);
        auto source = open_image_frames(bytes, "gif", kDecoderLimits);
        if (!source)
            return std::unexpected(std::move(source.error()));
        const std::uint32_t width = read_le(bytes, 6, 2);
        const std::uint32_t height = read_le(bytes, 8, 2);
        if (auto fits = check_hover_canvas(width, height); !fits)
            return std::unexpected(std::move(fits.error()));
        return collect_from(std::move(source), metadata->finite, metadata->plays, dark,
                            still_current);
    }
    if (format == ImageFileFormat::Webp) {
        // WebP counts plays, not repeats, so no 1 is added as for GIF. A still WebP falls through
        // to the last line.
        if (const auto animation = read_webp_animation(bytes)) {
            if (auto fits = check_hover_canvas(animation->width, animation->height); !fits)
                return std::unexpected(std::move(fits.error()));
            return collect_from(open_image_frames(bytes, "webp", kDecoderLimits),
                                animation->loops != 0, animation->loops, dark, still_current);
        }
    }
    // Also takes formats not handled above. The canvas budget is not applied here: stills are
    // bound by the decoder limits.
    return decode_still(bytes, dark, still_current);
}

HoverLoadResult load_hover_image(HoverImageJobs& jobs, std::uint64_t generation,
                                 std::string_view path, bool dark) {
    using State = HoverGenerationCheck::State;
    // The step between the others: none to go on, else the job's answer.
    const auto gate = [&]() -> std::optional<HoverLoadResult> {
        // Closed becomes an error with a message and Stale a success without an image, so the
        // caller can tell the two apart.
        HoverGenerationCheck check = jobs.check_generation(generation);
        if (check.state == State::Closed) {
            return HoverLoadResult(std::unexpect, check.close_error.empty()
                                                      ? text(kHoverServiceClosedText)
                                                      : std::move(check.close_error));
        }
        if (check.state == State::Stale)
            return HoverLoadResult(std::optional<std::shared_ptr<const HoverImage>>());
        return std::nullopt;
    };
    if (auto stop = gate())
        return std::move(*stop);
    auto key = hover_image_file_key(path, dark);
    // The key holds the file's size and modification time, so a file in which either has changed
    // is not answered with the old picture.
    if (!key)
        return std::unexpected(std::move(key.error()));
    if (auto stop = gate())
        return std::move(*stop);
    if (auto cached = jobs.lookup_image(*key))
        return std::optional<std::shared_ptr<const HoverImage>>(std::move(cached));
    auto bytes = read_capped(path);
    if (!bytes)
        return std::unexpected(std::move(bytes.error()));
    // The key step refused files over the budget by the size it saw; the file may have grown
    // since, so the bytes are measured too.
    if (bytes->size() > kHoverImageDecodeBudget)
        return std::unexpected(text(kHoverImageOverBudgetText));
    if (auto stop = gate())
        return std::move(*stop);
    // Closed and Stale look alike to the decoder: either stops it, and the answer is then no
    // image, without a closing message.
    const auto still_current = [&] {
        return jobs.check_generation(generation).state == State::Current;
    };
    auto decoded = decode_hover_image(*bytes, dark, still_current);
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    if (!*decoded)
        return std::optional<std::shared_ptr<const HoverImage>>();
    // The last check before storing: a job overtaken after decoding leaves the cache untouched.
    if (auto stop = gate())
        return std::move(*stop);
    auto image = std::make_shared<const HoverImage>(std::move(**decoded));
    jobs.store_image(std::move(*key), image);
    return std::optional<std::shared_ptr<const HoverImage>>(std::move(image));
}

HoverFrameChoice hover_frame_at(const HoverImage& image, std::chrono::nanoseconds elapsed) {
    const std::size_t further = image.further_frames.size();
    // A still rests on frame 0. So does an image whose end times do not match its frames, since
    // the lookup below needs one for each.
    if (further == 0 || image.frame_end_times.size() != further + 1)
        return {};
    const std::chrono::nanoseconds total = image.frame_end_times.back();
    if (total.count() <= 0)
        return {further, std::nullopt};
    const std::int64_t e = std::max<std::int64_t>(0, elapsed.count());
    // Counts the whole cycles completed. With a total of 350 ms and 2 plays, 699 ms is still in
    // the second play, and from 700 ms on the last frame stays.
    if (image.finite && static_cast<std::uint64_t>(e / total.count()) >= image.plays)
        return {further, std::nullopt};
    const std::chrono::nanoseconds r{e % total.count()};
    // With ends at 100, 200 and 350 ms and 450 ms elapsed in an endless animation, r is 100; the
    // first end after it is 200, so frame 1 shows for another 100 ms. As r is below the last end,
    // an entry is always found.
    const auto it = std::ranges::upper_bound(image.frame_end_times, r);
    const auto index = static_cast<std::size_t>(it - image.frame_end_times.begin());
    return {index, *it - r};
}

}  // namespace qm
