#include "platform/sim/sim_overlay_window.h"

#include <limits>
#include <utility>

#include "platform/api/platform.h"
#include "platform/api/window_system.h"

namespace qm::platform {
namespace {

bool fits_int32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

SimOverlayWindow::SimOverlayWindow(SimDesktop& desktop, WindowId overlay, ThreadId calling_thread)
    : desktop_(desktop), overlay_(overlay), calling_thread_(calling_thread) {}

void SimOverlayWindow::fail_next(SimOverlayStep step, std::string text) {
    failures_[step] = std::move(text);
}

std::optional<std::string> SimOverlayWindow::take_failure(SimOverlayStep step) {
    const auto found = failures_.find(step);
    if (found == failures_.end()) {
        return std::nullopt;
    }
    std::string text = std::move(found->second);
    failures_.erase(found);
    return text;
}

bool SimOverlayWindow::owner_is_own_window(WindowId owner) const {
    const std::optional<WindowOwner> found = desktop_.platform()->windows->window_owner(owner);
    return found && *found == WindowOwner{SimDesktop::kOwnProcessId, calling_thread_};
}

bool SimOverlayWindow::is_visible() const {
    return desktop_.platform()->windows->is_window_visible(overlay_);
}

std::optional<PixelRect> SimOverlayWindow::window_rect() const {
    if (rect_unreadable_) {
        return std::nullopt;
    }
    return desktop_.platform()->windows->window_rect(overlay_);
}

Expected<void, std::string> SimOverlayWindow::apply_tool_window_style() {
    calls_.push_back({.kind = SimOverlayCall::Kind::tool_window_style});
    if (auto failure = take_failure(SimOverlayStep::tool_window_style)) {
        return std::unexpected(std::move(*failure));
    }
    tool_window_ = true;
    return {};
}

Expected<void, std::string> SimOverlayWindow::set_noactivate(bool on) {
    calls_.push_back({.kind = SimOverlayCall::Kind::noactivate, .on = on});
    if (auto failure = take_failure(SimOverlayStep::noactivate)) {
        return std::unexpected(std::move(*failure));
    }
    noactivate_ = on;
    return {};
}

Expected<void, std::string> SimOverlayWindow::strip_overlay_frame() {
    calls_.push_back({.kind = SimOverlayCall::Kind::strip_frame});
    if (auto failure = take_failure(SimOverlayStep::strip_frame)) {
        return std::unexpected(std::move(*failure));
    }
    frameless_ = true;
    return {};
}

Expected<void, std::string> SimOverlayWindow::set_owner(WindowId owner) {
    calls_.push_back({.kind = SimOverlayCall::Kind::owner, .owner = owner});
    if (auto failure = take_failure(SimOverlayStep::owner)) {
        return std::unexpected(std::move(*failure));
    }
    desktop_.set_window_owner(overlay_, owner);
    return {};
}

Expected<void, std::string> SimOverlayWindow::move_topmost(std::int32_t x, std::int32_t y,
                                                           std::int32_t width, std::int32_t height,
                                                           std::uint32_t flags) {
    calls_.push_back({.kind = SimOverlayCall::Kind::move,
                      .flags = flags,
                      .rect = {x, y, static_cast<std::int32_t>(std::int64_t{x} + width),
                               static_cast<std::int32_t>(std::int64_t{y} + height)}});
    if (auto failure = take_failure((flags & kMoveShowWindow) != 0 ? SimOverlayStep::show
                                                                   : SimOverlayStep::move)) {
        return std::unexpected(std::move(*failure));
    }
    const PixelRect before =
        desktop_.platform()->windows->window_rect(overlay_).value_or(PixelRect{});
    std::int64_t left = before.left;
    std::int64_t top = before.top;
    std::int64_t w = std::int64_t{before.right} - before.left;
    std::int64_t h = std::int64_t{before.bottom} - before.top;
    if ((flags & kMoveNoMove) == 0) {
        left = x;
        top = y;
    }
    if ((flags & kMoveNoSize) == 0) {
        w = width;
        h = height;
    }
    if (w < 0 || h < 0 || !fits_int32(left + w) || !fits_int32(top + h)) {
        return std::unexpected(std::string("The rectangle lies beyond the desktop's coordinates."));
    }
    desktop_.set_window_rect(
        overlay_,
        PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                  static_cast<std::int32_t>(left + w), static_cast<std::int32_t>(top + h)});
    desktop_.raise_window(overlay_);
    topmost_ = true;
    if ((flags & kMoveShowWindow) != 0) {
        desktop_.set_window_visible(overlay_, true);
    }
    return {};
}

void SimOverlayWindow::redraw_now() {
    calls_.push_back({.kind = SimOverlayCall::Kind::redraw});
}

}  // namespace qm::platform
