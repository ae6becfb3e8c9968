#include "uikit/scene.h"

#include <QBrush>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>

#include "uikit/detail/qt_image.h"
#include "uikit/detail/qt_text.h"
#include "uikit/detail/scene_render.h"

namespace qm::uikit {

namespace detail {

// What a cached raster was made from. Floats are stored with -0 folded into +0 so that equal
// keys hash equally.
struct RasterKey {
    enum class Kind : std::uint8_t { Shadow, Image, Svg };
    Kind kind = Kind::Shadow;
    std::uint64_t source_id = 0;  // image or SVG id; 0 for shadows
    std::uint64_t frame = 0;
    std::int32_t width = 0;  // device pixels of the raster
    std::int32_t height = 0;
    std::array<float, 7> shape{};  // shadows: shape size, four radii and sigma (device pixels)
    std::uint32_t color = 0;       // fill or tint as 0xRRGGBBAA
    std::uint8_t flags = 0;        // images: 1 = grayscale, 2 = tinted

    bool operator==(const RasterKey&) const = default;
};

struct RasterKeyHash {
    std::size_t operator()(const RasterKey& key) const {
        std::size_t seed = static_cast<std::size_t>(key.kind);
        auto mix = [&seed](std::uint64_t value) {
            seed ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
                    (seed >> 2);
        };
        mix(key.source_id);
        mix(key.frame);
        mix(static_cast<std::uint32_t>(key.width));
        mix(static_cast<std::uint32_t>(key.height));
        for (float value : key.shape)
            mix(std::bit_cast<std::uint32_t>(value));
        mix(key.color);
        mix(key.flags);
        return seed;
    }
};

struct CachedRaster {
    QImage image;  // null when making it failed (not tried again while it stays in use)
    bool used = true;
};

// Rasters derived while rendering a scene. An entry lives while consecutive renders use it.
struct SceneRenderCache {
    std::unordered_map<RasterKey, CachedRaster, RasterKeyHash> rasters;
};

}  // namespace detail

// ---- Paint helpers and paths ----------------------------------------------------------------

PaintQuad quad(Bounds bounds, Corners<float> corner_radii, Background background,
               Edges<float> border_widths, Rgba border_color) {
    return {bounds, corner_radii, background, border_widths, border_color};
}

PaintQuad fill(Bounds bounds, Background background) {
    return {bounds, {}, background, {}, kTransparent};
}

PaintQuad fill(Bounds bounds, Rgba color) {
    return fill(bounds, solid_background(color));
}

PaintQuad outline(Bounds bounds, Rgba color) {
    return {bounds, {}, solid_background(kTransparent), Edges<float>::all(1), color};
}

Path::Path(std::vector<PathVerb> verbs) : verbs_(std::move(verbs)) {
    // Drawing starts at the origin when the outline does not say where.
    if (!verbs_.empty() && verbs_.front().kind != PathVerb::Kind::MoveTo) {
        verbs_.insert(verbs_.begin(), PathVerb{PathVerb::Kind::MoveTo, {}, {}});
    }
}

Bounds Path::bounds() const {
    bool any = false;
    Point low;
    Point high;
    auto include = [&](Point p) {
        if (!any) {
            low = high = p;
            any = true;
            return;
        }
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    };
    for (const PathVerb& verb : verbs_) {
        if (verb.kind == PathVerb::Kind::Close)
            continue;
        if (verb.kind == PathVerb::Kind::QuadTo)
            include(verb.control);
        include(verb.to);
    }
    return any ? Bounds::from_corners(low, high) : Bounds{};
}

Path Path::translated(Point by) const {
    Path moved = *this;
    for (PathVerb& verb : moved.verbs_) {
        if (verb.kind == PathVerb::Kind::Close)
            continue;
        verb.control += by;
        verb.to += by;
    }
    return moved;
}

PathBuilder& PathBuilder::move_to(Point to) {
    verbs_.push_back({PathVerb::Kind::MoveTo, {}, to});
    return *this;
}

PathBuilder& PathBuilder::line_to(Point to) {
    verbs_.push_back({PathVerb::Kind::LineTo, {}, to});
    return *this;
}

PathBuilder& PathBuilder::curve_to(Point control, Point to) {
    verbs_.push_back({PathVerb::Kind::QuadTo, control, to});
    return *this;
}

PathBuilder& PathBuilder::close() {
    verbs_.push_back({PathVerb::Kind::Close, {}, {}});
    return *this;
}

Path PathBuilder::build() const {
    return Path(verbs_);
}

// ---- Scene ----------------------------------------------------------------------------------

Scene::Scene() : cache_(std::make_unique<detail::SceneRenderCache>()) {}
Scene::~Scene() = default;
Scene::Scene(const Scene& other)
    : primitives_(other.primitives_), cache_(std::make_unique<detail::SceneRenderCache>()) {}
Scene& Scene::operator=(const Scene& other) {
    if (this != &other)
        primitives_ = other.primitives_;
    return *this;
}
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

void Scene::insert(Primitive primitive) {
    primitives_.push_back(std::move(primitive));
}

void Scene::clear() {
    primitives_.clear();
}

void Scene::forget_image(std::uint64_t image_id) {
    std::erase_if(cache_->rasters, [image_id](const auto& entry) {
        return entry.first.kind == detail::RasterKey::Kind::Image &&
               entry.first.source_id == image_id;
    });
}

// ---- Rasterising ----------------------------------------------------------------------------

namespace {

using detail::CachedRaster;
using detail::RasterKey;
using detail::SceneRenderCache;

// Rasters are kept below this many device pixels per side; a shadow larger than that is
// made at a lower resolution (its blur hides it) and an image is drawn without a cached copy.
constexpr int kMaxRasterSide = 4096;

float fold_zero(float value) {
    return value + 0.0f;
}

QColor to_qcolor(Rgba color) {
    auto unit = [](float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(color.r)), static_cast<float>(unit(color.g)),
                            static_cast<float>(unit(color.b)), static_cast<float>(unit(color.a)));
}

QRectF to_qrect(const Bounds& bounds) {
    return {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

bool has_area(const Bounds& bounds) {
    return bounds.size.width > 0 && bounds.size.height > 0;
}

Corners<float> clamp_radii(Corners<float> radii, Size size) {
    float limit = std::max(0.0f, std::min(size.width, size.height) / 2);
    auto clamp = [limit](float r) { return std::clamp(r, 0.0f, limit); };
    return {clamp(radii.top_left), clamp(radii.top_right), clamp(radii.bottom_right),
            clamp(radii.bottom_left)};
}

bool is_rounded(const Corners<float>& radii) {
    return radii.top_left > 0 || radii.top_right > 0 || radii.bottom_right > 0 ||
           radii.bottom_left > 0;
}

// Per-corner elliptical radii (x, y), clockwise from the top-left.
using EllipticRadii = std::array<QSizeF, 4>;

EllipticRadii circular(const Corners<float>& radii) {
    return {QSizeF(radii.top_left, radii.top_left), QSizeF(radii.top_right, radii.top_right),
            QSizeF(radii.bottom_right, radii.bottom_right),
            QSizeF(radii.bottom_left, radii.bottom_left)};
}

QPainterPath rounded_rect_path(const QRectF& rect, EllipticRadii radii) {
    for (QSizeF& r : radii) {
        if (!(r.width() > 0 && r.height() > 0))
            r = QSizeF(0, 0);
    }
    const auto& [tl, tr, br, bl] = radii;
    qreal l = rect.left();
    qreal t = rect.top();
    qreal r = rect.right();
    qreal b = rect.bottom();
    QPainterPath path;
    path.moveTo(l + tl.width(), t);
    path.lineTo(r - tr.width(), t);
    if (!tr.isEmpty()) {
        path.arcTo(QRectF(r - 2 * tr.width(), t, 2 * tr.width(), 2 * tr.height()), 90, -90);
    }
    path.lineTo(r, b - br.height());
    if (!br.isEmpty()) {
        path.arcTo(QRectF(r - 2 * br.width(), b - 2 * br.height(), 2 * br.width(), 2 * br.height()),
                   0, -90);
    }
    path.lineTo(l + bl.width(), b);
    if (!bl.isEmpty()) {
        path.arcTo(QRectF(l, b - 2 * bl.height(), 2 * bl.width(), 2 * bl.height()), 270, -90);
    }
    path.lineTo(l, t + tl.height());
    if (!tl.isEmpty())
        path.arcTo(QRectF(l, t, 2 * tl.width(), 2 * tl.height()), 180, -90);
    path.closeSubpath();
    return path;
}

// Radii without an empty axis (such a corner is square).
EllipticRadii normalized(EllipticRadii radii) {
    for (QSizeF& r : radii) {
        if (!(r.width() > 0 && r.height() > 0))
            r = QSizeF(0, 0);
    }
    return radii;
}

// The rows of `rect` from its top down to `cut` (at or below where its top corners end).
QPainterPath top_band_path(const QRectF& rect, const EllipticRadii& radii, qreal cut) {
    const QSizeF& tl = radii[0];
    const QSizeF& tr = radii[1];
    QPainterPath path;
    path.moveTo(rect.left(), cut);
    path.lineTo(rect.left(), rect.top() + tl.height());
    if (!tl.isEmpty())
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl.width(), 2 * tl.height()), 180, -90);
    path.lineTo(rect.right() - tr.width(), rect.top());
    if (!tr.isEmpty()) {
        path.arcTo(
            QRectF(rect.right() - 2 * tr.width(), rect.top(), 2 * tr.width(), 2 * tr.height()), 90,
            -90);
    }
    path.lineTo(rect.right(), cut);
    path.closeSubpath();
    return path;
}

// The rows of `rect` from `cut` (at or above where its bottom corners start) down to its bottom.
QPainterPath bottom_band_path(const QRectF& rect, const EllipticRadii& radii, qreal cut) {
    const QSizeF& br = radii[2];
    const QSizeF& bl = radii[3];
    QPainterPath path;
    path.moveTo(rect.right(), cut);
    path.lineTo(rect.right(), rect.bottom() - br.height());
    if (!br.isEmpty()) {
        path.arcTo(QRectF(rect.right() - 2 * br.width(), rect.bottom() - 2 * br.height(),
                          2 * br.width(), 2 * br.height()),
                   0, -90);
    }
    path.lineTo(rect.left() + bl.width(), rect.bottom());
    if (!bl.isEmpty()) {
        path.arcTo(
            QRectF(rect.left(), rect.bottom() - 2 * bl.height(), 2 * bl.width(), 2 * bl.height()),
            270, -90);
    }
    path.lineTo(rect.left(), cut);
    path.closeSubpath();
    return path;
}

// Rounded boxes (and bordered ones) are painted in three bands: the rows the top corners reach
// and the rows the bottom corners reach as paths, the rows between as rectangles. Antialiased
// paths whose colour is not opaque cost the raster engine per pixel of their whole area (a
// ring's hole included), several times what a rectangle of whole pixels costs, so a list row's
// box costs a few corner rows instead of its area. The cuts lie on whole device rows and the
// rectangles' fractional edge columns are filled as paths too, so every device pixel is covered
// by exactly one piece, with the coverage the whole path gave it: no seam, the same pixels.
struct BandCuts {
    qreal top = 0;     // logical y of the first row between the bands
    qreal bottom = 0;  // logical y of the end of the rows between the bands
    qreal scale_x = 1;
    qreal dx = 0;
};
// The cuts, when the painter's transform neither rotates, shears nor flips and at least one
// whole device row lies between `top_reach` and `bottom_reach`.
std::optional<BandCuts> band_cuts(const QPainter& painter, qreal top_reach, qreal bottom_reach) {
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0))
        return std::nullopt;
    const qreal scale = device.m22();
    const qreal top = std::ceil(top_reach * scale + device.dy());
    const qreal bottom = std::floor(bottom_reach * scale + device.dy());
    if (!std::isfinite(top) || !std::isfinite(bottom) || !(bottom - top >= 1))
        return std::nullopt;
    return BandCuts{(top - device.dy()) / scale, (bottom - device.dy()) / scale, device.m11(),
                    device.dx()};
}

