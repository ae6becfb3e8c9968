#pragma once
// The palette of the "custom" theme mode: both theme variants derived from the user's window
// background and font foreground colours (accent, borders, hover and the rest), written
// "#RRGGBBAA" in upper case. Any other mode leaves the tokens as they are. Pure; never fails.

#include "core/util/json.h"
#include "ui/native/custom_theme.h"
#include "ui/preview/design_tokens.h"

namespace qm {

// A copy of `tokens`; when the user theme object's "uiThemeMode" is "custom", both palettes
// hold the 20 colours derived from its "windowBackground" and "fontForeground".
DesignTokens derive_custom_theme(const DesignTokens& tokens, const Json& user_theme);

// The colour of a hue (degrees), saturation and value (0..1), opaque, channels 0..255.
CustomThemeColor hsv_to_rgba(double hue, double saturation, double value);

}  // namespace qm
