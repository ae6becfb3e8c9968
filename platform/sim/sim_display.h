#pragma once
// An in-memory desktop of monitors for tests: they set the monitors, their work areas and DPI,
// and the code under test asks through the Display interface.

#include <mutex>
#include <vector>

#include "platform/api/display.h"

namespace qm::platform {

// One simulated monitor.
struct SimMonitor {
    PixelRect bounds;                                        // the whole monitor
    PixelRect work_area;                                     // the part not covered by panels
    std::optional<MonitorDpi> effective_dpi = MonitorDpi{};  // none: the DPI cannot be read
    bool info_readable = true;  // false: asking for this monitor's information fails
};

// A simulated set of monitors. The first monitor that holds a point answers for it; a point
// outside every monitor goes to the monitor at the smallest distance (the first of equals).
class SimDisplay final : public Display {
public:
    SimDisplay() = default;
    explicit SimDisplay(std::vector<SimMonitor> monitors);

    // Replaces the monitors (e.g. a monitor was added, removed or re-scaled).
    void set_monitors(std::vector<SimMonitor> monitors);

    std::optional<MonitorInfo> monitor_nearest(std::int32_t x, std::int32_t y) const override;
    // The work areas in the order the monitors were given.
    std::vector<PixelRect> monitor_work_areas() const override;

private:
    mutable std::mutex lock_;
    std::vector<SimMonitor> monitors_;
};

// A monitor whose work area is its bounds less a task bar of `taskbar_height` at the bottom,
// with the DPI of the given scale (1.5 gives 144).
SimMonitor sim_monitor(PixelRect bounds, double scale = 1.0, std::int32_t taskbar_height = 0);

}  // namespace qm::platform
