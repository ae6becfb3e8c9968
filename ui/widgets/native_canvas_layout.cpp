#include "ui/widgets/native_canvas_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/util/text.h"
#include "ui/theme/theme_colors.h"

namespace qm::widgets {

namespace {

struct LayoutRgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
};

uikit::Hsla layout_to_hsla(const LayoutRgba& c) {
    auto clamp01 = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return rgb_to_hsla(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
}

std::optional<LayoutRgba> layout_named_color(std::string_view name) {
    struct Named {
        std::string_view name;
        std::uint32_t rgb;
    };
    static constexpr Named kNames[] = {
        {"red", 0xFF0000},   {"blue", 0x0000FF},  {"gray", 0x808080},  {"grey", 0x808080},
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"green", 0x008000}, {"yellow", 0xFFFF00},
    };
    if (name == "transparent")
        return LayoutRgba{0, 0, 0, 0};
    for (const Named& n : kNames) {
        if (n.name == name)
            return LayoutRgba{((n.rgb >> 16) & 0xFF) / 255.0, ((n.rgb >> 8) & 0xFF) / 255.0,
                              (n.rgb & 0xFF) / 255.0, 1};
    }
    return std::nullopt;
}

int layout_hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;  // the text is lower-cased before this
}

std::optional<LayoutRgba> layout_hex_color(std::string_view digits) {
    std::vector<int> values;
    for (char c : digits) {
        int v = layout_hex_digit(c);
        if (v < 0)
            return std::nullopt;
        values.push_back(v);
    }
    std::vector<int> channels;
    if (values.size() == 3 || values.size() == 4) {
        for (int v : values)
            channels.push_back(v * 17);
    } else if (values.size() == 6 || values.size() == 8) {
        for (std::size_t i = 0; i < values.size(); i += 2)
            channels.push_back(values[i] * 16 + values[i + 1]);
    } else {
        return std::nullopt;
    }
    LayoutRgba out{channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0, 1};
    if (channels.size() == 4)
        out.a = channels[3] / 255.0;
    return out;
}

std::optional<double> layout_plain_number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> layout_channel(std::string_view component) {
    std::string_view c = trim_unicode(component);
    if (!c.empty() && c.back() == '%') {
        auto v = layout_plain_number(c.substr(0, c.size() - 1));
        if (!v)
            return std::nullopt;
        return *v / 100.0;
    }
    auto v = layout_plain_number(c);
    if (!v)
        return std::nullopt;
    return *v / 255.0;
}

std::optional<LayoutRgba> layout_functional_color(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("rgba("))
        rest = text.substr(5);
    else if (text.starts_with("rgb("))
        rest = text.substr(4);
    else
        return std::nullopt;
    if (!rest.ends_with(')'))
        return std::nullopt;
    std::string_view inner = rest.substr(0, rest.size() - 1);
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t comma = inner.find(',', from);
        parts.push_back(
            inner.substr(from, comma == std::string_view::npos ? inner.npos : comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    LayoutRgba out;
    double* channels[] = {&out.r, &out.g, &out.b};
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = layout_channel(parts[i]);
        if (!v)
            return std::nullopt;
        *channels[i] = *v;
    }
    if (parts.size() == 4) {
        // The alpha is the text after the last comma of the whole colour, its closing
        // parentheses dropped.
        std::string_view after_comma = text.substr(text.rfind(',') + 1);
        auto alpha = layout_plain_number(trim_trailing_close_parens(trim_unicode(after_comma)));
        if (!alpha)
            return std::nullopt;
        out.a = *alpha;
    }
    return out;
}

}  // namespace

std::optional<uikit::Hsla> parse_canvas_css_color(std::string_view text) {
    std::string lowered = ascii_lower(trim_unicode(text));
    std::optional<LayoutRgba> color;
    if (lowered.starts_with('#'))
        color = layout_hex_color(std::string_view(lowered).substr(1));
    else if (lowered.starts_with("rgb"))
        color = layout_functional_color(lowered);
    else
        color = layout_named_color(lowered);
    if (!color)
        return std::nullopt;
    return layout_to_hsla(*color);
}

std::optional<FittedSize> fit_natural_size(float width, float height, float max_width,
                                           float max_height, bool use_max_height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        return std::nullopt;
    double f = 1;
    if (width > 0)
        f = std::min(static_cast<double>(max_width) / width, 1.0);
    if (use_max_height && height > 0)
        f = std::min(f, static_cast<double>(max_height) / height);
    double w = f * width;
    double h = f * height;
    constexpr double kMax = std::numeric_limits<float>::max();
    if (!std::isfinite(w) || !std::isfinite(h) || w > kMax || h > kMax)
        return std::nullopt;
    return FittedSize{static_cast<float>(w), static_cast<float>(h)};
}

std::string replace_chars(std::string_view text, char32_t a, char32_t b, char replacement) {
    return replace_chars_with(text, a, b, static_cast<unsigned char>(replacement));
}

std::string_view trim_trailing_close_parens(std::string_view text) {
    while (!text.empty() && text.back() == ')')
        text.remove_suffix(1);
    return text;
}

}  // namespace qm::widgets
