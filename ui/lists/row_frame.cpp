/*
 * Builds the frame of a list row and the relative time shown in it, along with the colour mixing
 * both palettes need. For a frame, the appearance is resolved first, then metrics and colours are
 * worked out from it, and the layers are added last, on top of the plain frame box. For a time,
 * the timestamp is parsed, its distance from now picks a unit, and distances of 30 days or more
 * become a calendar date. No state is kept between calls, but the texts depend on the UI language
 * and the dates on the local time zone at the moment of the call.
 */
#include "ui/lists/row_frame.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/color_text.h"
#include "core/util/text.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::Hsla;
using uikit::px;

// The hairline chrome's inner layer and the flush chrome's focus layer.
constexpr float kLayerRadius = 6;
constexpr float kFocusBorderWidth = 1;
constexpr float kPinMarkerWidth = 3;
// Taken off at both the top and the bottom, so the marker is as tall as the row less 16 px.
constexpr float kPinMarkerInsetY = 8;
constexpr float kPinMarkerRadius = 2;
constexpr float kDividerHeight = 1;

// Scales the alpha the colour already has instead of setting it, so a translucent palette colour
// stays in proportion: alpha 0.5 with factor 0.7 gives 0.35.
Hsla with_alpha(Hsla color, float factor) {
    color.a *= factor;
    return color;
}

// The colours of one frame, from the palette in effect.
struct FrameColors {
    Hsla selection;
    Hsla background;
    Hsla focus;
    // Drawn by the bordered chromes alone; the Flush metrics give it a width of 0, so there it
    // does not show.
    Hsla border;
    Hsla hover;
    Hsla divider;
    Hsla pin;
};

// Fills in every colour whatever the chrome, and the caller uses those its chrome needs. The
// selection must be settled before the background, which may copy it with its reduced alpha.
FrameColors frame_colors(const ThemeTokens& palette, RowChrome chrome, const RowFrameFlags& flags) {
    FrameColors colors;
    colors.selection = theme_color_hsla(palette.neutral_active);
    // Over a background picture the selection lets more of the picture through.
    if (flags.background_image)
        colors.selection = with_alpha(colors.selection, 0.85f);
    // Hairline is left out because its selection is painted by the inset layer, not by the frame
    // itself.
    if (flags.selected && chrome != RowChrome::Hairline)
        colors.background = colors.selection;
    else if (chrome == RowChrome::Rounded)
        colors.background = theme_color_hsla(palette.surface);
    else
        colors.background = Hsla{};
    colors.focus = with_alpha(theme_color_hsla(palette.text), 0.3f);
    // Current is tested before selected, so a row that is both gets the focus colour on its
    // border.
    if (flags.current)
        colors.border = colors.focus;
    else if (flags.selected)
        colors.border = theme_color_hsla(palette.border_secondary);
    else
        colors.border = with_alpha(theme_color_hsla(palette.border), 0.7f);
    // Without a picture the hover colour is a mix that stays close to the surface: with an opaque
    // white surface and black text, weight 0.93 gives 255 * 0.93, rounded to 237 in each channel.
    if (flags.background_image)
        colors.hover = theme_color_hsla(palette.hover);
    else if (chrome == RowChrome::Rounded)
        colors.hover = mix_theme_colors(palette.surface, palette.text, 0.93);
    else
        colors.hover = mix_theme_colors(palette.surface, palette.border_secondary, 0.91);
    colors.divider = with_alpha(theme_color_hsla(palette.border), 0.7f);
    colors.pin = theme_color_hsla(palette.pin);
    return colors;
}

void set_background(uikit::Style& style, uikit::Rgba color) {
    style.background = uikit::solid_background(color);
}

// The hairline chrome's look: a layer inset from the sides that fills with the selection or,
// while the pointer is over the row, the hover colour, and rings the current row.
uikit::Div hairline_layer(std::string_view group, const RowFrameMetrics& metrics,
                          const FrameColors& colors, const RowFrameFlags& flags) {
    uikit::Div layer = uikit::div();
    layer.id("frame-layer")
        .absolute()
        .top(px(0))
        .bottom(px(0))
        .left(px(metrics.inner_inset_x))
        .right(px(metrics.inner_inset_x))
        .rounded(kLayerRadius);
    // A selected row returns here, so it gets neither the hover fill, which would cover the
    // selection, nor the focus ring, even when it is also the current row.
    if (flags.selected) {
        layer.bg(colors.selection);
        return layer;
    }
    if (!flags.hover_off) {
        // Copied out so that the style callback holds its own colour; the colours object is a
        // local of build_item_row_frame and is gone once the frame has been returned.
        const uikit::Rgba hover = colors.hover;
        layer.group_hover(std::string(group),
                          [hover](uikit::Style& style) { set_background(style, hover); });
    }
    if (flags.current)
        layer.border(kFocusBorderWidth).border_color(colors.focus);
    return layer;
}