void fill_rect_path(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    QPainterPath path;
    path.addRect(rect);
    painter.fillPath(path, brush);
}

// Fills [left, right) x the rows between the cuts: the whole device columns as a rectangle
// without antialiasing (its edges are whole pixels), the partly covered columns at either end
// as antialiased paths.
void fill_between_cuts(QPainter& painter, const BandCuts& cuts, qreal left, qreal right,
                       const QBrush& brush) {
    const qreal height = cuts.bottom - cuts.top;
    const qreal device_left = std::ceil(left * cuts.scale_x + cuts.dx);
    const qreal device_right = std::floor(right * cuts.scale_x + cuts.dx);
    if (!(device_right - device_left >= 1)) {
        fill_rect_path(painter, QRectF(left, cuts.top, right - left, height), brush);
        return;
    }
    const qreal inner_left = (device_left - cuts.dx) / cuts.scale_x;
    const qreal inner_right = (device_right - cuts.dx) / cuts.scale_x;
    if (inner_left > left)
        fill_rect_path(painter, QRectF(left, cuts.top, inner_left - left, height), brush);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(inner_left, cuts.top, inner_right - inner_left, height), brush);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    if (right > inner_right)
        fill_rect_path(painter, QRectF(inner_right, cuts.top, right - inner_right, height), brush);
}

