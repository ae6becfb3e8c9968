#include "ui/quick_paste/highlight_card.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ui/quick_paste/overlay_colors.h"
#include "uikit/scene.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The card's corner radius, and the radius of the highlight just inside its ring.
constexpr float kCardRadius = 10;
constexpr float kCardHighlightRadius = 9;

// The gradient runs 15 degrees off the vertical, towards the lower right: its unit direction
// (sin 15°, cos 15°) with y growing downward.
constexpr float kCardDirX = 0.25881907f;
constexpr float kCardDirY = 0.9659258f;
// The direction as a linear-gradient angle (clockwise from "towards the top").
constexpr float kCardGradientAngle = 165;

// Where the middle colour sits along the gradient.
constexpr float kCardMidStop = 0.55f;

// Subdivision stops below this depth; from depth 0 that is at most 2^8 segments.
constexpr unsigned kCardMaxSplitDepth = 7;

constexpr float kCardEpsilon = 1e-6f;

// Each rounded corner is drawn as eight quadratic arcs of 11.25 degrees.
constexpr int kCardArcSteps = 8;
constexpr double kCardArcStepDegrees = 90.0 / kCardArcSteps;
constexpr std::size_t kCardOutlineElements = 4 * (1 + kCardArcSteps);

struct CardOutlineElement {
    bool curve = false;
    uikit::Point start;
    uikit::Point control;  // curves only
    uikit::Point end;
};

// The gradient parameter over the card box: 0 at its upper-left extreme, 1 at its lower-right.
struct CardGradientFrame {
    uikit::Point center;
    float length = 0;

    float at(uikit::Point p) const {
        return ((p.x - center.x) * kCardDirX + (p.y - center.y) * kCardDirY) / length + 0.5f;
    }
};

