#include "assets/embedded_assets.h"

#include <cstddef>

namespace qm::assets {

namespace {

struct EmbeddedAsset {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};

// Generated at build time from the files that assets/CMakeLists.txt lists: the byte arrays and
// `kEmbeddedAssets`, sorted by name.
#include "embedded_asset_table.inc"

// The generator sorts; checking here keeps the promise of name order (and of no duplicate)
// from depending on the generator alone.
consteval bool names_strictly_increase() {
    for (std::size_t i = 1; i < std::size(kEmbeddedAssets); ++i) {
        if (!(kEmbeddedAssets[i - 1].name < kEmbeddedAssets[i].name))
            return false;
    }
    return true;
}
static_assert(names_strictly_increase(), "the embedded files must be sorted by name, once each");

}  // namespace

std::optional<std::span<const std::uint8_t>> load_embedded_asset(std::string_view path) {
    // Lengths first: almost every miss is decided without looking at a byte of the name.
    for (const EmbeddedAsset& asset : kEmbeddedAssets) {
        if (asset.name.size() == path.size() && asset.name == path)
            return asset.bytes;
    }
    return std::nullopt;
}

std::vector<std::string_view> list_embedded_assets(std::string_view prefix) {
    std::vector<std::string_view> names;
    for (const EmbeddedAsset& asset : kEmbeddedAssets) {
        if (asset.name.starts_with(prefix))
            names.push_back(asset.name);
    }
    return names;
}

}  // namespace qm::assets
