#include "core/search/filters/type_filter.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/util/numeric.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kMaskPrefix = "mask:";
constexpr std::int32_t kAllBit = 1;
constexpr std::int32_t kUrlBit = 128;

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
        parse_decimal<std::int32_t>(std::string_view(filter).substr(kMaskPrefix.size()));
    return mask && (*mask & kAllBit) == 0 && (*mask & kUrlBit) != 0;
}

}  // namespace qm