float card_clamp_unit(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

uikit::Hsla card_alpha_times(uikit::Hsla color, float factor) {
    color.a *= factor;
    return color;
}

uikit::Point card_lerp(uikit::Point a, uikit::Point b, float s) {
    return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
}

uikit::Point card_curve_at(const CardOutlineElement& e, float s) {
    const float u = 1 - s;
    return {u * u * e.start.x + 2 * u * s * e.control.x + s * s * e.end.x,
            u * u * e.start.y + 2 * u * s * e.control.y + s * s * e.end.y};
}

uikit::Point card_element_at(const CardOutlineElement& e, float s) {
    return e.curve ? card_curve_at(e, s) : card_lerp(e.start, e.end, s);
}

// The part of `e` between s_i and s_j as an element of its own.
CardOutlineElement card_piece(const CardOutlineElement& e, float s_i, float s_j) {
    CardOutlineElement piece;
    piece.curve = e.curve;
    piece.start = card_element_at(e, s_i);
    piece.end = card_element_at(e, s_j);
    if (e.curve) {
        const uikit::Point d0 = e.control - e.start;
        const uikit::Point d1 = e.end - e.control;
        const uikit::Point tangent = d0 * (1 - s_i) + d1 * s_i;
        piece.control = piece.start + tangent * (s_j - s_i);
    }
    return piece;
}

// The straight edges and the quadratic arcs of the card box's outline, clockwise from the top
// edge's left end.
std::vector<CardOutlineElement> card_outline(uikit::Bounds box, float r) {
    std::vector<CardOutlineElement> outline;
    outline.reserve(kCardOutlineElements);
    const float x = box.origin.x;
    const float y = box.origin.y;
    const float w = box.size.width;
    const float h = box.size.height;
    const double control_reach = r / std::cos(kCardArcStepDegrees / 2 * std::numbers::pi / 180);

    uikit::Point at{x + r, y};
    const auto line_to = [&](uikit::Point to) {
        outline.push_back({false, at, {}, to});
        at = to;
    };
    const auto arc = [&](uikit::Point center, double from_degrees) {
        for (int step = 0; step < kCardArcSteps; ++step) {
            const double end = (from_degrees + (step + 1) * kCardArcStepDegrees) *
                               std::numbers::pi / 180;
            const double mid = (from_degrees + (step + 0.5) * kCardArcStepDegrees) *
                               std::numbers::pi / 180;
            const uikit::Point to{center.x + static_cast<float>(r * std::cos(end)),
                                  center.y + static_cast<float>(r * std::sin(end))};
            const uikit::Point control{
                center.x + static_cast<float>(control_reach * std::cos(mid)),
                center.y + static_cast<float>(control_reach * std::sin(mid))};
            outline.push_back({true, at, control, to});
            at = to;
        }
    };
    line_to({x + w - r, y});
    arc({x + w - r, y + r}, -90);
    line_to({x + w, y + h - r});
    arc({x + w - r, y + h - r}, 0);
    line_to({x + r, y + h});
    arc({x + r, y + h - r}, 90);
    line_to({x, y + r});
    arc({x + r, y + r}, 180);
    return outline;
}

// The element's parameters where the gradient parameter equals `t_a` or `t_b`, with 0 and 1:
// ascending, near-duplicates dropped.
std::vector<float> card_split_points(const CardOutlineElement& e, const CardGradientFrame& frame,
                                     float t_a, float t_b) {
    const float t0 = frame.at(e.start);
    const float t1 = frame.at(e.end);
    float a = 0;
    float b = t1 - t0;
    if (e.curve) {
        const float tc = frame.at(e.control);
        a = t0 - 2 * tc + t1;
        b = 2 * (tc - t0);
    }
    std::vector<float> splits{0.0f, 1.0f};
    const auto keep = [&](float s) {
        if (s > 0 && s < 1)
            splits.push_back(s);
    };
    for (const float v : {t_a, t_b}) {
        if (std::abs(a) >= kCardEpsilon) {
            const float c = t0 - v;
            const float disc = b * b - 4 * a * c;
            if (disc >= 0) {
                const float root = std::sqrt(disc);
                keep((-b - root) / (2 * a));
                keep((-b + root) / (2 * a));
            }
        } else if (std::abs(b) > kCardEpsilon) {
            keep((v - t0) / b);
        }
    }
    std::sort(splits.begin(), splits.end());
    std::vector<float> kept;
    kept.reserve(splits.size());
    for (const float s : splits) {
        if (kept.empty() || s - kept.back() > kCardEpsilon)
            kept.push_back(s);
    }
    return kept;
}

// Fills the part of the outline where the gradient parameter lies in the segment's interval
// with the segment's two colours, laid so that each point's colour follows the parameter.
void card_paint_band(const std::vector<CardOutlineElement>& outline,
                     const CardGradientFrame& frame, const GradientSegment& segment,
                     uikit::Window& window) {
    const float t_a = segment.start;
    const float t_b = segment.end;
    std::vector<CardOutlineElement> pieces;
    for (const CardOutlineElement& e : outline) {
        const std::vector<float> splits = card_split_points(e, frame, t_a, t_b);
        for (std::size_t i = 0; i + 1 < splits.size(); ++i) {
            const float t_mid = frame.at(card_element_at(e, (splits[i] + splits[i + 1]) / 2));
            if (t_mid >= t_a - kCardEpsilon && t_mid <= t_b + kCardEpsilon)
                pieces.push_back(card_piece(e, splits[i], splits[i + 1]));
        }
    }
    if (pieces.empty())
        return;

    uikit::PathBuilder builder;
    uikit::Point current = pieces.front().start;
    builder.move_to(current);
    for (const CardOutlineElement& piece : pieces) {
        if (piece.start != current)
            builder.line_to(piece.start);
        if (piece.curve)
            builder.curve_to(piece.control, piece.end);
        else
            builder.line_to(piece.end);
        current = piece.end;
    }
    builder.close();
    uikit::Path path = builder.build();

    const uikit::Bounds box = path.bounds();
    if (!(box.size.width > 0) || !(box.size.height > 0))
        return;
    // The gradient line of the filled box runs along the card's direction through the box's
    // centre, as long as the box's extent along it; a stop's position is its fraction of that
    // line. t grows by 1 over the card's own extent `frame.length`.
    const float line = box.size.width * kCardDirX + box.size.height * kCardDirY;
    const float t_c = frame.at({box.origin.x + box.size.width / 2,
                                box.origin.y + box.size.height / 2});
    const float p_from = frame.length * (t_a - t_c) / line + 0.5f;
    const float p_to = frame.length * (t_b - t_c) / line + 0.5f;
    window.paint_path(std::move(path),
                      uikit::linear_gradient(kCardGradientAngle, {segment.from, p_from},
                                             {segment.to, p_to}));
}

void card_paint_gradient(const HighlightCardStyle& style, uikit::Bounds box,
                         uikit::Window& window) {
    const float w = box.size.width;
    const float h = box.size.height;
    const float r = std::max(0.0f, std::min({w / 2, kCardRadius, h / 2}));
    const std::vector<CardOutlineElement> outline = card_outline(box, r);
    const CardGradientFrame frame{{box.origin.x + w / 2, box.origin.y + h / 2},
                                  w * kCardDirX + h * kCardDirY};

    std::vector<GradientSegment> segments;
    subdivide_gradient_segment(style.gradient_start, style.gradient_mid, 0, segments, 0,
                               kCardMidStop);
    subdivide_gradient_segment(style.gradient_mid, style.gradient_end, 0, segments, kCardMidStop,
                               1);
    for (const GradientSegment& segment : segments)
        card_paint_band(outline, frame, segment, window);
}

uikit::PaintQuad card_quad(uikit::Bounds bounds, float radius, uikit::Background fill,
                           uikit::Edges<float> border, uikit::Rgba border_color) {
    return uikit::quad(bounds, uikit::Corners<float>::all(radius), fill, border, border_color);
}

}  // namespace

