#pragma once
// Small values the content tests spell the same way: byte sizes, colours by their channels and
// bytes from a text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/html_values/html_values.h"

namespace qm::test {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

// A colour from its 0..255 channels, opaque unless told.
constexpr Rgba8 rgba(int r, int g, int b, int a = 255) {
    return Rgba8{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                 static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
}

// The bytes of `text`, as the readers take a file's content.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace qm::test
