#pragma once
// The colours of the settings controls (choice popups, the category editor's rows, selection
// tints), derived from one theme palette by fixed mixes. Every mix is per RGB channel weighted
// by the two alphas, on the 0..255 scale: two opaque colours give whole channel values and
// alpha 1; anything translucent keeps its fractions.
//
// The sixteen colours, in order (see the index constants below for the roles the editors use):
//   0 background; 1 surface; 2 35 % background + 65 % surface; 3 75 % border + 25 % background;
//   4 surface; 5 75 % border + 25 % background; 6 55 % border + 45 % surface (divider);
//   7 surface (surface fill); 8 80 % border + 20 % borderSecondary; 9 secondary (hover fill);
//   10 70 % of colour 8 + 30 % accent; 11 accent; 12 90 % surface + 10 % accent (selection
//   tint); 13 40 % of colour 8 + 60 % accent; 14 textMuted; 15 secondary at 0.4 x its alpha.

#include <array>
#include <cstddef>

#include "ui/preview/theme_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/color.h"

namespace qm {

inline constexpr std::size_t kSettingsControlPaletteSize = 16;

// Roles of some entries.
inline constexpr std::size_t kControlBackground = 0;
inline constexpr std::size_t kControlSurface = 1;
inline constexpr std::size_t kControlDivider = 6;
inline constexpr std::size_t kControlSurfaceFill = 7;
inline constexpr std::size_t kControlBorder = 8;
inline constexpr std::size_t kControlHoverFill = 9;
inline constexpr std::size_t kControlAccent = 11;
inline constexpr std::size_t kControlSelectionTint = 12;
inline constexpr std::size_t kControlMutedText = 14;

struct SettingsControlPalette {
    // Channels on the 0..255 scale, alpha too.
    std::array<HexComponents, kSettingsControlPaletteSize> colors{};

    // Entry `index` as a UI colour.
    uikit::Rgba rgba(std::size_t index) const;

    bool operator==(const SettingsControlPalette&) const = default;
};

// The alpha-weighted mix of `first` (weight 1 - `weight`) and `second` (weight `weight`). Two
// opaque colours give rounded channels and alpha 255; two weightless ones all zeros.
HexComponents mix_control_colors(const HexComponents& first, const HexComponents& second,
                                 double weight);

// The sixteen control colours of `palette`.
SettingsControlPalette derive_settings_control_palette(const ThemeTokens& palette);

}  // namespace qm
