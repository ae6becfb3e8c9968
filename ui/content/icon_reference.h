#pragma once
// Icon references: the short texts by which steps, preview lines and other item content name their
// icon ("fa:Light_ListOl", a web address, a local file or program). The one place where the
// syntax of those texts lives; a glyph name is what core/shell/icons/fa_icon_names.h recognises.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

enum class IconSpecKind : std::uint8_t {
    FontIcon,  // a glyph of the built-in font icon set; the text starts with "fa:"
    Local,     // a local file or program whose icon is shown
    Remote,    // an "http://" or "https://" address of a picture
};

struct IconSpec {
    IconSpecKind kind = IconSpecKind::FontIcon;
    std::string text;

    bool operator==(const IconSpec&) const = default;
};

// The icon reference an icon text names; never fails (an empty text gives the default icon).
IconSpec parse_icon_spec(std::string_view text);

}  // namespace qm
