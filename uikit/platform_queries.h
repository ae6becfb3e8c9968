#pragma once
// Questions about the desktop the application runs on: displays, the pointer, the keyboard
// modifiers, and the user's appearance and motion preferences. UI thread only (they read
// QGuiApplication state).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/xsettings.h"
#include "uikit/geometry.h"
#include "uikit/keystroke.h"

namespace qm::uikit {

// Light or dark system/window appearance.
enum class Appearance { Light, Dark };

// Environment override of the appearance: "light" or "dark".
inline constexpr std::string_view kAppearanceEnv = "STOWLARK_UI_APPEARANCE";
// Environment override of reduced motion: "1" (reduce) or "0" (animate).
inline constexpr std::string_view kReducedMotionEnv = "STOWLARK_UI_REDUCED_MOTION";

// A rectangle in physical (device) pixels on the virtual desktop.
struct PhysicalBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PhysicalBounds&) const = default;
};

// One display (monitor). Logical bounds are in the application's logical screen coordinates;
// the physical ones in device pixels (logical × scale factor, origins as the platform reports).
struct DisplayInfo {
    std::string id;  // the output's name ("HDMI-1", "screen_0"); stable while connected
    Bounds bounds;
    Bounds work_area;  // bounds minus panels/docks, as the window manager reports it
    PhysicalBounds physical_bounds;
    PhysicalBounds physical_work_area;
    float scale_factor = 1;  // device pixels per logical pixel
    bool is_primary = false;

    bool operator==(const DisplayInfo&) const = default;
};

// Every display, in the platform's order.
std::vector<DisplayInfo> displays();
// The primary display; none when the platform has no screen.
std::optional<DisplayInfo> primary_display();
// The display containing a logical screen point, else the nearest one; none without screens.
std::optional<DisplayInfo> display_at(Point screen_point);

// The pointer position in logical screen coordinates.
Point cursor_position();

// Which mouse buttons are held now.
struct MouseButtonState {
    bool left = false;
    bool right = false;
    bool middle = false;
    bool back = false;
    bool forward = false;

    bool operator==(const MouseButtonState&) const = default;
    bool any() const { return left || right || middle || back || forward; }
};
MouseButtonState mouse_buttons();
// Whether the left mouse button is held now, asking the X server (a window manager's move or
// resize holds the pointer, so no event of ours reports its release); without X, Qt's last
// known button state.
bool left_button_held_now();
// The keyboard modifiers held now (asks the platform, not the last event).
Modifiers keyboard_modifiers();

// The light/dark appearance: kAppearanceEnv when it is "light" or "dark", else the desktop's
// theme (GTK_THEME, then the X settings manager's "Net/ThemeName": a name containing "-dark" or
// ":dark" means dark), else the lightness of the palette's window colour. Costs a few X round
// trips on X11; call it when the appearance may have changed, not per frame.
Appearance system_appearance();
// Whether a compositing manager runs on the X screen (the _NET_WM_CM_S<screen> selection has an
// owner): only then does a window's alpha show what lies behind it. False without X. One X
// round trip.
bool compositing_manager_running();
// Whether animations should be reduced: kReducedMotionEnv when it is "1" or "0", else the X
// settings manager's "Gtk/EnableAnimations" (0 = reduce), else false.
bool reduced_motion_setting();

// The values of an XSETTINGS property and their reader (core/util/xsettings.h).
using ::qm::parse_xsettings;
using ::qm::XSettings;
// The appearance a theme name implies: containing "-dark" or ":dark" (any case) means dark,
// any other non-empty name light; none for an empty name.
std::optional<Appearance> appearance_from_theme_name(std::string_view theme_name);
// The desktop's XSETTINGS (from the settings manager's window); none without X or without a
// settings manager. Read on the application's thread, they are kept until the server reports a
// new manager, the manager gone or its settings changed; such a report reaches what is kept when
// the application handles its events.
std::optional<XSettings> read_desktop_xsettings();

// Calls `changed` on the application's thread at each report from the server that may alter
// the desktop's settings (the kept ones are forgotten then), so that a window standing still
// can wait for it instead of reading them on a clock. Called on the application's thread; 0
// when no such report comes (no X, no XFixes, no application yet): then nothing is called.
std::uint64_t add_desktop_settings_listener(std::function<void()> changed);
void remove_desktop_settings_listener(std::uint64_t listener);

}  // namespace qm::uikit
