/*
 * Sorts an icon text into a glyph, a web address or a local name by tests in a fixed order, where
 * the first that fits wins: empty, glyph name, address, and a local name for all the rest.
 */
#include "ui/content/icon_reference.h"

#include <string>
#include <string_view>

#include "core/shell/icons/fa_icon_names.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kDefaultIcon = "fa:Light_ListOl";
constexpr std::string_view kFontPrefix = "fa:";

}  // namespace

IconSpec parse_icon_spec(std::string_view text) {
    const std::string_view trimmed = trim_whitespace_and_bom(text);
    if (trimmed.empty()) {
        return {IconSpecKind::FontIcon, std::string(kDefaultIcon)};
    }
    if (is_vector_icon_name(trimmed)) {
        return {IconSpecKind::FontIcon, starts_with_ascii_ci(trimmed, kFontPrefix)
                                            ? std::string(trimmed)
                                            : std::string(kFontPrefix) + std::string(trimmed)};
    }
    // The address serves the scheme tests alone: "url:C:\a.ico" passes none of them and ends as a
    // local name with its "url:" still in front.
    std::string_view address = trimmed;
    if (starts_with_ascii_ci(address, "url:")) {
        address = trim_whitespace_and_bom(address.substr(4));
    }
    // Only the lower-case schemes are addresses; anything else is a local name.
    if (address.starts_with("http://") || address.starts_with("https://")) {
        return {IconSpecKind::Remote, std::string(address)};
    }
    if (address.starts_with("//")) {
        return {IconSpecKind::Remote, "https:" + std::string(address)};
    }
    if (starts_with_ascii_ci(trimmed, "icon:")) {
        return {IconSpecKind::Local, std::string(trim_whitespace_and_bom(trimmed.substr(5)))};
    }
    return {IconSpecKind::Local, std::string(trimmed)};
}

}  // namespace qm