// Fills the rounded box (see BandCuts).
void fill_rounded_rect(QPainter& painter, const QRectF& rect, const EllipticRadii& given,
                       const QBrush& brush) {
    const EllipticRadii radii = normalized(given);
    const auto cuts =
        band_cuts(painter, rect.top() + std::max(radii[0].height(), radii[1].height()),
                  rect.bottom() - std::max(radii[2].height(), radii[3].height()));
    if (!cuts) {
        painter.fillPath(rounded_rect_path(rect, radii), brush);
        return;
    }
    if (cuts->top > rect.top())
        painter.fillPath(top_band_path(rect, radii, cuts->top), brush);
    fill_between_cuts(painter, *cuts, rect.left(), rect.right(), brush);
    if (cuts->bottom < rect.bottom())
        painter.fillPath(bottom_band_path(rect, radii, cuts->bottom), brush);
}

// The ring between the shape `outer` and the shape `inner` inside it. The inner outline runs
// the other way round and the fill is by winding, so each pixel's coverage is what the outer
// shape covers of it less what the inner one does: exact wherever an outer and an inner edge
// share a pixel or coincide (a side without a border), which an odd-even fill is not (it folds
// the two coverages' sum, leaving most of a pixel two coinciding edges cross painted).
QPainterPath ring_path(QPainterPath outer, const QPainterPath& inner) {
    outer.addPath(inner.toReversed());
    outer.setFillRule(Qt::WindingFill);
    return outer;
}

