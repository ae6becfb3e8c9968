#pragma once
// The monitors of the desktop as the window placement code needs them: the monitor at a screen
// point with its work area and effective DPI, and the work areas of all of them.

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::platform {

// A rectangle in physical pixels; right and bottom lie just outside it.
struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const PixelRect&) const = default;
};

// Dots per inch of a monitor (96 is a scale of 1.0).
struct MonitorDpi {
    std::uint32_t x = 96;
    std::uint32_t y = 96;

    bool operator==(const MonitorDpi&) const = default;
};

// What the placement code reads of one monitor.
struct MonitorInfo {
    PixelRect work_area;  // the monitor without panels and task bars
    // The effective DPI; none when the system cannot tell it for this monitor.
    std::optional<MonitorDpi> effective_dpi;

    bool operator==(const MonitorInfo&) const = default;
};

// The desktop's monitors.
class Display {
public:
    virtual ~Display();

    // The monitor that holds the point (physical pixels), else the one nearest to it; none
    // when there is no monitor or its information cannot be read.
    virtual std::optional<MonitorInfo> monitor_nearest(std::int32_t x, std::int32_t y) const = 0;
    // The work areas of all monitors in the order the system enumerates them; empty when there
    // is none.
    virtual std::vector<PixelRect> monitor_work_areas() const = 0;
};

}  // namespace qm::platform
