#pragma once
// The history window's synchronisation with the host, on the UI thread. The host keeps the
// truth about the window (shown, folded, tucked, no-focus, where it appears) and queues surface
// requests; the window's view runs one pass, sync_native_host, after every batch of host events
// it applies. The pass binds the window to the host, turns the queued requests that concern the
// window into guarded native tasks (native_tasks.h), runs the edge slide, keeps the host told
// about the foreground, the window's activation and its bounds, and hands every other request
// back to the view, which applies it itself (page changes, refreshes and the like).
//
// UI thread only. Host reads and changes take the host lock for one short step each and never
// hold it while a task is posted.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/host/host_handle.h"
#include "core/input/service/focus_loss.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "core/util/screen_point.h"
#include "ui/native/window_geometry.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// The most queued requests one pass takes; the rest wait for the next pass.
inline constexpr std::size_t kSurfaceRequestsPerPass = 128;
// The host's periodic UI work runs at most this often.
inline constexpr std::chrono::milliseconds kHostTickPeriod{50};
// How long the edge slide takes over its 16 points.
inline constexpr std::chrono::milliseconds kEdgeSlideDuration{150};

// The retired-window text in each language.
inline constexpr std::string_view kHostWindowReplacedZh = "主窗口已重新打开，之前的操作已取消。";
inline constexpr std::string_view kHostWindowReplacedEn =
    "The main window was opened again; what was under way in it was cancelled.";

// What a window reports of its geometry: its scale (device pixels per logical pixel), the
// origin of its client area and the client area's size, in physical pixels.
struct NativeWindowMetrics {
    double scale = 1;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const NativeWindowMetrics&) const = default;
};

// The window's metrics now; the text of owned_window_hwnd when it has no native side.
Expected<NativeWindowMetrics, std::string> read_native_window_metrics(uikit::Window& window);

// The id the host registers a window by: its X window id on X11, else (offscreen) the uikit
// window id, which then stands for it.
WindowHandle host_window_handle(uikit::Window& window);

// A running edge slide: the path, when it started, the host's slide generation and whether it
// goes towards the tucked position.
struct EdgeAnimation {
    EdgeAnimationPath path{};
    std::chrono::steady_clock::time_point started;
    std::uint64_t generation = 0;
    bool tucked = false;
};

// What the pass asks of the rest of the process: the desktop facts of the focus-loss handling,
// the window-state store that remembers the window's bounds, and the clock (monotonic).
struct NativeHostServices {
    std::shared_ptr<const FocusDesktop> desktop = std::make_shared<const UnavailableFocusDesktop>();
    std::shared_ptr<WindowStateStore> window_states = std::make_shared<WindowStateStore>();
    std::function<std::chrono::steady_clock::time_point()> now = &std::chrono::steady_clock::now;
};

// One per history window, owned by its view.
struct NativeHostBinding {
    WindowHandle bound_window = 0;      // host_window_handle of the window the view was made for
    std::uint64_t bound_window_id = 0;  // that window's uikit id, which outlives its X windows
    bool attached = false;              // the host was told that the window is live
    WindowHandle last_foreground = 0;
    std::uint8_t last_activation = 2;  // 0 inactive, 1 active, 2 unknown (not tracked)
    std::optional<std::chrono::steady_clock::time_point> last_tick;
    std::optional<EdgeAnimation> edge_animation;
    std::optional<NativeWindowMetrics> bounds_report;
    NativeHostServices services;
};

// A binding for the window the view was just made for.
NativeHostBinding bind_native_host(uikit::Window& window, NativeHostServices services = {});
// Queues the history window's style as a native task: a tool window (no taskbar or pager entry,
// utility type; apply_tool_window_style), applied before the window is first shown because the
// show is queued after it. The posting error, if any.
Expected<void, std::string> post_history_window_style(uikit::Window& window);

// The pass (see the file comment). The framework may give the bound window a new X window when
// it is shown again (Qt does after a stay-on-top change); while the host still registers the old
// one, the pass first registers the new one in its place (rebind_replaced_native_window).
// Returns the requests the view applies itself, in queue order, or the error that ended the
// pass: the retired-window text when the window is not the one bound or not the host's
// registered history window (nothing is consumed then), a failed
// native task's text (the history window is hidden in the host), a posting error or a
// metrics error. `skip_tick` skips the host's periodic UI work for this pass.
Expected<std::vector<SurfaceRequestEnvelope>, std::string> sync_native_host(
    NativeHostBinding& binding, uikit::Window& window, const HostCore& host, bool skip_tick);

// When `window` is the bound window and its handle changed while the host still registers the
// old handle, puts the new handle in the old one's place (the host's history window, the input
// route and the keyboard sessions that name it) and binds it; true then. False otherwise
// (nothing changes: another window took the surface, or nothing was replaced).
bool rebind_replaced_native_window(NativeHostBinding& binding, uikit::Window& window,
                                   const HostCore& host);

// Starts a slide from where the window is to `target` (physical pixels), when the host lets
// one begin (try_begin_edge_animation); nothing when it does not. The metrics error otherwise.
Expected<void, std::string> begin_edge_animation(NativeHostBinding& binding, uikit::Window& window,
                                                 const HostCore& host, WindowPosition target,
                                                 bool tucked);

// Where the history window of `width` x `height` (logical pixels) is shown: at its pending or
// configured location near the pointer (physical pixels); none when there is no location.
std::optional<ScreenPoint> clipboard_show_position(const HostCore& host, double width,
                                                   double height);

}  // namespace qm