// Fills the ring between the rounded box `outer` and the rounded box `inner` inside it (see
// BandCuts): between the cuts the ring is a left and a right strip.
void fill_rounded_ring(QPainter& painter, const QRectF& outer, const EllipticRadii& outer_given,
                       const QRectF& inner, const EllipticRadii& inner_given, const QColor& color) {
    const EllipticRadii outer_radii = normalized(outer_given);
    const EllipticRadii inner_radii = normalized(inner_given);
    const auto cuts = band_cuts(
        painter,
        std::max(outer.top() + std::max(outer_radii[0].height(), outer_radii[1].height()),
                 inner.top() + std::max(inner_radii[0].height(), inner_radii[1].height())),
        std::min(outer.bottom() - std::max(outer_radii[2].height(), outer_radii[3].height()),
                 inner.bottom() - std::max(inner_radii[2].height(), inner_radii[3].height())));
    if (!cuts) {
        painter.fillPath(
            ring_path(rounded_rect_path(outer, outer_radii), rounded_rect_path(inner, inner_radii)),
            color);
        return;
    }
    painter.fillPath(ring_path(top_band_path(outer, outer_radii, cuts->top),
                               top_band_path(inner, inner_radii, cuts->top)),
                     color);
    if (inner.left() > outer.left())
        fill_between_cuts(painter, *cuts, outer.left(), inner.left(), color);
    if (outer.right() > inner.right())
        fill_between_cuts(painter, *cuts, inner.right(), outer.right(), color);
    painter.fillPath(ring_path(bottom_band_path(outer, outer_radii, cuts->bottom),
                               bottom_band_path(inner, inner_radii, cuts->bottom)),
                     color);
}

// The CSS gradient line over `box` (see scene.h), with the two stops placed on it so that
// positions outside 0..1 extend it.
QBrush background_brush(const Background& background, const QRectF& box) {
    if (background.kind == Background::Kind::Solid)
        return QBrush(to_qcolor(background.solid));
    double angle = static_cast<double>(background.angle) * std::numbers::pi / 180.0;
    QPointF direction(std::sin(angle), -std::cos(angle));
    double length = std::abs(box.width() * direction.x()) + std::abs(box.height() * direction.y());
    if (!(length > 1e-9))
        return QBrush(to_qcolor(background.to.color));
    QPointF start = box.center() - direction * (length / 2);
    double from = background.from.position;
    // A later stop before an earlier one sits on it (CSS), which makes a hard edge.
    double to = std::max(static_cast<double>(background.to.position), from);
    constexpr double kMinStopDistance = 1e-3;  // px; a gradient needs two distinct points
    QPointF p0 = start + direction * (length * from);
    QPointF p1 = start + direction * std::max(length * to, length * from + kMinStopDistance);
    QLinearGradient gradient(p0, p1);
    gradient.setColorAt(0, to_qcolor(background.from.color));
    // The stops between keep their places along the line from the first stop to the last; one
    // before an earlier stop sits on it.
    double at = 0;
    const double span = to - from;
    for (const ColorStop& stop : background.between) {
        if (span > 0)
            at = std::clamp((static_cast<double>(stop.position) - from) / span, at, 1.0);
        gradient.setColorAt(at, to_qcolor(stop.color));
    }
    gradient.setColorAt(1, to_qcolor(background.to.color));
    gradient.setSpread(QGradient::PadSpread);
    return QBrush(gradient);
}

// Box sizes of three box blurs whose succession approximates a gaussian of `sigma`.
std::array<int, 3> boxes_for_gauss(double sigma) {
    constexpr int kPasses = 3;
    double ideal = std::sqrt(12 * sigma * sigma / kPasses + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    int upper = lower + 2;
    double m_ideal =
        (12 * sigma * sigma - kPasses * lower * lower - 4 * kPasses * lower - 3 * kPasses) /
        (-4.0 * lower - 4);
    int m = static_cast<int>(std::lround(m_ideal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < kPasses; ++i)
        sizes[static_cast<std::size_t>(i)] = i < m ? lower : upper;
    return sizes;
}

// The reach of the three box blurs of `sigma`: how far a pixel's value spreads.
int blur_support(double sigma) {
    int support = 0;
    for (int size : boxes_for_gauss(sigma))
        support += (size - 1) / 2;
    return support;
}

// One box blur of radius `r` along `lines` lines of `count` values `stride` apart, the lines
// `line_stride` apart; values outside the buffer are 0. `line` is scratch space.
void box_blur_lines(std::vector<float>& values, int count, int stride, int lines, int line_stride,
                    int r, std::vector<float>& line) {
    float inverse = 1.0f / static_cast<float>(2 * r + 1);
    // The line with r zeros on each side, so that the running sum needs no bounds checks.
    line.assign(static_cast<std::size_t>(count + 2 * r + 1), 0.0f);
    for (int l = 0; l < lines; ++l) {
        float* data = values.data() + static_cast<std::ptrdiff_t>(l) * line_stride;
        for (int i = 0; i < count; ++i) {
            line[static_cast<std::size_t>(i + r)] = data[static_cast<std::ptrdiff_t>(i) * stride];
        }
        float sum = 0;
        for (int i = 0; i < 2 * r + 1; ++i)
            sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < count; ++i) {
            data[static_cast<std::ptrdiff_t>(i) * stride] = sum * inverse;
            sum +=
                line[static_cast<std::size_t>(i + 2 * r + 1)] - line[static_cast<std::size_t>(i)];
        }
    }
}

void gaussian_blur(std::vector<float>& values, int width, int height, double sigma) {
    std::vector<float> line;
    for (int size : boxes_for_gauss(sigma)) {
        int r = (size - 1) / 2;
        if (r <= 0)
            continue;
        box_blur_lines(values, width, 1, height, width, r, line);
        box_blur_lines(values, height, width, width, 1, r, line);
    }
}

QRgb premultiplied(Rgba color, float coverage) {
    float alpha = std::clamp(color.a * coverage, 0.0f, 1.0f);
    auto channel = [alpha](float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * alpha * 255));
    };
    return qRgba(channel(color.r), channel(color.g), channel(color.b),
                 static_cast<int>(std::lround(alpha * 255)));
}

