#pragma once
// Where windows are on the private X server, as the window manager and other clients see them:
// rectangles in screen pixels, the desktop's work area and a window's outer rectangle with the
// frame the window manager draws around it.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/x11_witness.h"

namespace qm::test {

struct ScreenRect {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    long right() const { return x + width; }
    long bottom() const { return y + height; }
    bool operator==(const ScreenRect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// The numbers after the "=" of an xprop line (none when the property is missing).
inline std::vector<long> property_numbers(const std::string& command) {
    const std::string text = output_of(command + " 2>/dev/null");
    std::vector<long> numbers;
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return numbers;
    std::string rest = text.substr(equals + 1);
    for (char& c : rest)
        if (c == ',')
            c = ' ';
    std::istringstream in(rest);
    long value = 0;
    while (in >> value)
        numbers.push_back(value);
    return numbers;
}

// The work area of the current desktop (_NET_WORKAREA).
inline std::optional<ScreenRect> work_area() {
    const std::vector<long> areas = property_numbers("xprop -root _NET_WORKAREA");
    const std::vector<long> desktop = property_numbers("xprop -root _NET_CURRENT_DESKTOP");
    const std::size_t index = desktop.empty() ? 0 : std::size_t(desktop.front());
    if (areas.size() < 4 * (index + 1))
        return std::nullopt;
    return ScreenRect{areas[4 * index], areas[4 * index + 1], areas[4 * index + 2],
                      areas[4 * index + 3]};
}

// The number after `label` in xwininfo's output.
inline std::optional<long> xwininfo_value(const std::string& info, const std::string& label) {
    const auto at = info.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtol(info.c_str() + at + label.size(), nullptr, 10);
}

// What the user sees of a window: its client area (xwininfo) grown by the frame the window
// manager draws around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
inline std::optional<ScreenRect> outer_rect(std::uint64_t window) {
    const std::string id = std::to_string(window);
    const std::string info = output_of("xwininfo -id " + id + " 2>/dev/null");
    const auto x = xwininfo_value(info, "Absolute upper-left X:");
    const auto y = xwininfo_value(info, "Absolute upper-left Y:");
    const auto width = xwininfo_value(info, "Width:");
    const auto height = xwininfo_value(info, "Height:");
    if (!x || !y || !width || !height)
        return std::nullopt;
    std::vector<long> frame = property_numbers("xprop -id " + id + " _NET_FRAME_EXTENTS");
    frame.resize(4, 0);
    return ScreenRect{*x - frame[0], *y - frame[2], *width + frame[0] + frame[1],
                      *height + frame[2] + frame[3]};
}

inline bool inside(const ScreenRect& inner, const ScreenRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

}  // namespace qm::test
