#pragma once
// The monitors of the X server: RandR monitors, each with its work area (the panels' struts as
// the window manager reports them), and the desktop's DPI: the Xft/DPI of its settings manager
// (XSETTINGS) where one runs, else the Xft.dpi resource.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/util/xsettings.h"
#include "platform/api/display.h"
#include "platform/x11/x11_connection.h"

namespace qm::platform::x11 {

// One monitor as the server describes it.
struct X11Monitor {
    PixelRect bounds;
    PixelRect work_area;
};

// The DPI named by an X resource database text ("Xft.dpi: 144"); 96 when it names none.
std::uint32_t dpi_of_resources(std::string_view resources);

// The DPI of a settings manager's Xft/DPI (1024ths of a DPI); none when it gives none (unset,
// -1 or out of range).
std::optional<std::uint32_t> dpi_of_xsettings(const XSettings& settings);

// The part of `area` inside `monitor`; the monitor itself when they do not overlap.
PixelRect clip_work_area(const PixelRect& monitor, const PixelRect& area);

// The monitors of `screen` with their work areas, in RandR's order, read on `connection`; `atom`
// gives the atom of a name (the caller's own cache).
std::vector<X11Monitor> read_monitors(xcb_connection_t* connection, const xcb_screen_t& screen,
                                      const std::function<xcb_atom_t(std::string_view)>& atom);

// The display of one X server. Every answer reads the server's current state, so a change of
// monitors, panels or DPI shows in the next call.
class X11Display final : public Display {
public:
    explicit X11Display(std::shared_ptr<X11Connection> connection);

    std::optional<MonitorInfo> monitor_nearest(std::int32_t x, std::int32_t y) const override;
    std::vector<PixelRect> monitor_work_areas() const override;

    // The monitors with their work areas, in RandR's order.
    std::vector<X11Monitor> monitors() const;
    // The DPI the desktop asks programs to use: its settings manager's, else its resources',
    // else 96.
    std::uint32_t dpi() const;

private:
    // The settings the desktop's settings manager publishes; none without one.
    std::optional<XSettings> desktop_settings() const;

    std::shared_ptr<X11Connection> connection_;
};

}  // namespace qm::platform::x11