// The ring of the current row in the flush chrome, over the whole frame.
uikit::Div flush_focus_layer(const FrameColors& colors) {
    // Absolutely positioned, so the ring takes no room in the layout and the row content does not
    // shift when the current row changes.
    return uikit::div()
        .id("frame-layer")
        .absolute()
        .inset(px(0))
        .rounded(kLayerRadius)
        .border(kFocusBorderWidth)
        .border_color(colors.focus);
}

uikit::Div pin_marker(const FrameColors& colors) {
    return uikit::div()
        .id("pin-marker")
        .absolute()
        .left(px(0))
        .top(px(kPinMarkerInsetY))
        .bottom(px(kPinMarkerInsetY))
        .w(px(kPinMarkerWidth))
        .rounded(kPinMarkerRadius)
        .bg(colors.pin);
}

uikit::Div divider(const RowFrameMetrics& metrics, const FrameColors& colors) {
    // Lies over the bottom edge of the frame without adding to the row's height.
    return uikit::div()
        .id("divider")
        .absolute()
        .bottom(px(0))
        .left(px(metrics.divider_inset))
        .right(px(metrics.divider_inset))
        .h(px(kDividerHeight))
        .bg(colors.divider);
}

// ----- relative time

// The milliseconds from `now` to `then` (positive for the future), exact to the nanosecond.
double millis_between(Instant now, Instant then) {
    // The integers are subtracted before the conversion to double, which keeps the small
    // difference of two large second counts exact. The nanosecond part may be negative: from 10 s
    // 900'000'000 ns to 12 s 100'000'000 ns gives 2000 - 800 = 1200 ms.
    const double seconds = static_cast<double>(then.seconds - now.seconds);
    const double nanos = static_cast<double>(then.nanos - now.nanos);
    return seconds * 1000.0 + nanos / 1'000'000.0;
}

// The count of whole units nearest to `millis`, halves rounded towards the later time.
double nearest_units(double millis, double unit_millis) {
    // Unlike std::round, which moves halves away from zero, this gives 3 for 2.5 and -2 for -2.5.
    return std::floor(millis / unit_millis + 0.5);
}

// The sign of n picks the direction and its absolute value is the count printed. Zero would read
// as the past, so callers must not pass it: the minute branch filters it out, and hours and days
// start at a distance of at least one whole unit.
std::string unit_text(double n, std::string_view chinese_unit, std::string_view english_unit) {
    const long long m = static_cast<long long>(std::fabs(n));
    const bool future = n > 0;
    if (process_ui_is_chinese())
        return fmt::format("{}{}{}", m, chinese_unit, future ? "后" : "前");
    const std::string_view plural = m == 1 ? "" : "s";
    if (future)
        return fmt::format("In {} {}{}", m, english_unit, plural);
    return fmt::format("{} {}{} ago", m, english_unit, plural);
}

// The calendar date of an instant in local time (tzdata through the C library; $TZ applies).
struct LocalDate {
    long long year = 1970;
    int month = 1;
    int day = 1;
};

// Uses localtime_r, which writes to the caller's buffer, so that calls from several threads do not
// share a result. tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
LocalDate local_date(Instant instant) {
    const std::time_t seconds = static_cast<std::time_t>(instant.seconds);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) != nullptr)
        return {static_cast<long long>(parts.tm_year) + 1900, parts.tm_mon + 1, parts.tm_mday};
    // Beyond what the C library converts: the UTC date.
    const std::int64_t days = instant.seconds / 86400 - (instant.seconds % 86400 < 0 ? 1 : 0);
    // The day count is rounded down, not towards zero, so that instants before 1970 land on their
    // own day: for -1 s the quotient is 0 and the remainder -1, which gives day -1.
    const CivilDate date = civil_from_days(days);
    return {static_cast<long long>(date.year), date.month, date.day};
}

