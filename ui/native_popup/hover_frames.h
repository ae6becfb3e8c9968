#pragma once
// Hover images decoded for painting: every frame already fitted into 1600 x 1200, flattened
// onto the popup card's grey and stored as opaque BGRA, so the popup only stretches pixels.
// Animated GIF, PNG and WebP keep their frames and timing; anything else is one frame. Budgets
// keep a hostile file from taking memory or time: 64 MiB encoded, 16,384 pixels a side,
// 8,388,608 pixels per animation canvas, 512 frames and 32 MiB of frame pixels. Decoding runs
// on a blocking worker and asks, before and after every frame, whether the preview it is for
// is still wanted, so a superseded preview stops early.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/image/box_rows.h"
#include "core/util/image/image_frames.h"

namespace qm {

inline constexpr std::uint32_t kHoverFrameFitWidth = 1600;
inline constexpr std::uint32_t kHoverFrameFitHeight = 1200;
inline constexpr std::uint32_t kHoverDecoderMaxSide = 16'384;
inline constexpr std::uint64_t kHoverDecoderAllocation = 134'217'728;
inline constexpr std::uint64_t kHoverCanvasBudget = 8'388'608;
inline constexpr std::size_t kHoverFrameLimit = 512;
inline constexpr std::uint64_t kHoverFrameBytesBudget = 33'554'432;
inline constexpr std::uint8_t kHoverLightBackground = 250;
inline constexpr std::uint8_t kHoverDarkBackground = 27;

inline constexpr std::string_view kInvalidGifHeaderText = "Invalid GIF header";
inline constexpr std::string_view kIncompleteGifMetadataText = "Incomplete GIF metadata";
inline constexpr std::string_view kInvalidGifBlockText = "Invalid GIF metadata block";
inline constexpr std::string_view kInvalidGifBlockSizeText = "Invalid GIF block size";
inline constexpr std::string_view kFrameBudgetText = "Hover animation exceeds the frame budget";
inline constexpr std::string_view kCanvasBudgetText = "Hover animation exceeds the canvas budget";
inline constexpr std::string_view kInconsistentCanvasText = "Inconsistent hover animation canvas";
inline constexpr std::string_view kNoFramesText = "Hover animation has no frames";
inline constexpr std::string_view kHoverServiceClosedText = "Native hover service is closed";

// A decoded hover image; shared, never changed after decoding.
struct HoverImage {
    std::vector<std::uint8_t> first_frame;  // width x height x 4 bytes, B G R A, alpha 255
    std::vector<std::vector<std::uint8_t>> further_frames;  // same size and layout
    // For each frame, the first included: the time from a cycle's start to the frame's end.
    // Empty for a still image.
    std::vector<std::chrono::nanoseconds> frame_end_times;
    bool finite = true;  // the animation stops after `plays` plays
    std::uint32_t plays = 1;
    std::uint64_t byte_size = 0;  // all frames' bytes together
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One prepared frame.
struct HoverFrame {
    std::vector<std::uint8_t> bgra;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t byte_size = 0;
};

// What a GIF's block structure says, read without decoding pixels.
struct GifMetadata {
    bool finite = true;
    std::uint32_t plays = 1;
    std::uint64_t frame_count = 0;
};

// Answers whether the preview a decode is for is still the current one.
using HoverStillCurrent = std::function<bool()>;

// A decode's answer: the image, none when the preview it was for was superseded, or a message.
using HoverDecodeResult = Expected<std::optional<HoverImage>, std::string>;

// Frame count, loop setting and the block structure's faults of a GIF. Refuses more than 512
// frames before any pixel is decoded.
Expected<GifMetadata, std::string> scan_gif_metadata(std::string_view bytes);

// "Image size exceeds limit" for a side above 16,384; "Hover animation exceeds the canvas
// budget" for more than 8,388,608 pixels.
Expected<void, std::string> check_hover_canvas(std::uint32_t width, std::uint32_t height);

// A frame fitted into 1600 x 1200 (box averaged, aspect kept, each side at least 1) and
// flattened onto the theme's grey as opaque BGRA while its rows come in, top first, so the
// source picture is never held whole.
class HoverFrameFitter {
public:
    HoverFrameFitter(std::uint32_t source_width, std::uint32_t source_height, bool dark);
    // One source row: source_width x 4 bytes R, G, B, A.
    void add_row(const std::uint8_t* rgba);
    // The frame, once every source row was added.
    HoverFrame finish();

private:
    void flush();

    std::uint64_t background_;
    HoverFrame frame_;
    BoxRowSums sums_;
    // The lengths the column runs take, and 1 / (255 n) for each while a target row is flushed.
    std::vector<std::uint32_t> run_lengths_;
    std::vector<double> reciprocals_;
};

// The frame fitted and flattened as HoverFrameFitter does.
HoverFrame prepare_hover_frame(const RgbaView& image, bool dark);

// The frames of `source` as one image, with the delays turned into end times (a delay of
// 10 ms or less plays as 100 ms) and the frame budgets applied.
HoverDecodeResult collect_hover_frames(ImageFrameSource& source, bool finite, std::uint32_t plays,
                                       bool dark, const HoverStillCurrent& still_current);

// Encoded image bytes decoded by their format: animated GIF, PNG and WebP keep their frames,
// everything else becomes one frame. The decoders' messages and the budgets' texts.
HoverDecodeResult decode_hover_image(std::string_view bytes, bool dark,
                                     const HoverStillCurrent& still_current);

// Where a popup generation stands for a decode job.
struct HoverGenerationCheck {
    enum class State : std::uint8_t { Current, Stale, Closed };
    State state = State::Current;
    std::string close_error;  // when closed; empty: "Native hover service is closed"
};

// What the decode job needs of the popup service: its generation check and its image cache.
class HoverImageJobs {
public:
    virtual ~HoverImageJobs() = default;
    virtual HoverGenerationCheck check_generation(std::uint64_t generation) const = 0;
    virtual std::shared_ptr<const HoverImage> lookup_image(std::string_view key) const = 0;
    virtual void store_image(std::string key, std::shared_ptr<const HoverImage> image) = 0;
};

// The decode job's answer: the image, none when its preview was superseded, or a message.
using HoverLoadResult = Expected<std::optional<std::shared_ptr<const HoverImage>>, std::string>;

// The decode job of an image request: the key of the file and theme, the cached image or the
// file read (at most 64 MiB) and decoded, then cached; the generation is checked between the
// steps.
HoverLoadResult load_hover_image(HoverImageJobs& jobs, std::uint64_t generation,
                                 std::string_view path, bool dark);

// The animation tick's choice: the frame to show after `elapsed` since the preview was shown,
// and how long until the next frame change (none once the animation rests on a frame).
struct HoverFrameChoice {
    std::size_t frame = 0;
    std::optional<std::chrono::nanoseconds> next_change;
};
HoverFrameChoice hover_frame_at(const HoverImage& image, std::chrono::nanoseconds elapsed);

}  // namespace qm
