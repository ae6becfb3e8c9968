#pragma once
// The window's in-window overlay state (the process-filter presets refresh that opens it, the
// focus hand-off once it is open, hiding the window), the source-process icons with their tone,
// the window background picture, and the refresh of the display settings that the clip
// configuration and the pending setting writes decide.
//
// Each load hands its result back to a UI task that holds the view weakly and checks, before it
// applies anything, that the result still belongs to the view's state: presets by the overlay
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

#include "core/util/expected.h"
#include "ui/filters/category_editor_page.h"
#include "ui/lists/process_preset_writes.h"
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
// Reads and decodes a background picture request (blocking; runs off the UI thread).
using BackgroundImageLoader = std::function<BackgroundLoadResult(const BackgroundLoadRequest&)>;

// The tone of a process icon: a row draws a Dark icon recoloured.
enum class ProcessIconTone : std::uint8_t { Light = 0, Dark = 1, Failed = 2 };

// A measured process icon: its PNG bytes (none when it could not be loaded) and its tone.
struct ProcessIconResult {
    std::optional<std::vector<std::uint8_t>> png;
    ProcessIconTone tone = ProcessIconTone::Failed;
};

// Most icon loads in flight per window, and most names the icon cache keeps.
inline constexpr std::size_t kMaxIconLoadsInFlight = 4;
inline constexpr std::size_t kIconCacheLimit = 128;
// Rows whose source process icons one step asks for, and the rows that count as visible before
// the list measured any.
inline constexpr std::size_t kIconRowsPerStep = 32;
inline constexpr std::size_t kUnmeasuredIconRows = 12;

struct WindowExtrasState {
    // --- In-window overlay (the process-filter editor) and its presets ---
    // The overlay's open request itself is the view's modal_pending, its presence modal_open.
    bool overlay_refresh_pending = false;  // a preset refresh task runs
    bool presets_loaded = false;           // a snapshot was applied at least once
    bool presets_initialized = false;      // the snapshot's "initialized"
    // Bumped by every set_spa_overlay_open that starts a refresh; only the newest refresh
    // applies its presets and hands the focus over.
    std::uint64_t overlay_generation = 0;
    uikit::Task<void> presets_task;
    // Reads the presets (none: the host's get_process_filter_presets).
    ProcessPresetReader preset_reader;
    // The revision of the presets applied last: an opened editor saves against it.
    std::string preset_revision;
    // Stores the presets (none: the host's save_process_filter_presets).
    SaveProcessFilterPresets preset_saver;

    // --- Source-process icons (the cache itself is the list's process_icons) ---
    std::uint32_t icon_size_px = 0;  // 0 until the first icon step
    std::set<std::string, std::less<>> icon_loads_in_flight;
    std::deque<std::string> icon_order;  // names in the order their entries were stored
    std::set<std::string, std::less<>> editor_icon_names;
    // Finds a process's icon (none: the desktop's icon theme, desktop_process_icon).
    ProcessIconSource icon_source;

    // --- Window background picture ---
    WindowBackgroundState window_background;
    uikit::Task<void> background_load_task;  // the one load that runs, if any
    // Loads a picture (none: the window host's load_window_background).
    BackgroundImageLoader background_loader;
};

// The process-preset write queue of the App (one per process, made on first use): preset saves
// and the preset reads of every window hold it, so a read never interleaves with a save.
std::shared_ptr<ProcessPresetWriteQueue> process_preset_write_queue(uikit::App& app);

// The process's record of preset writes (made on first use and from then on waited for by every
// quit, which is refused while a write has failed): the process filter editor's writes go to it.
std::shared_ptr<ProcessPresetWriteRegistry> process_preset_write_registry(uikit::App& app);

// Marks the in-window overlay open (or only refreshes, with `open` false) and starts the preset
// refresh that applies the presets, reloads the list and, with `open`, opens the overlay
// (live only). While a refresh runs, an `open` call only marks the open request for it and tells
// the host; no second refresh starts and the generation stays.
void set_spa_overlay_open(ClipboardPreview& view, bool open, uikit::Window& window,
                          uikit::Context<ClipboardPreview>& cx);