// Leaves the year out when it is the same as that of now. Both years are taken in local time, so
// around New Year the choice follows the user's calendar and not UTC.
std::string absolute_date(Instant then, Instant now) {
    static constexpr std::array<std::string_view, 12> kMonths{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const LocalDate date = local_date(then);
    const bool other_year = date.year != local_date(now).year;
    if (process_ui_is_chinese()) {
        if (other_year)
            return fmt::format("{}年{}月{}日", date.year, date.month, date.day);
        return fmt::format("{}月{}日", date.month, date.day);
    }
    // Months run from 1 to 12 in LocalDate, while the table starts at 0.
    const std::string_view month = kMonths[static_cast<std::size_t>(date.month - 1)];
    if (other_year)
        return fmt::format("{} {}, {}", month, date.day, date.year);
    return fmt::format("{} {}", month, date.day);
}

// The unit is chosen from the exact distance and the count is rounded afterwards. An instant 90
// minutes back gives -1.5, rounded to -1 and shown as "1 hour ago"; one 90 minutes ahead gives
// 1.5, rounded to 2 and shown as "In 2 hours".
std::string relative_text(Instant then, Instant now) {
    constexpr double kMinute = 60'000;
    constexpr double kHour = 3'600'000;
    constexpr double kDay = 86'400'000;
    const double d = millis_between(now, then);
    const double magnitude = std::fabs(d);
    const bool chinese = process_ui_is_chinese();
    const std::string just_now(process_ui_text("刚刚", "Just now"));
    if (magnitude < 15'000)
        return just_now;
    if (magnitude < kHour) {
        const double n = nearest_units(d, kMinute);
        // Distances from 15 s up to about half a minute round to zero minutes: 20 s ago gives
        // floor(-0.33 + 0.5) = 0. They read as just now, since unit_text has no wording for zero.
        return n == 0 ? just_now : unit_text(n, "分钟", "minute");
    }
    if (magnitude < kDay)
        return unit_text(nearest_units(d, kHour), "小时", "hour");
    if (magnitude < 30 * kDay) {
        // Counts rounded spans of 24 hours, not calendar days: 30 hours ago gives floor(-1.25 +
        // 0.5) = -1 and so "Yesterday", whatever the local date was then.
        const double n = nearest_units(d, kDay);
        // Chinese has single words for two days away as well; in English those fall through to the
        // counted form, such as "2 days ago".
        if (chinese) {
            if (n == 1)
                return "明天";
            if (n == 2)
                return "后天";
            if (n == -1)
                return "昨天";
            if (n == -2)
                return "前天";
        } else {
            if (n == 1)
                return "Tomorrow";
            if (n == -1)
                return "Yesterday";
        }
        return unit_text(n, "天", "day");
    }
    return absolute_date(then, now);
}

}  // namespace

// The initialisers are positional and follow the field order of RowFrameMetrics. Nearly all of the
// fields are floats, so reordering them in the header would still compile and give rows the wrong
// sizes.
RowFrameMetrics row_frame_metrics(RowChrome chrome, bool minimal, bool relaxed) {
    switch (chrome) {
        case RowChrome::Hairline:
            // Density changes the vertical padding alone here, and the minimal layout makes no
            // difference to this chrome.
            return {12, relaxed ? 11.0f : 8.0f, 0, 0, 6, 2, 12, true};
        case RowChrome::Flush:
            // Minimal is tested before density, so a minimal Flush row has the same size whether
            // or not the list is relaxed.
            if (minimal)
                return {6, 4, 1, 0, 6, 0, 0, false};
            return {relaxed ? 10.0f : 9.0f, relaxed ? 7.0f : 6.0f, 1, 0, 6, 0, 0, false};
        case RowChrome::Rounded:
            break;
    }
    // A minimal Rounded row has fixed paddings, but its gap to the next row still follows the
    // density.
    if (minimal)
        return {6, 4, relaxed ? 7.0f : 4.0f, 1, 8, 0, 0, false};
    return {
        relaxed ? 10.0f : 9.0f, relaxed ? 7.0f : 6.0f, relaxed ? 7.0f : 4.0f, 1, 8, 0, 0, false};
}

uikit::Div build_item_row_frame(std::string_view id, std::string_view group,
                                const ListAppearance& appearance, const DesignTokens& tokens,
                                bool dark, const RowFrameFlags& flags) {
    const RowAppearance row = resolve_row_appearance(appearance);
    const RowFrameMetrics metrics = row_frame_metrics(row.chrome, row.minimal, appearance.relaxed);
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const FrameColors colors = frame_colors(palette, row.chrome, flags);

    uikit::Div frame = uikit::div();
    // The frame is positioned relative so that its absolute layers are placed against it and not
    // against an outer element. The group name is what lets the hairline layer react to the
    // pointer being anywhere over the row.
    frame.id(std::string(id))
        .group(std::string(group))
        .relative()
        .w_full()
        .py(px(metrics.padding_y))
        .px_(px(metrics.padding_x))
        .mb(px(metrics.gap_below));

    // A Hairline frame gets no border, corners or background of its own; its whole look comes from
    // the inset layer.
    if (row.chrome == RowChrome::Hairline) {
        frame.child(hairline_layer(group, metrics, colors, flags));
    } else {
        frame.border(metrics.border_width)
            .border_color(colors.border)
            .rounded(metrics.corner_radius)
            .bg(colors.background);
        // A selected row keeps its selection colour under the pointer.
        if (!flags.selected && !flags.hover_off) {
            const uikit::Rgba hover = colors.hover;
            frame.hover([hover](uikit::Style& style) { set_background(style, hover); });
        }
        if (row.chrome == RowChrome::Flush && flags.current)
            frame.child(flush_focus_layer(colors));
        // A Rounded row that is current shows it by its border colour. When it is selected too, a
        // faint ring is added to tell it from the other selected rows.
        if (row.chrome == RowChrome::Rounded && flags.current && flags.selected) {
            const Hsla ring = with_alpha(theme_color_hsla(palette.text), 0.18f);
            frame.shadow({uikit::BoxShadow{ring, {0, 0}, 0, 1}});
        }
    }
    if (flags.pinned && !row.minimal)
        frame.child(pin_marker(colors));
    // The last row has nothing below to be divided from, and a selected row is already set off by
    // its fill.
    if (row.chrome == RowChrome::Hairline && !flags.selected && !flags.last)
        frame.child(divider(metrics, colors));
    return frame;
}

// The timestamp text is handed back as given even when it cannot be parsed; just the relative part
// then stays empty.
RelativeTimeText format_relative_time(std::string_view label, std::string_view timestamp,
                                      Instant now) {
    RelativeTimeText result{std::string(trim_unicode(label)), std::string(timestamp), {}};
    if (const auto then = parse_rfc3339(timestamp))
        result.relative = relative_text(*then, now);
    return result;
}

// Reads the clock on each call. Rows that must agree with one another should be given one shared
// now through the other overload.
RelativeTimeText format_relative_time(std::string_view label, std::string_view timestamp) {
    return format_relative_time(label, timestamp, now_utc());
}

Hsla mix_theme_colors(std::string_view first, std::string_view second, double weight) {
    const ParsedHexColor a = parse_hex_color_text(first);
    const ParsedHexColor b = parse_hex_color_text(second);
    const double wa = weight * a.alpha;
    const double wb = (1 - weight) * b.alpha;
    const double total = wa + wb;
    // Written as a negation so that a NaN total is caught together with zero; either would spoil
    // the division below.
    if (!(total > 0))
        return Hsla{};
    auto channel = [&](std::uint8_t x, std::uint8_t y) {
        return std::clamp(std::round((wa * x + wb * y) / total), 0.0, 255.0);
    };
    // format_hex_rgba rounds the alpha to a whole byte, a multiple of 1/255.
    return theme_color_hsla(format_hex_rgba(HexComponents{
        channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), std::min(total, 1.0) * 255}));
}

