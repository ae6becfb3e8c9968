#include "ui/native/overlay_theme.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/host/host_handle.h"
#include "core/util/text.h"
#include "ui/native/custom_theme_derivation.h"

namespace qm {
namespace {

// Unforced refreshes read the settings at most this often.
constexpr std::chrono::milliseconds kOverlayThemeThrottle{100};

// The built-in token document failed to load although the start-up validated it.
[[noreturn]] void stop_on_unvalidated_overlay_tokens() {
    std::fputs("validated original overlay theme tokens\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

OverlayThemeState load_overlay_theme_tokens(const DesignTokens& app_tokens) {
    OverlayThemeState state;
    state.base_tokens = app_tokens;
    auto original = load_design_tokens(assets::design_tokens_document());
    if (!original)
        stop_on_unvalidated_overlay_tokens();
    state.base_tokens.themes = std::move(original->themes);
    return state;
}

std::optional<std::string> find_settings_field_value(const Json& fields, std::string_view key) {
    if (!fields.is_array())
        return std::nullopt;
    for (const Json& field : fields) {
        if (!field.is_object())
            continue;
        const auto field_key = field.find("key");
        if (field_key == field.end() || !field_key->is_string() ||
            field_key->get_ref<const std::string&>() != key)
            continue;
        const auto value = field.find("value");
        if (value == field.end() || !value->is_string())
            return std::nullopt;
        return value->get<std::string>();
    }
    return std::nullopt;
}

std::optional<OverlayThemeUpdate> apply_overlay_settings_form(OverlayThemeState& state,
                                                              const OperationResult<Json>& form,
                                                              bool system_dark) {
    if (!form || !form->is_object())
        return std::nullopt;
    const auto fields = form->find("fields");
    if (fields == form->end() || !fields->is_array())
        return std::nullopt;
    auto mode = find_settings_field_value(*fields, "UiThemeMode");
    if (!mode)
        return std::nullopt;
    auto background = find_settings_field_value(*fields, "WindowBackgroundColor");
    if (!background)
        return std::nullopt;
    auto foreground = find_settings_field_value(*fields, "FontForegroundColor");
    if (!foreground)
        return std::nullopt;

    OverlayUserTheme theme{std::move(*mode), std::move(*background), std::move(*foreground),
                           system_dark};
    if (!state.refresh_pending && state.applied_user_theme == theme)
        return std::nullopt;

    const std::string lowered = ascii_lower(theme.ui_theme_mode);
    const bool is_dark = lowered == "light" ? false : lowered == "dark" ? true : system_dark;

    Json user_theme = Json::object();
    user_theme["uiThemeMode"] = theme.ui_theme_mode;
    user_theme["windowBackground"] = theme.window_background;
    user_theme["fontForeground"] = theme.font_foreground;
    OverlayThemeUpdate update{derive_custom_theme(state.base_tokens, user_theme), is_dark};

    state.applied_user_theme = std::move(theme);
    state.refresh_pending = false;
    return update;
}

std::optional<OverlayThemeUpdate> read_overlay_user_theme_at(
    OverlayThemeState& state, const HostCore& host, bool system_dark, bool force,
    std::chrono::steady_clock::time_point now) {
    if (force) {
        state.refresh_pending = true;
    } else if (state.last_check &&
               (now < *state.last_check || now - *state.last_check < kOverlayThemeThrottle)) {
        return std::nullopt;
    }
    state.last_check = now;
    return apply_overlay_settings_form(state, get_settings_form(host, Json{{"configId", "global"}}),
                                       system_dark);
}

std::optional<OverlayThemeUpdate> read_overlay_user_theme(OverlayThemeState& state,
                                                          const HostCore& host, bool system_dark,
                                                          bool force) {
    return read_overlay_user_theme_at(state, host, system_dark, force,
                                      std::chrono::steady_clock::now());
}

}  // namespace qm
