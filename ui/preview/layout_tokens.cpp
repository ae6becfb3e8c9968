#include "ui/preview/layout_tokens.h"

#include <charconv>
#include <cmath>

namespace qm {
namespace {

// The float as the double that prints as the float's shortest form (1.45, not 1.4500000476...).
Json float_json(float value) {
    if (!std::isfinite(value)) {
        return finite_number_or_null(value);
    }
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double wide = value;
    std::from_chars(buffer, written.ptr, wide);
    return Json(wide);
}

}  // namespace

Json layout_tokens_to_json(const LayoutTokens& layout) {
    Json out = Json::object();
    for (const auto& field : kLayoutTokenFields) {
        out[std::string(field.key)] = field.member == nullptr ? Json(layout.text_max_lines)
                                                              : float_json(layout.*field.member);
    }
    return out;
}

bool layout_tokens_non_negative(const LayoutTokens& layout) {
    for (const auto& field : kLayoutTokenFields) {
        if (field.member == nullptr) {
            continue;
        }
        const float value = layout.*field.member;
        if (!std::isfinite(value) || value < 0) {
            return false;
        }
    }
    return true;
}

bool shows_position_label(const LayoutTokens& layout, std::size_t position) {
    return static_cast<float>(position) < layout.digit_shortcut_rows;
}

}  // namespace qm
