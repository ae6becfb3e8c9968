#pragma once
// The colours of the settings controls (form rows, option chips, choice popups, the category
// editor's rows, selection tints), derived from one theme palette by fixed mixes. Every mix is
// per RGB channel weighted by the two alphas, on the 0..255 scale: two opaque colours give whole
// channel values (halves rounded away from zero) and alpha 1; anything translucent keeps its
// fractions.
//
// Over a translucent window background the controls paint with a second derivation instead
// (derive_translucent_control_palette), in which surfaces, dividers and borders let the
// background show through; a light and a dark one are kept together as a TranslucentPalettePair.
// settings_palette_for picks the palette a control paints with.
//
// The sixteen colours, in order (see the index constants below for the roles the editors use):
//   0 background; 1 surface; 2 35 % background + 65 % surface; 3 75 % border + 25 % background;
//   4 surface; 5 75 % border + 25 % background; 6 55 % border + 45 % surface (divider);
//   7 surface (surface fill); 8 80 % border + 20 % borderSecondary; 9 secondary (hover fill);
//   10 70 % of colour 8 + 30 % accent; 11 accent; 12 90 % surface + 10 % accent (selection
//   tint); 13 40 % of colour 8 + 60 % accent; 14 textMuted; 15 secondary at 0.4 x its alpha.

#include <array>
#include <cstddef>
#include <cstdint>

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

// The entries by name, in palette order.
enum class SettingsPaletteEntry : std::uint8_t {
    Canvas = 0,             // page list and title bar; the back of a segmented option group
    RaisedSurface = 1,      // title bar over a custom background
    SidebarSurface = 2,     // page list over a custom background
    Divider = 3,            // title bar bottom line, page list right-hand line
    CardSurface = 4,        // cards, choice popup background
    CardBorder = 5,         // card borders
    SoftBorder = 6,         // row dividers
    ControlSurface = 7,     // idle control background
    ControlBorder = 8,      // idle control border
    HoverFill = 9,          // hovered control background, selected compact chip
    AccentSoftBorder = 10,  // hovered control border
    Accent = 11,            // keyboard focus border
    SelectedFill = 12,      // selected chip or card background
    SelectedBorder = 13,    // selected chip or card border
    MutedText = 14,         // descriptions, hints, icons
    FaintFill = 15,         // hovered row background
};

// The same entries under the names the form's controls use for them.
namespace settings_palette {
inline constexpr SettingsPaletteEntry kCardBackground = SettingsPaletteEntry::CardSurface;
inline constexpr SettingsPaletteEntry kCardBorder = SettingsPaletteEntry::CardBorder;
inline constexpr SettingsPaletteEntry kDividerColor = SettingsPaletteEntry::SoftBorder;
inline constexpr SettingsPaletteEntry kControlBackground = SettingsPaletteEntry::ControlSurface;
inline constexpr SettingsPaletteEntry kControlBorder = SettingsPaletteEntry::ControlBorder;
inline constexpr SettingsPaletteEntry kControlHoverBackground = SettingsPaletteEntry::HoverFill;
inline constexpr SettingsPaletteEntry kControlHoverBorder = SettingsPaletteEntry::AccentSoftBorder;
inline constexpr SettingsPaletteEntry kControlFocusBorder = SettingsPaletteEntry::Accent;
inline constexpr SettingsPaletteEntry kChipSelectedBackground = SettingsPaletteEntry::SelectedFill;
inline constexpr SettingsPaletteEntry kChipSelectedBorder = SettingsPaletteEntry::SelectedBorder;
inline constexpr SettingsPaletteEntry kDescriptionText = SettingsPaletteEntry::MutedText;
inline constexpr SettingsPaletteEntry kRowHoverBackground = SettingsPaletteEntry::FaintFill;
}  // namespace settings_palette

struct SettingsControlPalette {
    // Channels on the 0..255 scale, alpha too.
    std::array<HexComponents, kSettingsControlPaletteSize> colors{};

    // Entry `index` as a UI colour.
    uikit::Rgba rgba(std::size_t index) const;

    // Entry `index` as a UI colour in hue, saturation, lightness and alpha (channels / 255, no
    // rounding; a grey has hue 0).
    uikit::Hsla hsla(std::size_t index) const;
    uikit::Hsla hsla(SettingsPaletteEntry entry) const {
        return hsla(static_cast<std::size_t>(entry));
    }

    bool operator==(const SettingsControlPalette&) const = default;
};

// The alpha-weighted mix of `first` (weight 1 - `weight`) and `second` (weight `weight`). Two
// opaque colours give rounded channels and alpha 255; two weightless ones all zeros.
HexComponents mix_control_colors(const HexComponents& first, const HexComponents& second,
                                 double weight);

// The sixteen control colours of `palette`.
SettingsControlPalette derive_settings_control_palette(const ThemeTokens& palette);

// The palettes of a translucent window background, one per theme variant; `present` is false
// while the background is opaque (the controls then derive the opaque palette).
struct TranslucentPalettePair {
    SettingsControlPalette light;
    SettingsControlPalette dark;
    bool present = false;

    bool operator==(const TranslucentPalettePair&) const = default;
};

// The control colours over a translucent background: `tokens` is one variant of the design
// tokens, `translucent` the same variant of the window's translucent theme (its colours may
// carry alpha digits), `blend` the background blend percentage (0..100). Control surface, hover
// fill and selected fill follow `translucent`; everything else follows `tokens`, with surfaces,
// dividers and borders faded by 1 - 0.85 x blend / 100.
SettingsControlPalette derive_translucent_control_palette(const ThemeTokens& tokens,
                                                          const ThemeTokens& translucent,
                                                          std::uint8_t blend);

// Both variants at once.
TranslucentPalettePair derive_translucent_palette_pair(const ThemeTokens& light_tokens,
                                                       const ThemeTokens& light_translucent,
                                                       const ThemeTokens& dark_tokens,
                                                       const ThemeTokens& dark_translucent,
                                                       std::uint8_t blend);

// The palette a control paints with: the pair's variant for `dark` when the pair is present,
// otherwise the opaque palette of `current` (the theme variant in use).
SettingsControlPalette settings_palette_for(const TranslucentPalettePair* pair, bool dark,
                                            const ThemeTokens& current);

}  // namespace qm
