#include "platform/sim/sim_display.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qm::platform {
namespace {

// Distance along one axis from the value to the span [low, high).
std::int64_t axis_distance(std::int64_t value, std::int64_t low, std::int64_t high) {
    if (value < low) {
        return low - value;
    }
    if (value >= high) {
        return value - high + 1;
    }
    return 0;
}

}  // namespace

SimDisplay::SimDisplay(std::vector<SimMonitor> monitors) : monitors_(std::move(monitors)) {}

void SimDisplay::set_monitors(std::vector<SimMonitor> monitors) {
    const std::lock_guard guard(lock_);
    monitors_ = std::move(monitors);
}

std::optional<MonitorInfo> SimDisplay::monitor_nearest(std::int32_t x, std::int32_t y) const {
    const std::lock_guard guard(lock_);
    const SimMonitor* best = nullptr;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const SimMonitor& monitor : monitors_) {
        const std::int64_t dx = axis_distance(x, monitor.bounds.left, monitor.bounds.right);
        const std::int64_t dy = axis_distance(y, monitor.bounds.top, monitor.bounds.bottom);
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance < best_distance) {
            best = &monitor;
            best_distance = distance;
        }
    }
    if (best == nullptr || !best->info_readable) {
        return std::nullopt;
    }
    return MonitorInfo{best->work_area, best->effective_dpi};
}

std::vector<PixelRect> SimDisplay::monitor_work_areas() const {
    const std::lock_guard guard(lock_);
    std::vector<PixelRect> areas;
    areas.reserve(monitors_.size());
    for (const SimMonitor& monitor : monitors_) {
        areas.push_back(monitor.work_area);
    }
    return areas;
}

SimMonitor sim_monitor(PixelRect bounds, double scale, std::int32_t taskbar_height) {
    SimMonitor monitor;
    monitor.bounds = bounds;
    monitor.work_area = bounds;
    monitor.work_area.bottom -= taskbar_height;
    const auto dpi = static_cast<std::uint32_t>(std::lround(scale * 96.0));
    monitor.effective_dpi = MonitorDpi{dpi, dpi};
    return monitor;
}

}  // namespace qm::platform