// After the current update: while `generation` is still the view's overlay generation and the
// overlay is open, asks the host to hand the keyboard focus to the window (live); a refusal
// becomes the error line. A newer refresh or a closed overlay makes it do nothing.
void schedule_overlay_focus_handoff(std::uint64_t generation, uikit::Window& window,
                                    uikit::Context<ClipboardPreview>& cx);
// Opens the category-tab editor over the list: nothing while quitting; in the design preview the
// list's notice says the settings are not connected; live, the pages open the editor (their
// refusal, or the text of a kept failed save they could not load, becomes the error line) and
// the quit gate learns of it.
void open_category_editor(ClipboardPreview& view, uikit::Window& window,
                          uikit::Context<ClipboardPreview>& cx);
// The open category-tab editor ended: the window takes its keys back and, on Saved, refreshes
// its category bar, reloads its list and shows "分类标签已保存" / "Category tabs saved".
void end_category_editor(ClipboardPreview& view, CategoryEditorOutcome outcome,
                         uikit::Window& window, uikit::Context<ClipboardPreview>& cx);
// Drops the open category-tab editor without an outcome (the window leaves the list or opens
// something else over it); nothing when none is open.
void drop_category_editor(ClipboardPreview& view, uikit::App& app);

// Hides the history window: the list's scroll state is reset, then live the host hides it (its
// answer is not looked at); in the design preview the window closes.
void hide_history_window_view(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx);
// Reads the presets under the write queue's lock: "Process preset write queue is unavailable."
// when the lock is broken, the reader's or the snapshot parser's text otherwise.
Expected<ProcessPresetSnapshot, std::string> read_process_presets_body(
    ProcessPresetWriteQueue& queue, const ProcessPresetReader& reader);

// Takes the settings' background picture into the view's state and starts (or keeps) its load.
void sync_window_background(ClipboardPreview& view, const Json& settings, uikit::Window& window,
                            uikit::Context<ClipboardPreview>& cx);
// Starts the load of the pending background picture request unless one runs (live only). The
// load's task starts the next one when it ends, so a setting changed meanwhile loads next.
void start_window_background_load(ClipboardPreview& view, uikit::Window& window,
                                  uikit::Context<ClipboardPreview>& cx);

// The clip configuration with the pending setting writes laid over it: a copy of `config` (an
// empty object when it is not an object) in which every override replaces the key of its name
// in place, or is added at the end.
Json merge_setting_overrides(const Json& config, const Json& overrides);
// Re-derives the view's effective settings (ui_preferences) from `config` and the pending
// setting writes, and hands them on: background picture, theme, the list's settings, the
// Pinned tab and sort-after-paste flags; live only.
void refresh_display_settings(ClipboardPreview& view, const Json& config, uikit::Window& window,
                              uikit::Context<ClipboardPreview>& cx);
// What the list's clip configuration writes call after each write (hooked into its config):
// the configuration is read back and refresh_display_settings runs with it; then the list goes
// back to its top, except after a write of list-appearance keys alone, which the list applied in
// place when it was made.
std::function<void(const Json& fields, uikit::App&)> clip_config_write_refresh(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window);

// The icon size for a window scale: 16 x scale rounded half away from zero; 16 for a scale that
// is not a positive finite number.
std::uint32_t process_icon_size(double scale);
// Whether an icon is mostly dark: the alpha-weighted mean luma of its pixels with alpha above 32
// is below 0.35 (false for an undecodable or fully transparent picture).
bool is_dark_icon(std::span<const std::uint8_t> encoded);
// The background job of one process icon: its PNG from `source` and its tone (Failed without
// one; a fully transparent icon is Light).
ProcessIconResult measure_process_icon_body(const ProcessIconSource& source,
                                            std::string_view process, std::uint32_t size);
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
