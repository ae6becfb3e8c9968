/*
 * Turns the configured picture path into a decoded image layer through a cycle of sync, load and
 * apply. The sync compares the new settings with the state and may hand out a request, the load
 * runs on a background thread and touches only that request and the host, and the apply step takes
 * the result back on the UI thread. The two sides share just the atomic counter, whose value tells
 * a running load whether it still matters. A request must therefore be carried through to the
 * apply step, because its pending entry otherwise blocks further loads of the same path.
 */
#include "ui/native/window_background.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/shell/service/background_image.h"
#include "core/util/image/fitted_image.h"
#include "core/util/text.h"
#include "uikit/app.h"
#include "uikit/img_element.h"

namespace qm {

// What the windows load is what staging keeps and the picture route serves.
static_assert(kBackgroundFileLimit == kMaxBackgroundImageBytes);

namespace {

constexpr std::string_view kImageKey = "windowBackgroundImage";
constexpr std::string_view kBlendKey = "windowBackgroundBlend";
constexpr std::string_view kFrostedKey = "windowBackgroundFrostedGlass";

// Gives an empty string for a missing key, a value that is not a string, and blank text alike.
// Settings and the apply step both read the path here, so they compare the same trimmed form.
std::string configured_image(const Json& config) {
    if (!config.is_object())
        return {};
    const auto found = config.find(kImageKey);
    if (found == config.end() || !found->is_string())
        return {};
    return std::string(trim_whitespace_and_bom(found->get_ref<const std::string&>()));
}

std::uint8_t read_blend(const Json& config) {
    constexpr std::uint8_t kDefaultBlend = 70;
    const auto found = config.find(kBlendKey);
    if (found == config.end() || !found->is_number())
        return kDefaultBlend;
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return kDefaultBlend;
    // Rounds half up by hand: 69.5 gives 70 and 69.4 gives 69, while -0.5 gives 0, where
    // std::round would give -1. The clamp has to come before the cast, since converting a double
    // outside the range of uint8_t is undefined; 250 becomes 100.
    double rounded = std::floor(value);
    if (value - rounded >= 0.5)
        rounded += 1;
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 100.0));
}

// Drops the pending load and moves the counter on, so that a load still running ends as
// superseded and its result is not taken.
void cancel_load(WindowBackgroundState& state) {
    state.counter->fetch_add(1);
    state.pending.reset();
    state.status = kBackgroundStatusOk;
}

BackgroundLoadRequest start_load(WindowBackgroundState& state) {
    // fetch_add returns the old value, so adding 1 gives the number this load owns: a counter at 4
    // moves to 5 and the request carries 5. Any earlier load then finds its own number outdated.
    const std::uint64_t generation = state.counter->fetch_add(1) + 1;
    BackgroundLoadRequest request{state.settings.image, state.counter, generation};
    // The copy shares the counter through its shared_ptr, so a running load can still read it
    // after the window's state is gone.
    state.pending = request;
    state.status = kBackgroundStatusOk;
    return request;
}

bool still_current(const BackgroundLoadRequest& request) {
    return request.counter->load() == request.generation;
}

BackgroundFailure failure_of(ImageDecodeError error) {
    return error == ImageDecodeError::OverLimits ? BackgroundFailure::DecoderLimits
                                                 : BackgroundFailure::NotAnImage;
}

// The decoded bytes a picture keeps while shown: every frame of an animation.
std::uint64_t decoded_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t frames) {
    // The first factor is widened so that the whole product is computed in 64 bits. At 4 bytes per
    // pixel, a 1000 by 1000 animation of 8 frames takes 32,000,000 bytes and fits the display
    // budget, while 9 frames take 36,000,000 and do not. A frame count of 0 is counted as one
    // frame.
    return std::uint64_t{width} * height * 4 * std::max<std::uint32_t>(frames, 1);
}

// The picture with its frames decoded here, off the UI thread; a picture whose frames take more
// than the display budget is not kept.
std::variant<std::shared_ptr<const LoadedBackground>, BackgroundFailure> displayable(
    const std::string& path, uikit::Image image, std::uint32_t width, std::uint32_t height) {
    auto decoded = uikit::decode_image(image, kBackgroundDisplayBudget);
    if (!decoded)
        return BackgroundFailure::NotAnImage;
    // Measures what the decoder really produced, which for a GIF may differ from the count made
    // from its header. A still picture of 1536 by 1536 takes 9,437,184 bytes at 4 bytes per pixel,
    // well within the budget.
    if ((*decoded)->decoded_bytes() > kBackgroundDisplayBudget)
        return BackgroundFailure::OverDisplayBudget;
    return std::make_shared<const LoadedBackground>(
        LoadedBackground{path, std::move(image), std::move(*decoded),
                         uikit::Size{static_cast<float>(width), static_cast<float>(height)}});
}

