#include "ui/preview/layout_tokens.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace qm {
namespace {

// The layout values as JSON: a float as the double that prints as the float's shortest form
// (1.45, not 1.4500000476...), null when it is not finite; textMaxLines as its integer.
struct LayoutForm {
    static Json to_json(float value) {
        if (!std::isfinite(value)) {
            return finite_number_or_null(value);
        }
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        double wide = value;
        std::from_chars(buffer, written.ptr, wide);
        return Json(wide);
    }
    static Json to_json(std::uint32_t value) { return Json(value); }
};

}  // namespace

Json layout_tokens_to_json(const LayoutTokens& layout) {
    return record_json::to_json_object<LayoutForm>(layout, kLayoutTokenFields);
}

bool layout_tokens_non_negative(const LayoutTokens& layout) {
    bool non_negative = true;
    record_json::for_each_field(kLayoutTokenFields, [&](const auto& field) {
        const auto value = layout.*field.member;
        if constexpr (std::is_same_v<decltype(value), const float>) {
            non_negative = non_negative && std::isfinite(value) && value >= 0;
        }
    });
    return non_negative;
}

bool shows_position_label(const LayoutTokens& layout, std::size_t position) {
    return static_cast<float>(position) < layout.digit_shortcut_rows;
}

}  // namespace qm