void subdivide_gradient_segment(uikit::Hsla from, uikit::Hsla to, unsigned depth,
                                std::vector<GradientSegment>& out, float start, float end) {
    const auto clamped = [](uikit::Hsla color) {
        const uikit::Rgba rgb = color.to_rgba();
        return uikit::Rgba{card_clamp_unit(rgb.r), card_clamp_unit(rgb.g), card_clamp_unit(rgb.b),
                           color.a};
    };
    const uikit::Rgba a = clamped(from);
    const uikit::Rgba b = clamped(to);
    const float colour_change =
        std::max({std::abs(b.r - a.r), std::abs(b.g - a.g), std::abs(b.b - a.b)});
    if (depth <= kCardMaxSplitDepth &&
        std::abs(from.a - to.a) * colour_change * 0.25f > 1.0f / 1024) {
        const uikit::Hsla mid = blend_hsla_colors(from, to, 0.5f);
        const float middle = (start + end) / 2;
        subdivide_gradient_segment(from, mid, depth + 1, out, start, middle);
        subdivide_gradient_segment(mid, to, depth + 1, out, middle, end);
        return;
    }
    out.push_back({from, to, start, end});
}

void paint_highlight_card(const HighlightCardStyle& style, uikit::Bounds bounds,
                          uikit::Window& window) {
    const uikit::Bounds box{{bounds.origin.x - 1, bounds.origin.y - 1},
                            {bounds.size.width + 2, bounds.size.height + 2}};
    const uikit::Background no_fill = uikit::solid_background(uikit::kTransparent);

    if (style.intensity == 0) {
        window.paint_quad(
            card_quad(box, kCardRadius, uikit::solid_background(style.rest_fill), {}, {}));
    } else if (box.size.width > 0 && box.size.height > 0) {
        if (style.gradient_start.a >= 1 && style.gradient_mid.a >= 1 &&
            style.gradient_end.a >= 1) {
            // Opaque stops: a base in the middle colour keeps the bands' antialiased edges
            // from showing what lies under the card.
            window.paint_quad(
                card_quad(box, kCardRadius, uikit::solid_background(style.gradient_mid), {}, {}));
        }
        card_paint_gradient(style, box, window);
    }

    window.paint_quad(
        card_quad(box, kCardRadius, no_fill, uikit::Edges<float>::all(1), style.ring));

    const uikit::Edges<float> top_only{1, 0, 0, 0};
    const float rest_share = card_clamp_unit((1 - style.intensity) * 0.04f);
    const float active_share = card_clamp_unit(style.intensity * 0.24f);
    window.paint_quad(card_quad(bounds, kCardHighlightRadius, no_fill, top_only,
                                card_alpha_times(style.top_highlight_rest, rest_share)));
    window.paint_quad(card_quad(bounds, kCardHighlightRadius, no_fill, top_only,
                                card_alpha_times(style.top_highlight_active, active_share)));
}

}  // namespace qm