// Decodes the bytes into the picture to show, or the failure kind.
std::variant<std::shared_ptr<const LoadedBackground>, BackgroundFailure> decode_background(
    const std::string& path, std::string bytes) {
    // This view only borrows from bytes, so bytes must stay unchanged while it is used, and a
    // picture that outlives this call needs its own copy.
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    const auto format = uikit::detect_image_format(view);
    // SVG is recognised but refused here with the same failure as unknown data, so it never
    // reaches the raster decoding below.
    if (!format || *format == uikit::ImageFormat::Svg)
        return BackgroundFailure::NotAnImage;
    const ImageDecodeLimits limits{kBackgroundMaxSide, kBackgroundDecodeLimit};
    if (*format == uikit::ImageFormat::Gif) {
        // A GIF is shown from its own bytes so that it keeps animating, at its own size.
        const auto info = decoded_image_info(bytes, limits);
        if (!info)
            return failure_of(info.error());
        // Counted from the header before the frames are decoded: a small file may announce
        // thousands of full-size frames.
        if (decoded_bytes(info->width, info->height, info->frame_count) > kBackgroundDisplayBudget)
            return BackgroundFailure::OverDisplayBudget;
        std::vector<std::uint8_t> owned(view.begin(), view.end());
        return displayable(path, uikit::Image(std::move(owned), uikit::ImageFormat::Gif),
                           info->width, info->height);
    }
    // All other formats are converted to a PNG of limited size, so the width and height passed on
    // are those of the fitted picture and not of the file.
    auto fitted = png_fitted_to_square(bytes, limits, kBackgroundFitSide);
    if (!fitted)
        return failure_of(fitted.error());
    std::vector<std::uint8_t> png(fitted->png.begin(), fitted->png.end());
    return displayable(path, uikit::Image(std::move(png), uikit::ImageFormat::Png), fitted->width,
                       fitted->height);
}

}  // namespace

WindowBackgroundSettings read_window_background_settings(const Json& config) {
    WindowBackgroundSettings settings;
    // A configuration that is not an object yields the defaults with an empty path, which the sync
    // treats as no picture.
    if (!config.is_object())
        return settings;
    settings.image = configured_image(config);
    settings.blend = read_blend(config);
    if (const auto found = config.find(kFrostedKey); found != config.end() && found->is_boolean())
        settings.frosted_glass = found->get<bool>();
    return settings;
}

std::optional<BackgroundLoadRequest> sync_window_background_image(WindowBackgroundState& state,
                                                                  const Json& config) {
    WindowBackgroundSettings next = read_window_background_settings(config);
    // Must be computed before the next line overwrites the old settings, or the path would always
    // seem unchanged.
    const bool same = next.image == state.settings.image;
    state.settings = std::move(next);
    if (state.settings.image.empty()) {
        // Runs even when no load is pending: it also clears a failure status, so choosing the same
        // path again later gets a new attempt.
        cancel_load(state);
        state.loaded.reset();
        return std::nullopt;
    }
    const bool loaded_here = state.loaded && state.loaded->path == state.settings.image;
    if (same) {
        // An unchanged path needs nothing if it failed, is loading or is already shown. What
        // remains is a path whose load ended as superseded without a picture, and that one is
        // started again.
        if (state.status != kBackgroundStatusOk || state.pending || loaded_here)
            return std::nullopt;
        return start_load(state);
    }
    if (loaded_here) {
        // Back to the picture that is still shown: whatever load ran for the other path goes.
        cancel_load(state);
        return std::nullopt;
    }
    // The old picture stays in loaded while the new one is read, so the window keeps showing it
    // until a result is applied.
    return start_load(state);
}

