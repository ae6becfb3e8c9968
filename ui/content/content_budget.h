#pragma once
// How much memory a content resources record is taken to hold, how one is cut down to a byte
// budget, and the decoded size of a picture read from its header alone (never decoding pixels),
// so that a hostile file declaring a huge size is refused before anything is allocated. All
// byte counts saturate at the largest unsigned 64-bit value.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui/content/content_model.h"
#include "uikit/image.h"

namespace qm {

// The byte budget of one content record (and of one cache entry, images included).
inline constexpr std::uint64_t kContentByteBudget = 33'554'432;

// The fixed overhead of a record: 72, plus each `images` key's length + 128, each `icons` key's
// length + 96 and each `path_states` key's length + 128.
std::uint64_t content_budget_entry_bytes(const ContentResources& resources);
// The overhead plus, for each distinct picture, its encoded length + 64 and twice its decoded
// size (the largest value when a decoded size is unknown).
std::uint64_t estimate_content_bytes(const ContentResources& resources);
// Drops pictures (keys stay) that do not fit `budget` bytes, walking `images` then `icons` in
// key order; below the overhead every map is cleared.
void trim_content_to_budget(ContentResources& resources, std::uint64_t budget);
// The decoded size in bytes of a picture (width x height x 4, or the GIF frame rule), or
// nothing when it is unknown or too large.
std::optional<std::uint64_t> icon_fits_raster_budget(const uikit::Image& image);
// A plain unsigned decimal value of the attribute `name` (in double quotes) of an SVG root tag.
std::optional<std::uint64_t> svg_root_dimension(std::string_view root_tag, std::string_view name);
// The decoded bytes of all frames of a GIF (canvas x 4 per frame), from its block structure;
// nothing when it is malformed, has no trailer or passes 16,777,216 bytes.
std::optional<std::uint64_t> gif_decoded_bytes(std::span<const std::uint8_t> bytes);

}  // namespace qm
