#pragma once
// Vector icon names: the texts by which icon fields name a glyph of the built-in vector icon set,
// "fa:Light_Folder", "Solid_Cog:#FF1C75E9", "fa:Regular_Bell:danger". An optional "fa:" prefix
// (any letter case), the icon key (a style, "_" and the icon's name), then optionally ":" and a
// tone: a word of the tone palette or a colour taken as written.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The fill of an icon name without a tone or with an empty one.
inline constexpr std::string_view kDefaultVectorIconFill = "#A0A0A0";

struct FaIcon {
    std::string key;    // the icon key in its letter case, "Light_Folder"
    std::string color;  // the palette colour of the tone, the tone as written, or the default

    bool operator==(const FaIcon&) const = default;
};

// The key and the fill colour of an icon name; none for a blank text, a bare "fa:" or an empty key.
// Looser than the recognition pattern: a key without a style and a tone holding further colons
// are accepted; callers that need the strict form test is_vector_icon_name first.
std::optional<FaIcon> parse_fa_icon_spec(std::string_view spec);

// Whether the whole text is a vector icon name in the strict form: optional "fa:", a style
// (Light, Solid, Regular or Brands), "_", word characters, optionally ":" and a tone without
// further colons; letter case ignored throughout. One compiled pattern serves the process.
bool is_vector_icon_name(std::string_view text);

}  // namespace qm
