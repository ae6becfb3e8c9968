#pragma once
// The look of the program's overlay windows (the quick-paste overlay, the copy notification):
// the design tokens the user's theme applies to, and the throttled re-reading of the theme
// settings ("UiThemeMode", "WindowBackgroundColor", "FontForegroundColor" of the "global" form)
// into the tokens and the dark flag the window uses. UI thread only.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "ui/preview/design_tokens.h"

namespace qm {

struct HostCore;

// The user theme of the last successful refresh: the three settings texts as read, and the
// system appearance of that refresh.
struct OverlayUserTheme {
    std::string ui_theme_mode;
    std::string window_background;
    std::string font_foreground;
    bool system_dark = false;

    bool operator==(const OverlayUserTheme&) const = default;
};

struct OverlayThemeState {
    DesignTokens base_tokens;
    std::optional<OverlayUserTheme> applied_user_theme;
    std::optional<std::chrono::steady_clock::time_point> last_check;
    bool refresh_pending = false;
};

// What a refresh gives the window: new tokens and which palette is active.
struct OverlayThemeUpdate {
    DesignTokens tokens;
    bool is_dark = false;
};

// The state over the application's tokens, with both palettes taken from the built-in document.
OverlayThemeState load_overlay_theme_tokens(const DesignTokens& app_tokens);

// Reads the theme settings (at most once per 100 ms unless `force`) and returns new tokens when
// the window should change its look; nothing when it keeps what it shows.
std::optional<OverlayThemeUpdate> read_overlay_user_theme(OverlayThemeState& state,
                                                          const HostCore& host, bool system_dark,
                                                          bool force);

// The same with the clock given (for tests and the throttle's edges).
std::optional<OverlayThemeUpdate> read_overlay_user_theme_at(
    OverlayThemeState& state, const HostCore& host, bool system_dark, bool force,
    std::chrono::steady_clock::time_point now);

// The part of a refresh after the settings read: the "global" form (or the read's failure)
// turned into new tokens, with change detection unless a forced refresh is pending. Nothing
// when the form is unusable, a field is missing or nothing changed.
std::optional<OverlayThemeUpdate> apply_overlay_settings_form(OverlayThemeState& state,
                                                              const OperationResult<Json>& form,
                                                              bool system_dark);

// The text "value" of the first field object whose "key" is `key`; none when that field's value
// is no text or no field matches.
std::optional<std::string> find_settings_field_value(const Json& fields, std::string_view key);

}  // namespace qm