BackgroundLoadResult load_window_background_image(const HostCore& host,
                                                  const BackgroundLoadRequest& request) {
    // The outcome starts as superseded, so each early return that sets nothing else reports
    // exactly that.
    BackgroundLoadResult result{request.path, request.counter, request.generation,
                                BackgroundSuperseded{}};
    if (!still_current(request))
        return result;
    WindowBackgroundSnapshot snapshot =
        window_background_snapshot(*host.services->shell, kBackgroundFileLimit);
    // The host's configuration is read afresh and may already name another picture than the
    // request. Its bytes must not be passed off as the requested path, so the load ends as
    // superseded.
    if (!still_current(request) || !snapshot.path ||
        trim_whitespace_and_bom(*snapshot.path) != request.path) {
        return result;
    }
    if (snapshot.too_large) {
        result.outcome = BackgroundFailure::FileTooLarge;
        return result;
    }
    if (!snapshot.image || snapshot.image->bytes.empty()) {
        result.outcome = BackgroundFailure::NoBytes;
        return result;
    }
    // The real byte count is tested too, so the limit does not rest on the snapshot's flag alone.
    if (snapshot.image->bytes.size() > kBackgroundFileLimit) {
        result.outcome = BackgroundFailure::FileTooLarge;
        return result;
    }
    auto decoded = decode_background(request.path, std::move(snapshot.image->bytes));
    // Decoding can take long, so the generation is tested again; an outdated failure is dropped
    // here just like an outdated picture.
    if (!still_current(request))
        return result;
    if (auto* failure = std::get_if<BackgroundFailure>(&decoded))
        result.outcome = *failure;
    else
        result.outcome = std::get<std::shared_ptr<const LoadedBackground>>(std::move(decoded));
    return result;
}

uikit::BackgroundTask<BackgroundLoadResult> spawn_window_background_load(
    uikit::App& app, const HostCore& host, BackgroundLoadRequest request) {
    // The task owns copies of the host handle and the request and refers to no view, so the window
    // may close while it runs.
    return app.background().spawn([host, request = std::move(request)] {
        return load_window_background_image(host, request);
    });
}

bool apply_window_background_result(WindowBackgroundState& state, BackgroundLoadResult result,
                                    const Json& config) {
    const auto& pending = state.pending;
    // The counter pointers are compared as well as the numbers, because each window counts from 0
    // and two windows can reach the same generation. On a mismatch the state stays as it is,
    // including a newer pending load.
    if (!pending || pending->counter != result.counter ||
        pending->generation != result.generation || state.counter->load() != result.generation ||
        result.path != pending->path || result.path != state.settings.image) {
        return false;
    }
    // The configuration may have changed since the last sync. The result is refused and pending
    // stays set until the next sync replaces or cancels it.
    if (configured_image(config) != result.path)
        return false;
    if (auto* loaded = std::get_if<std::shared_ptr<const LoadedBackground>>(&result.outcome)) {
        state.loaded = std::move(*loaded);
        state.status = kBackgroundStatusOk;
    } else if (auto* failure = std::get_if<BackgroundFailure>(&result.outcome)) {
        state.loaded.reset();
        // The failure values are 0, 1, 2, 3 and 5, so none collides with kBackgroundStatusOk,
        // which is 4. The stored status keeps the sync from retrying this path.
        state.status = static_cast<std::uint8_t>(*failure);
    }
    // A superseded outcome with a matching generation changes nothing but this: pending is cleared
    // and the status stays ok, so the next sync with the same path may load again.
    state.pending.reset();
    return true;
}

// The layer never fades out fully: blend 0 gives 0.15, the default 70 gives 0.745 and 100 gives
// 1.0.
float window_background_layer_opacity(const WindowBackgroundSettings& settings) {
    return 0.15f + 0.85f * static_cast<float>(settings.blend) / 100.0f;
}

uikit::Div render_window_background_layer(const LoadedBackground& loaded,
                                          const WindowBackgroundSettings& settings) {
    using namespace uikit;
    // Cover keeps the picture's proportions and fills the window, so parts that stick out at the
    // sides or at top and bottom are cut off.
    return div()
        .id("window-background")
        .absolute()
        .top(px(0))
        .right(px(0))
        .bottom(px(0))
        .left(px(0))
        .w(full())
        .h(full())
        .overflow_hidden()
        .opacity(window_background_layer_opacity(settings))
        .child(img(loaded.decoded).w(full()).h(full()).object_fit(ObjectFit::Cover));
}

}  // namespace qm
