#pragma once
// The window background picture every window can show behind its content: the settings that
// choose it (windowBackgroundImage, windowBackgroundBlend, windowBackgroundFrostedGlass), the
// per-window state that decides when the picture is (re)loaded, the load itself on a
// background thread within size limits, the acceptance of a result only while it still belongs
// to the current setting, and the full-window layer painted under the content.
//
// Every decision that starts or cancels a load moves a shared generation counter on; a load
// checks it before reading, after reading and after decoding, and a result is applied only
// while its generation is still the counter's value and its path still the configured one. A
// path that failed to load stays failed until the configured path changes (no retry loop).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/util/json.h"
#include "uikit/div.h"
#include "uikit/executor.h"
#include "uikit/geometry.h"
#include "uikit/image.h"

namespace qm {

struct HostCore;

// The background settings as a window reads them.
struct WindowBackgroundSettings {
    std::string image;          // windowBackgroundImage, trimmed; empty = no picture
    bool frosted_glass = true;  // windowBackgroundFrostedGlass
    std::uint8_t blend = 70;    // windowBackgroundBlend, 0..100

    bool operator==(const WindowBackgroundSettings&) const = default;
};

// Limits of a load: the file, the decoder and what a decoded picture may keep.
inline constexpr std::uint64_t kBackgroundFileLimit = 52428800;      // 50 MiB
inline constexpr std::uint32_t kBackgroundMaxSide = 16384;           // decoder, per side
inline constexpr std::uint64_t kBackgroundDecodeLimit = 67108864;    // decoder, 64 MiB
inline constexpr std::uint32_t kBackgroundFitSide = 1536;            // still images fit this
inline constexpr std::uint64_t kBackgroundDisplayBudget = 33553960;  // decoded bytes kept

// The status of a window's background: no failure, or the kind of the last failed load.
inline constexpr std::uint8_t kBackgroundStatusOk = 4;
enum class BackgroundFailure : std::uint8_t {
    NoBytes = 0,            // missing, unreadable or empty file
    NotAnImage = 1,         // no image format recognised, or the data does not decode
    FileTooLarge = 2,       // above kBackgroundFileLimit
    OverDisplayBudget = 3,  // decoded, but above kBackgroundDisplayBudget
    DecoderLimits = 5,      // a side or the decoder's allocation above its limits
};

// A picture ready to paint: where it was loaded from, the image (PNG of the fitted still
// image, or the GIF file's own bytes so that it animates), its frames decoded off the UI thread
// (so that painting never decodes) and its size in pixels.
struct LoadedBackground {
    std::string path;
    uikit::Image image;
    std::shared_ptr<const uikit::RenderImage> decoded;
    uikit::Size size;
};

using BackgroundGenerationCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// One load to run off the UI thread.
struct BackgroundLoadRequest {
    std::string path;
    BackgroundGenerationCounter counter;
    std::uint64_t generation = 0;
};

// The outcome of a load that no longer belongs to the current setting.
struct BackgroundSuperseded {
    bool operator==(const BackgroundSuperseded&) const = default;
};

struct BackgroundLoadResult {
    std::string path;
    BackgroundGenerationCounter counter;
    std::uint64_t generation = 0;
    std::variant<std::shared_ptr<const LoadedBackground>, BackgroundFailure, BackgroundSuperseded>
        outcome;
};

// The background of one window view, touched on the UI thread only.
struct WindowBackgroundState {
    WindowBackgroundSettings settings;
    std::optional<BackgroundLoadRequest> pending;
    BackgroundGenerationCounter counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<const LoadedBackground> loaded;
    std::uint8_t status = kBackgroundStatusOk;
};

// The settings of a configuration object; a value of the wrong type takes its default (blend:
// a finite number rounded half up and clamped to 0..100, else 70).
WindowBackgroundSettings read_window_background_settings(const Json& config);

// Takes the configuration's settings into the state (UI thread); a returned request is to be
// run with load_window_background_image off the UI thread.
std::optional<BackgroundLoadRequest> sync_window_background_image(WindowBackgroundState& state,
                                                                  const Json& config);

// Reads and decodes the configured picture for `request` (any thread; no UI state touched).
BackgroundLoadResult load_window_background_image(const HostCore& host,
                                                  const BackgroundLoadRequest& request);

// Runs the load on the app's background executor; co_await it in a task of the view and hand
// the result to apply_window_background_result.
uikit::BackgroundTask<BackgroundLoadResult> spawn_window_background_load(
    uikit::App& app, const HostCore& host, BackgroundLoadRequest request);

// Takes a load's result into the state when it still belongs to it (UI thread); true when the
// state changed and the window must redraw.
bool apply_window_background_result(WindowBackgroundState& state, BackgroundLoadResult result,
                                    const Json& config);

// The opacity of the background layer: 0.15 + 0.85 x blend / 100.
float window_background_layer_opacity(const WindowBackgroundSettings& settings);

// The layer a window puts first, behind its content: absolutely placed over the whole window
// (id "window-background"), the picture covering it at the layer opacity.
uikit::Div render_window_background_layer(const LoadedBackground& loaded,
                                          const WindowBackgroundSettings& settings);

}  // namespace qm
