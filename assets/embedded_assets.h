#pragma once
// The documents and files built into the program, byte for byte as they stand under assets/.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm::assets {

std::string_view design_tokens_document();    // assets/design_tokens.json
std::string_view preview_fixture_document();  // assets/preview_fixture.json

// The bytes of the embedded file named exactly `path` (byte-wise, case-sensitive, no folders:
// "list.svg", "clip-main-thumbnail.png"), borrowed from the program image; nothing for any
// other path.
std::optional<std::span<const std::uint8_t>> load_embedded_asset(std::string_view path);
// Every embedded file name that begins with `prefix`, in name order.
std::vector<std::string_view> list_embedded_assets(std::string_view prefix);

}  // namespace qm::assets