// `mask`'s alpha as coverage, filled with `color`.
QImage fill_mask(const QImage& mask, Rgba color) {
    QImage filled(mask.size(), QImage::Format_ARGB32_Premultiplied);
    QImage source = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(filled.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            out[x] = premultiplied(color, static_cast<float>(qAlpha(in[x])) / 255);
        }
    }
    return filled;
}

// Grayscale (Rec. 709 luma, as CSS grayscale(1)) and/or tint, on premultiplied pixels.
QImage recolour(const QImage& image, const ImageTint& tint) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            QRgb px = row[x];
            int alpha = qAlpha(px);
            if (tint.tint) {
                row[x] = premultiplied(*tint.tint, static_cast<float>(alpha) / 255);
                continue;
            }
            int luma = static_cast<int>(
                std::lround(0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px)));
            luma = std::min(luma, alpha);
            row[x] = qRgba(luma, luma, luma, alpha);
        }
    }
    return result;
}

class SceneRenderer {
public:
    SceneRenderer(QPainter& painter, SceneRenderCache& cache) : painter_(painter), cache_(cache) {
        QTransform device = painter.deviceTransform();
        scale_ = std::hypot(device.m11(), device.m12());
        if (!(scale_ > 0))
            scale_ = 1;
        if (painter.hasClipping())
            outer_clip_ = painter.clipBoundingRect();
    }

    void render(const Primitive& primitive) {
        std::visit([this](const auto& p) { paint(p); }, primitive);
    }

private:
    // Applies the primitive's clip and opacity; false when nothing of it can show.
    bool begin(const ContentMask& mask, float opacity, const Bounds& visual) {
        if (!(opacity > 0))
            return false;
        if (!has_area(mask.bounds))
            return false;
        if (!visual.intersects(mask.bounds))
            return false;
        if (!current_mask_ || !(*current_mask_ == mask)) {
            bool unbounded = mask == ContentMask{};
            if (unbounded && !outer_clip_) {
                painter_.setClipping(false);
            } else {
                QRectF clip = unbounded ? *outer_clip_ : to_qrect(mask.bounds);
                if (outer_clip_)
                    clip = clip.intersected(*outer_clip_);
                painter_.setClipRect(clip, Qt::ReplaceClip);
            }
            current_mask_ = mask;
        }
        painter_.setOpacity(std::min(1.0f, opacity));
        return true;
    }

    CachedRaster* lookup(const RasterKey& key) {
        auto found = cache_.rasters.find(key);
        if (found == cache_.rasters.end())
            return nullptr;
        found->second.used = true;
        return &found->second;
    }

    const QImage& store(const RasterKey& key, QImage image) {
        auto [it, inserted] = cache_.rasters.insert_or_assign(key, CachedRaster{std::move(image)});
        return it->second.image;
    }

    void paint(const QuadPrimitive& primitive) {
        const PaintQuad& q = primitive.quad;
        if (!has_area(q.bounds))
            return;
        if (!begin(primitive.content_mask, primitive.opacity, q.bounds))
            return;
        QRectF rect = to_qrect(q.bounds);
        Corners<float> radii = clamp_radii(q.corner_radii, q.bounds.size);
        bool rounded = is_rounded(radii);
        if (!q.background.is_transparent()) {
            QBrush brush = background_brush(q.background, rect);
            if (rounded) {
                fill_rounded_rect(painter_, rect, circular(radii), brush);
            } else {
                painter_.fillRect(rect, brush);
            }
        }
        Edges<float> w{std::max(0.0f, q.border_widths.top), std::max(0.0f, q.border_widths.right),
                       std::max(0.0f, q.border_widths.bottom),
                       std::max(0.0f, q.border_widths.left)};
        bool has_border = w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0;
        if (!has_border || q.border_color.is_transparent())
            return;
        // The border is the outer box minus the inner box inset by each edge's width; inner
        // corners are elliptical where the two edges meeting there differ (as in CSS).
        QRectF inner(rect.left() + w.left, rect.top() + w.top, rect.width() - w.left - w.right,
                     rect.height() - w.top - w.bottom);
        if (!(inner.width() > 0 && inner.height() > 0)) {
            // All border: the whole box.
            if (rounded) {
                fill_rounded_rect(painter_, rect, circular(radii), to_qcolor(q.border_color));
            } else {
                painter_.fillRect(rect, to_qcolor(q.border_color));
            }
            return;
        }
        auto inset = [](float r, float x, float y) {
            return QSizeF(std::max(0.0f, r - x), std::max(0.0f, r - y));
        };
        EllipticRadii inner_radii{inset(radii.top_left, w.left, w.top),
                                  inset(radii.top_right, w.right, w.top),
                                  inset(radii.bottom_right, w.right, w.bottom),
                                  inset(radii.bottom_left, w.left, w.bottom)};
        fill_rounded_ring(painter_, rect, circular(radii), inner, inner_radii,
                          to_qcolor(q.border_color));
    }

