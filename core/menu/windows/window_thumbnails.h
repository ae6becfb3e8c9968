#pragma once
// Small pictures of the listed windows for the super menu's window hub and the loopback
// window-thumbnail request: the window's own pixels (never the screen in front of it), made at
// most 420 pixels wide as a JPEG of quality 70 once per capture, kept per window handle so that
// opening the menu again is instant. A warm-up thread ("stowlark-thumb-warmup") refreshes the
// pictures of the windows queued for it (the listed windows when a menu opens, the windows the
// foreground moves between, a window whose kept picture a request found stale) one after the
// other, so the pictures of a desktop's windows are there a moment after its menu opened. A
// request captures only for a window without a picture of its present size; a stale picture is
// served at once and refreshed on the warm-up thread.
//
// In a headless process nothing is captured, queued or pruned and no thread starts; a request
// is answered from what is kept. The cache's lock and the queue's are held only for lookups and
// updates, never across a capture, an encoding or a wait, and never together. At most two
// captures run at once; a request that finds no free capture slot within 120 ms gives up.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "core/menu/windows/window_desktop.h"

namespace qm {

// One kept picture.
struct ThumbnailEntry {
    std::string jpeg;  // never empty
    std::chrono::steady_clock::time_point captured_at;
    std::chrono::steady_clock::time_point last_used;  // stored or last served; drives eviction
    std::uint32_t width = 0;                          // always 420 when stored
    // The window's size when it was captured (0 x 0 for a picture stored from outside): a
    // window of another size is captured again, however young its picture.
    std::int64_t window_width = 0;
    std::int64_t window_height = 0;
};

// Room for the pictures of a busy desktop's windows with some to spare: with fewer entries than
// listed windows, each warm-up round would evict the pictures the next menu asks for first.
inline constexpr std::size_t kThumbnailCacheLimit = 128;
inline constexpr std::size_t kThumbnailQueueLimit = 64;

// Whether sampled pixels (4 bytes B, G, R, unused) are at least nine tenths dark (each colour
// byte at most 17), sampling an 8 x 8 grid (every pixel of a side below 16).
bool is_mostly_dark(std::string_view bgra, std::uint32_t width, std::uint32_t height);

class WindowThumbnails {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `now` reads the monotonic clock (the steady clock when empty).
    explicit WindowThumbnails(WindowDesktop desktop, Clock now = {});
    // Stops the warm-up thread when one runs (it ends after its current refresh).
    ~WindowThumbnails();
    WindowThumbnails(const WindowThumbnails&) = delete;
    WindowThumbnails& operator=(const WindowThumbnails&) = delete;

    // The JPEG of the window for a request `width` pixels wide (clamped to 80..640; every
    // picture is made at most 420 wide, so the width decides nothing else): the kept picture
    // when the window still has the size it was captured at (a minimized window: whatever its
    // size), queued for a refresh when it is 12 s old or older; else a new capture, or the kept
    // picture when the capture gives nothing. None for a zero handle or a window without any
    // picture; a gone window's picture is dropped.
    std::optional<std::string> window_thumbnail_jpeg(platform::WindowId window, std::int32_t width);
    // Drops the pictures of gone windows and queues every listed window for warm-up.
    void prune_window_thumbnails();
    // Queues the window for a refresh unless it is queued already (the oldest queued handle
    // leaves at 64).
    void queue_thumbnail_warmup(platform::WindowId window);
    // Starts the warm-up thread the first time it is called (never when headless).
    void ensure_thumbnail_warmup_started();

    // A new capture of the window as the requests and refreshes take it; none when no slot freed
    // within 120 ms, the window is gone, minimized, of a size out of 8..16384 (or above 8,388,608
    // pixels), or it draws nothing but dark.
    std::optional<std::string> capture_window_thumbnail(platform::WindowId window);
    // Refreshes one window as the warm-up thread does: a capture unless its picture is younger
    // than 12 s and of the window's present size.
    void refresh_thumbnail(platform::WindowId window);

    // The kept pictures' handles, and one handle's entry; the queued handles oldest first.
    std::vector<platform::WindowId> cached_windows() const;
    std::optional<ThumbnailEntry> cached_entry(platform::WindowId window) const;
    std::vector<platform::WindowId> queued_windows() const;
    // Waits until the window has a kept picture (a request's or the warm-up's); false after
    // `limit`.
    bool wait_for_thumbnail(platform::WindowId window, std::chrono::milliseconds limit) const;
    // Keeps the picture as a capture would (tests and the benchmark warm the cache this way).
    void store(platform::WindowId window, std::string jpeg);

private:
    std::chrono::steady_clock::time_point now() const;
    std::optional<std::string> cached_picture(platform::WindowId window);
    // Keeps a capture of a window of the given size.
    void store_capture(platform::WindowId window, std::string jpeg, std::int64_t width,
                       std::int64_t height);
    void warmup_loop(std::stop_token stop);

    WindowDesktop desktop_;
    Clock clock_;
    std::counting_semaphore<2> capture_slots_{2};

    mutable std::mutex cache_lock_;
    mutable std::condition_variable stored_;
    std::map<platform::WindowId, ThumbnailEntry> cache_;

    mutable std::mutex queue_lock_;
    std::condition_variable_any queue_changed_;
    std::deque<platform::WindowId> queue_;

    std::once_flag warmup_once_;
    std::jthread warmup_;
};

}  // namespace qm
