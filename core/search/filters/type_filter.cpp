#include "core/search/filters/type_filter.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kMaskPrefix = "mask:";
constexpr std::int32_t kAllBit = 1;
constexpr std::int32_t kUrlBit = 128;

// The number of a mask: an optional single sign, then decimal digits only, within 32 bits.
std::optional<std::int32_t> parse_mask_number(std::string_view digits) {
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int32_t mask = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mask);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return mask;
}

}  // namespace

bool filter_selects_urls(std::string_view type_filter) {
    const std::string filter = ascii_lower(trim_unicode(type_filter));
    if (filter == "url") {
        return true;
    }
    if (!filter.starts_with(kMaskPrefix)) {
        return false;
    }
    const std::optional<std::int32_t> mask =
        parse_mask_number(std::string_view(filter).substr(kMaskPrefix.size()));
    return mask && (*mask & kAllBit) == 0 && (*mask & kUrlBit) != 0;
}

}  // namespace qm