    void paint(const ShadowPrimitive& primitive) {
        const BoxShadow& shadow = primitive.shadow;
        if (shadow.color.is_transparent())
            return;
        float spread = shadow.spread_radius;
        Bounds shape = primitive.bounds.offset(shadow.offset);
        shape = {{shape.origin.x - spread, shape.origin.y - spread},
                 {shape.size.width + 2 * spread, shape.size.height + 2 * spread}};
        float blur = std::max(0.0f, shadow.blur_radius);
        // Nothing beyond the unbounded mask is ever shown: a larger shape (a box billions of
        // pixels long) is cut to it, past the blur's reach, so that the raster sizes below stay
        // within int range. Its corners are rounded as the whole shape's would be.
        const Bounds shown = ContentMask{}.bounds.dilate(3 * blur + 2);
        const Bounds uncut = shape;
        if (!(shape.left() >= shown.left() && shape.top() >= shown.top() &&
              shape.right() <= shown.right() && shape.bottom() <= shown.bottom())) {
            shape = shape.intersect(shown);
        }
        if (!has_area(shape))
            return;
        // A square corner stays square; a rounded one grows or shrinks with the spread.
        auto spread_radius = [spread](float r) { return r > 0 ? std::max(0.0f, r + spread) : 0; };
        Corners<float> radii =
            clamp_radii(clamp_radii({spread_radius(primitive.corner_radii.top_left),
                                     spread_radius(primitive.corner_radii.top_right),
                                     spread_radius(primitive.corner_radii.bottom_right),
                                     spread_radius(primitive.corner_radii.bottom_left)},
                                    uncut.size),
                        shape.size);
        if (!begin(primitive.content_mask, primitive.opacity, shape.dilate(1.5f * blur + 1))) {
            return;
        }
        QRectF rect = to_qrect(shape);
        if (blur <= 0) {
            QPainterPath path;
            if (is_rounded(radii)) {
                path = rounded_rect_path(rect, circular(radii));
            } else {
                path.addRect(rect);
            }
            painter_.fillPath(path, to_qcolor(shadow.color));
            return;
        }
        // Nine slices: away from the corners and edges (beyond the corner radii plus the blur's
        // reach) every column of the blurred shape is the same, and so is every row. The mask is
        // made for a shape with `cut` whole raster pixels taken out of its middle, and the
        // uniform column (row) at `split` is stretched over them when drawing, so that a large
        // or resizing box costs a small cached mask. The mask is made at device resolution
        // (k = the scale factor); only when even the sliced mask is too large (huge radii or
        // blur) is it made coarser and scaled up when drawn.
        const double sigma = blur / 2.0;
        double k = scale_;
        double sigma_device = 0;
        int support = 0;
        int pad = 0;
        double wd = 0;
        double hd = 0;
        int cut_x = 0;
        int split_x = 0;
        int cut_y = 0;
        int split_y = 0;
        int width = 0;
        int height = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            sigma_device = sigma * k;
            support = blur_support(sigma_device);
            pad = std::max(support, static_cast<int>(std::ceil(3 * sigma_device)));
            auto slice = [&](double length, double near_radius, double far_radius, int& cut,
                             int& split) {
                double needed = near_radius + far_radius + 2 * support + 2;
                cut = length > needed + 1 ? static_cast<int>(std::floor(length - needed)) : 0;
                split = static_cast<int>(std::ceil(pad + near_radius + support));
            };
            wd = shape.size.width * k;
            hd = shape.size.height * k;
            slice(wd, std::max(radii.top_left, radii.bottom_left) * k,
                  std::max(radii.top_right, radii.bottom_right) * k, cut_x, split_x);
            slice(hd, std::max(radii.top_left, radii.top_right) * k,
                  std::max(radii.bottom_left, radii.bottom_right) * k, cut_y, split_y);
            wd -= cut_x;
            hd -= cut_y;
            width = static_cast<int>(std::ceil(wd)) + 2 * pad;
            height = static_cast<int>(std::ceil(hd)) + 2 * pad;
            int side = std::max(width, height);
            if (side <= kMaxRasterSide)
                break;
            k *= static_cast<double>(kMaxRasterSide) / (side + 2);
        }
        // Device pixels per mask pixel: 1 unless the mask had to be made coarser.
        const double ratio = scale_ / k;
        RasterKey key{RasterKey::Kind::Shadow,
                      0,
                      0,
                      width,
                      height,
                      {fold_zero(static_cast<float>(wd)), fold_zero(static_cast<float>(hd)),
                       fold_zero(static_cast<float>(radii.top_left * k)),
                       fold_zero(static_cast<float>(radii.top_right * k)),
                       fold_zero(static_cast<float>(radii.bottom_right * k)),
                       fold_zero(static_cast<float>(radii.bottom_left * k)),
                       fold_zero(static_cast<float>(sigma_device))},
                      to_rgba8(shadow.color),
                      0};
        const QImage* image = nullptr;
        if (CachedRaster* cached = lookup(key)) {
            image = &cached->image;
        } else {
            image = &store(
                key, make_shadow(width, height, pad, wd, hd, radii, k, sigma_device, shadow.color));
        }
        // The mask's pixels are placed on whole device pixels (a shift of less than half a
        // pixel does not show in a blur) and copied one to one, without filtering.
        QTransform device = painter_.deviceTransform();
        QPointF corner = device.map(QPointF(rect.left(), rect.top()));
        QPointF origin(std::round(corner.x() - pad * ratio), std::round(corner.y() - pad * ratio));
        std::array<int, 4> source_x{0, split_x, split_x + 1, width};
        std::array<int, 4> target_x{0, split_x, split_x + 1 + cut_x, width + cut_x};
        std::array<int, 4> source_y{0, split_y, split_y + 1, height};
        std::array<int, 4> target_y{0, split_y, split_y + 1 + cut_y, height + cut_y};
        if (cut_x == 0) {
            source_x = target_x = {0, 0, 0, width};
        }
        if (cut_y == 0) {
            source_y = target_y = {0, 0, 0, height};
        }
        QTransform to_logical = device.inverted();
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, ratio != 1);
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t column = 0; column < 3; ++column) {
                QRect source(source_x[column], source_y[row],
                             source_x[column + 1] - source_x[column],
                             source_y[row + 1] - source_y[row]);
                QRectF target_device(origin.x() + target_x[column] * ratio,
                                     origin.y() + target_y[row] * ratio,
                                     (target_x[column + 1] - target_x[column]) * ratio,
                                     (target_y[row + 1] - target_y[row]) * ratio);
                if (source.isEmpty() || target_device.isEmpty())
                    continue;
                painter_.drawImage(to_logical.mapRect(target_device), *image, source);
            }
        }
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }

    static QImage make_shadow(int width, int height, int pad, double wd, double hd,
                              const Corners<float>& radii, double k, double sigma, Rgba color) {
        QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter painter(&shape);
            painter.setRenderHint(QPainter::Antialiasing);
            QRectF rect(pad, pad, wd, hd);
            Corners<float> scaled{static_cast<float>(radii.top_left * k),
                                  static_cast<float>(radii.top_right * k),
                                  static_cast<float>(radii.bottom_right * k),
                                  static_cast<float>(radii.bottom_left * k)};
            painter.fillPath(rounded_rect_path(rect, circular(scaled)), Qt::black);
        }
        std::vector<float> coverage(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                coverage[static_cast<std::size_t>(y) * width + x] =
                    static_cast<float>(qAlpha(row[x])) / 255;
            }
        }
        gaussian_blur(coverage, width, height, sigma);
        QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < width; ++x) {
                row[x] = premultiplied(color, coverage[static_cast<std::size_t>(y) * width + x]);
            }
        }
        return result;
    }

    void paint(const PathPrimitive& primitive) {
        const Path& path = primitive.path;
        if (path.is_empty() || primitive.background.is_transparent())
            return;
        Bounds box = path.bounds();
        if (!begin(primitive.content_mask, primitive.opacity, box.dilate(1)))
            return;
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        for (const PathVerb& verb : path.verbs()) {
            switch (verb.kind) {
                case PathVerb::Kind::MoveTo:
                    outline.moveTo(verb.to.x, verb.to.y);
                    break;
                case PathVerb::Kind::LineTo:
                    outline.lineTo(verb.to.x, verb.to.y);
                    break;
                case PathVerb::Kind::QuadTo:
                    outline.quadTo(verb.control.x, verb.control.y, verb.to.x, verb.to.y);
                    break;
                case PathVerb::Kind::Close:
                    outline.closeSubpath();
                    break;
            }
        }
        painter_.fillPath(outline, background_brush(primitive.background, to_qrect(box)));
    }

    void paint(const TextPrimitive& primitive) {
        const ShapedLine& line = primitive.line;
        if (line.len() == 0)
            return;
        // Glyphs may reach outside the line box (tall scripts, a line height below the font
        // size); a margin of one font size keeps them from being culled.
        Bounds visual{primitive.origin, {line.width(), primitive.line_height}};
        if (!begin(primitive.content_mask, primitive.opacity,
                   visual.dilate(line.font_size() + 1))) {
            return;
        }
        detail::paint_shaped_line(painter_, line, primitive.origin, primitive.line_height, 1.0f);
    }

    void paint(const ImagePrimitive& primitive) {
        if (!primitive.image || primitive.image->frame_count() == 0)
            return;
        if (!has_area(primitive.bounds))
            return;
        if (!begin(primitive.content_mask, primitive.opacity, primitive.bounds))
            return;
        const detail::RenderImageData& data = primitive.image->data();
        std::size_t frame = primitive.frame % data.frames.size();
        QRectF target = to_qrect(primitive.bounds);
        int width = std::max(1, static_cast<int>(std::lround(target.width() * scale_)));
        int height = std::max(1, static_cast<int>(std::lround(target.height() * scale_)));
        const QImage* image = &data.frames[frame];
        bool recoloured = primitive.tint.grayscale || primitive.tint.tint.has_value();
        bool resized = image->size() != QSize(width, height);
        bool cacheable = width <= kMaxRasterSide && height <= kMaxRasterSide;
        if (recoloured && !cacheable) {
            // Too large to keep at the drawn size: recoloured at a size that can be kept, and
            // scaled up when drawn (a tint must never be dropped).
            double fit = static_cast<double>(kMaxRasterSide) / std::max(width, height);
            width = std::max(1, static_cast<int>(width * fit));
            height = std::max(1, static_cast<int>(height * fit));
            cacheable = true;
        }
        if ((recoloured || resized) && cacheable) {
            RasterKey key{RasterKey::Kind::Image,
                          data.id,
                          frame,
                          width,
                          height,
                          {},
                          primitive.tint.tint ? to_rgba8(*primitive.tint.tint) : 0,
                          static_cast<std::uint8_t>((primitive.tint.grayscale ? 1 : 0) |
                                                    (primitive.tint.tint ? 2 : 0))};
            if (CachedRaster* cached = lookup(key)) {
                image = &cached->image;
            } else {
                image =
                    &store(key, prepare_image(data, frame, QSize(width, height), primitive.tint));
            }
        }
        if (image->isNull())
            return;
        Corners<float> radii = clamp_radii(primitive.corner_radii, primitive.bounds.size);
        if (!is_rounded(radii)) {
            painter_.drawImage(target, *image);
            return;
        }
        // A texture brush over the rounded outline gives antialiased corners (a clip path would
        // not).
        QBrush brush(*image);
        QTransform place;
        place.translate(target.left(), target.top());
        place.scale(target.width() / image->width(), target.height() / image->height());
        brush.setTransform(place);
        fill_rounded_rect(painter_, target, circular(radii), brush);
    }

    static QImage prepare_image(const detail::RenderImageData& data, std::size_t frame, QSize size,
                                const ImageTint& tint) {
        QImage image;
        if (data.svg) {
            // An SVG image stays sharp at any size.
            if (auto raster = detail::rasterize_svg(*data.svg, size))
                image = std::move(*raster);
        }
        if (image.isNull()) {
            image = data.frames[frame];
            if (image.size() != size) {
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
        if (tint.grayscale || tint.tint)
            image = recolour(image, tint);
        return image;
    }

    void paint(const SvgPrimitive& primitive) {
        if (!has_area(primitive.bounds) || primitive.color.is_transparent())
            return;
        if (!begin(primitive.content_mask, primitive.opacity, primitive.bounds))
            return;
        QRectF target = to_qrect(primitive.bounds);
        int width = std::max(1, static_cast<int>(std::lround(target.width() * scale_)));
        int height = std::max(1, static_cast<int>(std::lround(target.height() * scale_)));
        QSizeF drawn(width / scale_, height / scale_);
        if (width > kMaxRasterSide || height > kMaxRasterSide) {
            // Too large to keep at device resolution: rasterised smaller and scaled up.
            double fit = static_cast<double>(kMaxRasterSide) / std::max(width, height);
            width = std::max(1, static_cast<int>(width * fit));
            height = std::max(1, static_cast<int>(height * fit));
            drawn = target.size();
        }
        RasterKey key{RasterKey::Kind::Svg,
                      primitive.source.id(),
                      0,
                      width,
                      height,
                      {},
                      to_rgba8(primitive.color),
                      0};
        const QImage* image = nullptr;
        if (CachedRaster* cached = lookup(key)) {
            image = &cached->image;
        } else {
            auto raster = detail::rasterize_svg(primitive.source, QSize(width, height));
            image = &store(key, raster ? fill_mask(*raster, primitive.color) : QImage());
        }
        if (image->isNull())
            return;
        // Icons are drawn at whole device pixels so that their edges stay crisp.
        QTransform device = painter_.deviceTransform();
        QPointF corner = device.map(target.topLeft());
        QPointF snapped =
            device.inverted().map(QPointF(std::round(corner.x()), std::round(corner.y())));
        painter_.drawImage(QRectF(snapped, drawn), *image);
    }

    QPainter& painter_;
    SceneRenderCache& cache_;
    double scale_ = 1;
    std::optional<QRectF> outer_clip_;
    std::optional<ContentMask> current_mask_;
};

}  // namespace

void render_scene(const Scene& scene, QPainter& painter) {
    SceneRenderCache& cache = scene.render_cache();
    for (auto& entry : cache.rasters)
        entry.second.used = false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    {
        SceneRenderer renderer(painter, cache);
        for (const Primitive& primitive : scene.primitives())
            renderer.render(primitive);
    }
    painter.restore();
    std::erase_if(cache.rasters, [](const auto& entry) { return !entry.second.used; });
}

}  // namespace qm::uikit