ParsedHexColor parse_hex_color_text(std::string_view text) {
    const std::string_view rest = skip_leading_hashes(text);
    if (rest.empty())
        return {};
    // One to eight digits.
    const auto value = parse_color_hex_digits(rest, HexDigitRules{});
    if (!value)
        return ParsedHexColor{0, 0, 0, rest.size() == 8 ? 0.0f : 1.0f};
    // The digits are read as one number and the channels are cut out by shifts, each cast keeping
    // the lowest byte. Short texts are not widened digit by digit: "fff" is 0x000FFF, which gives
    // red 0, green 15 and blue 255.
    const std::uint32_t v = *value;
    if (rest.size() == 8) {
        return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 8), static_cast<float>(v & 0xFFu) / 255.0f};
    }
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v), 1.0f};
}

std::string selected_row_search_hit_color(const ThemeTokens& palette) {
    constexpr double kTowardsAccent = 0.35;
    return mix_hex_colors(palette.neutral_active, palette.accent, kTowardsAccent);
}

DesignTokens selected_row_body_tokens(const DesignTokens& tokens) {
    // Works on a copy, so the caller's tokens keep the usual hit colour for rows that are not
    // selected.
    DesignTokens out = tokens;
    out.themes.light.selected = selected_row_search_hit_color(tokens.themes.light);
    out.themes.dark.selected = selected_row_search_hit_color(tokens.themes.dark);
    return out;
}

}  // namespace qm
