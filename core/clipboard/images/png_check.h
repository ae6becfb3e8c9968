#pragma once
// Whether bytes offered as PNG are a whole PNG file, before they are stored as an image.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// True when the bytes are a whole PNG file: signature, a first IHDR chunk of 1..8192 x 1..8192
// pixels, every chunk inside the bytes, and an IEND chunk.
bool is_intact_png(std::string_view bytes);
// The bytes when they are a whole PNG; none (with a logged warning) when they are not.
std::optional<std::string> png_if_intact(std::string_view bytes);

}  // namespace qm
