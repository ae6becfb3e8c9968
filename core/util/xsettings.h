#pragma once
// The settings a desktop's settings manager publishes over X (XSETTINGS: the _XSETTINGS_SETTINGS
// property of the _XSETTINGS_S<screen> selection's owner), read from the property's bytes. The
// window toolkit reads the appearance from them and the display the desktop's DPI, each on its
// own connection; both with this one reader. Pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The values of an XSETTINGS property the desktop publishes (integer and string settings).
struct XSettings {
    std::vector<std::pair<std::string, std::int32_t>> integers;
    std::vector<std::pair<std::string, std::string>> strings;

    std::optional<std::int32_t> integer(std::string_view name) const;
    std::optional<std::string_view> string(std::string_view name) const;
};

// Parses the _XSETTINGS_SETTINGS property bytes (either byte order); fails on truncated data.
Expected<XSettings, std::string> parse_xsettings(std::span<const std::uint8_t> data);

}  // namespace qm
