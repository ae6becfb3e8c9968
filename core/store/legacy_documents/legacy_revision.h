#pragma once
// The revision of a legacy document row, by which a write proves the row is still as it was read.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// 64 lower-case hex digits: SHA-256 of the row token (empty when none), one NUL, and the Data.
std::string compute_legacy_revision(std::string_view data, std::optional<std::string_view> token);

}  // namespace qm
