#pragma once
// The window's process-filter presets and overlay opening, the source-process icons and the
// window background picture, each loaded off the UI thread.
//
// Each load hands its result back to a UI task that holds the view weakly and checks, before it
// applies anything, that the result still belongs to the view's state: presets by the load
// generation, icons by the icon size they were asked at, the picture by its request counter and
// the configured path.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/expected.h"
#include "ui/lists/process_presets.h"
#include "ui/native/window_background.h"
#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// The encoded icon of a process at a pixel size, or none (blocking; runs off the UI thread).
using ProcessIconSource = std::function<std::optional<std::vector<std::uint8_t>>(
    std::string_view process, std::uint32_t pixel_size)>;
// The host's process-filter presets reply ({"presets", "revision", "initialized"}) or its error
// text (blocking; runs off the UI thread).
using ProcessPresetReader = std::function<Expected<Json, std::string>()>;

// Most icon loads in flight per window, and most names the icon cache keeps.
inline constexpr std::size_t kMaxIconLoadsInFlight = 4;
inline constexpr std::size_t kIconCacheLimit = 128;
// Rows whose source process icons one step asks for, and the rows that count as visible before
// the list measured any.
inline constexpr std::size_t kIconRowsPerStep = 32;
inline constexpr std::size_t kUnmeasuredIconRows = 12;

struct WindowExtrasState {
    // --- Process-filter presets ---
    bool presets_load_pending = false;  // a preset load runs
    bool presets_loaded = false;        // a snapshot was applied at least once
    bool presets_initialized = false;   // the snapshot's "initialized"
    std::uint64_t presets_generation = 0;
    uikit::Task<void> presets_task;
    // Reads the presets (none: the host's clip.processFilterPresets.get).
    ProcessPresetReader preset_reader;

    // --- Source-process icons (the cache itself is the list's process_icons) ---
    std::uint32_t icon_size_px = 0;  // 0 until the first icon step
    std::set<std::string, std::less<>> icon_loads_in_flight;
    std::deque<std::string> icon_order;  // names in the order their entries were stored
    std::set<std::string, std::less<>> editor_icon_names;
    // Finds a process's icon (none: the desktop's icon theme, desktop_process_icon).
    ProcessIconSource icon_source;

    // --- Window background picture ---
    WindowBackgroundState window_background;
    uikit::Task<void> background_load_task;
};

// The process-preset write queue of the App (one per process, made on first use): preset saves
// and the preset reads of every window hold it, so a read never interleaves with a save.
std::shared_ptr<ProcessPresetWriteQueue> process_preset_write_queue(uikit::App& app);

// The process's record of preset saves (made on first use and from then on waited for by every
// quit, which is refused while a save has failed): a preset save runs through its run_write.
std::shared_ptr<ProcessPresetWriteRegistry> process_preset_write_registry(uikit::App& app);

// Starts a load of the process-filter presets; with `open_editor` the process-filter overlay
// opens once they are loaded.
void start_process_presets_load(ClipboardPreview& view, bool open_editor, uikit::Window& window,
                                uikit::Context<ClipboardPreview>& cx);
// Reads the presets under the write queue's lock: "Process preset write queue is unavailable."
// when the lock is broken, the reader's or the snapshot parser's text otherwise.
Expected<ProcessPresetSnapshot, std::string> load_process_presets(
    ProcessPresetWriteQueue& queue, const ProcessPresetReader& reader);

// Takes the settings' background picture into the view's state and starts (or keeps) its load.
void sync_window_background(ClipboardPreview& view, const Json& settings, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx);
// Starts the load of the pending background picture request, unless one runs (live only).
void start_window_background_load(ClipboardPreview& view, uikit::Window& window,
                                  uikit::Context<ClipboardPreview>& cx);

// The icon size for a window scale: 16 x scale rounded half away from zero; 16 for a scale that
// is not a positive finite number.
std::uint32_t process_icon_size(double scale);
// Whether an icon is mostly dark: the alpha-weighted mean luma of its pixels with alpha above 32
// is below 0.35 (false for an undecodable or fully transparent picture).
bool is_dark_icon(std::span<const std::uint8_t> encoded);
// The per-tick icon step: loads missing source-process icons, a few at a time.
void load_process_icons_step(ClipboardPreview& view, uikit::Window& window,
                             uikit::Context<ClipboardPreview>& cx);

// The icon of a process from the desktop: its desktop entry's icon (an entry named after the
// process, or whose command or window class is the process), else the icon named like the
// process, looked up in the hicolor theme and the pixmaps folder of the XDG data folders; the
// picture fitted to `pixel_size` as PNG. None when nothing is found or it does not decode.
std::optional<std::vector<std::uint8_t>> desktop_process_icon(std::string_view process,
                                                              std::uint32_t pixel_size);

}  // namespace qm
