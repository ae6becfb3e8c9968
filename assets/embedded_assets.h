#pragma once
// The documents built into the program, byte for byte as they stand under assets/.

#include <string_view>

namespace qm::assets {

std::string_view design_tokens_document();    // assets/design_tokens.json
std::string_view preview_fixture_document();  // assets/preview_fixture.json

}  // namespace qm::assets
