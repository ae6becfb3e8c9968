#include "core/menu/windows/window_thumbnails.h"

#include <pthread.h>

#include <algorithm>

#include "core/menu/windows/window_list.h"
#include "core/util/image/thumbnail_jpeg.h"

namespace qm {
namespace {

using platform::WindowId;
using namespace std::chrono_literals;

constexpr std::int32_t kMinRequestWidth = 80;
constexpr std::int32_t kMaxRequestWidth = 640;
constexpr auto kFreshFor = 12s;
constexpr auto kSlotWait = 120ms;
constexpr std::int64_t kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = 8'388'608;

// A window's size as a picture records it; 0 x 0 when its rectangle cannot be read.
struct WindowSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

WindowSize window_size(const WindowDesktop& desktop, WindowId window) {
    const auto rect = desktop.windows->window_rect(window);
    if (!rect) {
        return {};
    }
    return {std::int64_t{rect->right} - rect->left, std::int64_t{rect->bottom} - rect->top};
}

WindowSize size_of(const ThumbnailEntry& entry) {
    return {entry.window_width, entry.window_height};
}

}  // namespace

bool is_mostly_dark(std::string_view bgra, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t step_x = width > 15 ? width / 8 : 1;
    const std::uint32_t step_y = height > 15 ? height / 8 : 1;
    std::uint64_t samples = 0;
    std::uint64_t dark = 0;
    for (std::uint32_t y = 0; y < height; y += step_y) {
        for (std::uint32_t x = 0; x < width; x += step_x) {
            const std::size_t at = (std::size_t{y} * width + x) * 4;
            if (at + 4 > bgra.size()) {
                continue;
            }
            ++samples;
            const auto* pixel = reinterpret_cast<const std::uint8_t*>(bgra.data() + at);
            if (pixel[0] <= 17 && pixel[1] <= 17 && pixel[2] <= 17) {
                ++dark;
            }
        }
    }
    return samples > 0 && dark * 10 >= samples * 9;
}

WindowThumbnails::WindowThumbnails(WindowDesktop desktop, Clock now)
    : desktop_(std::move(desktop)), clock_(std::move(now)) {}

WindowThumbnails::~WindowThumbnails() {
    if (warmup_.joinable()) {
        warmup_.request_stop();
        queue_changed_.notify_all();
        warmup_.join();
    }
}

std::chrono::steady_clock::time_point WindowThumbnails::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::optional<std::string> WindowThumbnails::cached_picture(WindowId window) {
    const std::scoped_lock guard(cache_lock_);
    const auto found = cache_.find(window);
    if (found == cache_.end()) {
        return std::nullopt;
    }
    found->second.last_used = now();
    return found->second.jpeg;
}

bool WindowThumbnails::wait_for_thumbnail(WindowId window, std::chrono::milliseconds limit) const {
    std::unique_lock lock(cache_lock_);
    return stored_.wait_for(lock, limit, [&] { return cache_.contains(window); });
}

void WindowThumbnails::store(WindowId window, std::string jpeg) {
    store_capture(window, std::move(jpeg), 0, 0);
}

void WindowThumbnails::store_capture(WindowId window, std::string jpeg, std::int64_t width,
                                     std::int64_t height) {
    if (jpeg.empty()) {
        return;
    }
    const struct Notify {
        std::condition_variable& stored;
        ~Notify() { stored.notify_all(); }
    } notify{stored_};
    const std::scoped_lock guard(cache_lock_);
    const auto at = now();
    cache_[window] = ThumbnailEntry{std::move(jpeg), at, at, kThumbnailJpegMaxWidth, width, height};
    if (cache_.size() > kThumbnailCacheLimit) {
        std::vector<std::pair<std::chrono::steady_clock::time_point, WindowId>> order;
        order.reserve(cache_.size());
        for (const auto& [handle, entry] : cache_) {
            order.emplace_back(entry.last_used, handle);
        }
        std::ranges::sort(order);
        const std::size_t excess = cache_.size() - kThumbnailCacheLimit;
        for (std::size_t drop = 0; drop < excess; ++drop) {
            cache_.erase(order[drop].second);
        }
    }
}

std::optional<std::string> WindowThumbnails::window_thumbnail_jpeg(WindowId window,
                                                                   std::int32_t width) {
    if (window == 0) {
        return std::nullopt;
    }
    if (!desktop_.windows->is_window(window)) {
        const std::scoped_lock guard(cache_lock_);
        cache_.erase(window);
        return std::nullopt;
    }
    if (desktop_.headless) {
        return cached_picture(window);
    }
    // Every picture is made at most kThumbnailJpegMaxWidth wide: a wider request is served the
    // same picture (its client scales it), never a capture that would give it again.
    (void)width;
    const bool minimized = desktop_.windows->is_window_minimized(window);
    const WindowSize size = window_size(desktop_, window);
    std::optional<std::string> stale;
    {
        const std::scoped_lock guard(cache_lock_);
        if (const auto found = cache_.find(window); found != cache_.end()) {
            ThumbnailEntry& entry = found->second;
            const auto at = now();
            entry.last_used = at;
            if (minimized || (size_of(entry) == size && at - entry.captured_at < kFreshFor)) {
                return entry.jpeg;
            }
            if (size_of(entry) == size) {
                stale = entry.jpeg;
            }
        }
    }
    if (stale) {
        // The request is answered now; the new picture is taken on the warm-up thread.
        queue_thumbnail_warmup(window);
        return stale;
    }
    if (!minimized) {
        if (auto jpeg = capture_window_thumbnail(window)) {
            store_capture(window, *jpeg, size.width, size.height);
            return jpeg;
        }
    }
    return cached_picture(window);
}

std::optional<std::string> WindowThumbnails::capture_window_thumbnail(WindowId window) {
    if (desktop_.headless || !capture_slots_.try_acquire_for(kSlotWait)) {
        return std::nullopt;
    }
    struct SlotReturn {
        std::counting_semaphore<2>& slots;
        ~SlotReturn() { slots.release(); }
    } slot_return{capture_slots_};

    if (!desktop_.windows->is_window(window) || desktop_.windows->is_window_minimized(window)) {
        return std::nullopt;
    }
    const auto rect = desktop_.windows->window_rect(window);
    if (!rect) {
        return std::nullopt;
    }
    const std::int64_t width = std::int64_t{rect->right} - rect->left;
    const std::int64_t height = std::int64_t{rect->bottom} - rect->top;
    if (width < 8 || width > kMaxSide || height < 8 || height > kMaxSide ||
        width * height > kMaxPixels) {
        return std::nullopt;
    }
    const auto pixels = desktop_.desktop->capture_window(window);
    if (!pixels || pixels->width == 0 || pixels->height == 0 ||
        std::int64_t{pixels->width} * pixels->height > kMaxPixels ||
        is_mostly_dark(pixels->bgra, pixels->width, pixels->height)) {
        return std::nullopt;
    }
    return encode_thumbnail_jpeg(pixels->bgra, pixels->width, pixels->height);
}

void WindowThumbnails::prune_window_thumbnails() {
    if (desktop_.headless) {
        return;
    }
    std::vector<WindowId> handles;
    {
        const std::scoped_lock guard(cache_lock_);
        for (const auto& [handle, entry] : cache_) {
            handles.push_back(handle);
        }
    }
    // Asked with no lock held: the window system may wait for the server.
    std::vector<WindowId> gone;
    for (const WindowId handle : handles) {
        if (!desktop_.windows->is_window(handle)) {
            gone.push_back(handle);
        }
    }
    if (!gone.empty()) {
        const std::scoped_lock guard(cache_lock_);
        for (const WindowId handle : gone) {
            cache_.erase(handle);
        }
    }
    for (const WindowId handle : list_window_handles(desktop_, 0)) {
        queue_thumbnail_warmup(handle);
    }
}

void WindowThumbnails::queue_thumbnail_warmup(WindowId window) {
    if (window == 0 || desktop_.headless) {
        return;
    }
    {
        const std::scoped_lock guard(queue_lock_);
        if (std::ranges::find(queue_, window) != queue_.end()) {
            return;
        }
        if (queue_.size() >= kThumbnailQueueLimit) {
            queue_.pop_front();
        }
        queue_.push_back(window);
    }
    queue_changed_.notify_all();
}

void WindowThumbnails::ensure_thumbnail_warmup_started() {
    if (desktop_.headless) {
        return;
    }
    std::call_once(warmup_once_, [this] {
        warmup_ = std::jthread([this](std::stop_token stop) { warmup_loop(std::move(stop)); });
    });
}

void WindowThumbnails::refresh_thumbnail(WindowId window) {
    if (desktop_.headless || !desktop_.windows->is_window(window) ||
        desktop_.windows->is_window_minimized(window)) {
        return;
    }
    const WindowSize size = window_size(desktop_, window);
    {
        const std::scoped_lock guard(cache_lock_);
        if (const auto found = cache_.find(window); found != cache_.end() &&
                                                    size_of(found->second) == size &&
                                                    now() - found->second.captured_at < kFreshFor) {
            return;
        }
    }
    if (auto jpeg = capture_window_thumbnail(window)) {
        store_capture(window, std::move(*jpeg), size.width, size.height);
    }
}

void WindowThumbnails::warmup_loop(std::stop_token stop) {
    // The thread's name cut to the 15 bytes Linux keeps.
    pthread_setname_np(pthread_self(), std::string("stowlark-thumb-warmup").substr(0, 15).c_str());
    std::unique_lock lock(queue_lock_);
    while (!stop.stop_requested()) {
        if (queue_.empty()) {
            // Sleeps until a handle is queued or the stop is requested (the stop token wakes it).
            queue_changed_.wait(lock, stop, [&] { return !queue_.empty(); });
            continue;
        }
        const WindowId window = queue_.front();
        queue_.pop_front();
        lock.unlock();
        // One capture after the other: a capture takes a few milliseconds, and the pictures of a
        // menu just opened are wanted now. At most two captures run at once (the slots), so a
        // request still finds one free.
        refresh_thumbnail(window);
        lock.lock();
    }
}

std::vector<WindowId> WindowThumbnails::cached_windows() const {
    const std::scoped_lock guard(cache_lock_);
    std::vector<WindowId> handles;
    for (const auto& [handle, entry] : cache_) {
        handles.push_back(handle);
    }
    return handles;
}

std::optional<ThumbnailEntry> WindowThumbnails::cached_entry(WindowId window) const {
    const std::scoped_lock guard(cache_lock_);
    const auto found = cache_.find(window);
    return found == cache_.end() ? std::nullopt : std::optional<ThumbnailEntry>(found->second);
}

std::vector<WindowId> WindowThumbnails::queued_windows() const {
    const std::scoped_lock guard(queue_lock_);
    return {queue_.begin(), queue_.end()};
}

}  // namespace qm
