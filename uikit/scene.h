#pragma once
// What a window paints in one frame: a list of primitives (quads, shadows, paths, text lines,
// images, SVG icons) in paint order, each with the clip rectangle and opacity it was painted
// with. Coordinates are logical window pixels; detail/scene_render.h rasterises a scene.
//
// Conventions the rasteriser keeps:
// - Corner radii are clamped to half the smaller side of the box.
// - A quad's background fills the whole rounded box; its border is drawn over it as the outer
//   rounded box minus the inner one inset by each edge's width (CSS border-box).
// - Linear gradients follow CSS: the angle is measured clockwise from "towards the top"
//   (90 = towards the right); the gradient line runs through the centre of the filled box with
//   length |W sin a| + |H cos a|, so that the box's far corners get the end colours; a stop's
//   position is the fraction along that line, and positions outside 0..1 are allowed (the
//   colour is held beyond the outermost stops). A path's box is the bounding box of all its
//   points, control points included.
// - Shadows are outer box shadows as in CSS: the shadow shape is the box moved by the offset and
//   grown by the spread (negative spread shrinks it; rounded corners grow and shrink with it,
//   square corners stay square), blurred with a gaussian of standard deviation blur / 2. The
//   shadow is not cut out under the box.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "uikit/color.h"
#include "uikit/geometry.h"
#include "uikit/image.h"
#include "uikit/style.h"
#include "uikit/svg.h"
#include "uikit/text_system.h"

namespace qm::uikit {

namespace detail {
struct SceneRenderCache;
}

// The clip rectangle of a primitive; the default clips nothing.
struct ContentMask {
    static constexpr float kUnbounded = 1.0e7f;
    Bounds bounds{{-kUnbounded, -kUnbounded}, {2 * kUnbounded, 2 * kUnbounded}};

    bool operator==(const ContentMask&) const = default;
};

// A box: rounded per corner, filled, with a border of per-edge widths in one colour.
struct PaintQuad {
    Bounds bounds;
    Corners<float> corner_radii;
    Background background = solid_background(kTransparent);
    Edges<float> border_widths;
    Rgba border_color;

    bool operator==(const PaintQuad&) const = default;
};

// A quad with every field given.
PaintQuad quad(Bounds bounds, Corners<float> corner_radii, Background background,
               Edges<float> border_widths, Rgba border_color);
// A filled box with square corners and no border.
PaintQuad fill(Bounds bounds, Background background);
PaintQuad fill(Bounds bounds, Rgba color);
// An unfilled box with a 1-px border in `color`.
PaintQuad outline(Bounds bounds, Rgba color);

// One step of a path outline.
struct PathVerb {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, Close };
    Kind kind = Kind::MoveTo;
    Point control;  // QuadTo only
    Point to;       // unused by Close

    bool operator==(const PathVerb&) const = default;
};

// A filled outline of lines and quadratic curves (non-zero winding; open sub-paths are closed
// when filled). Immutable; built by PathBuilder.
class Path {
public:
    Path() = default;
    explicit Path(std::vector<PathVerb> verbs);

    std::span<const PathVerb> verbs() const { return verbs_; }
    bool is_empty() const { return verbs_.empty(); }
    // The bounding box of all points, control points included (the box gradients span).
    Bounds bounds() const;
    // The same path moved by `by`.
    Path translated(Point by) const;

    bool operator==(const Path&) const = default;

private:
    std::vector<PathVerb> verbs_;
};

// Builds a Path step by step; a line or curve without a preceding move starts at (0, 0).
class PathBuilder {
public:
    PathBuilder& move_to(Point to);
    PathBuilder& line_to(Point to);
    // A quadratic curve from the current point through `control` to `to`.
    PathBuilder& curve_to(Point control, Point to);
    PathBuilder& close();
    Path build() const;

private:
    std::vector<PathVerb> verbs_;
};

struct QuadPrimitive {
    PaintQuad quad;
    ContentMask content_mask;
    float opacity = 1;
};

// One box shadow of the box `bounds` (offset, spread and blur are applied when rasterising).
// Paint a list of shadows last to first, so that the first one is on top as in CSS.
struct ShadowPrimitive {
    Bounds bounds;
    Corners<float> corner_radii;
    BoxShadow shadow;
    ContentMask content_mask;
    float opacity = 1;
};

// A path filled with a solid colour or a two-stop gradient over the path's bounds.
struct PathPrimitive {
    Path path;
    Background background = solid_background(kTransparent);
    ContentMask content_mask;
    float opacity = 1;
};

// One shaped line of text; `origin` is the top-left of its line box of height `line_height`.
struct TextPrimitive {
    ShapedLine line;
    Point origin;
    float line_height = 0;
    ContentMask content_mask;
    float opacity = 1;
};

// Frame `frame` of a decoded image stretched over `bounds`, its corners rounded, optionally
// grayscaled or tinted.
struct ImagePrimitive {
    Bounds bounds;
    Corners<float> corner_radii;
    std::shared_ptr<const RenderImage> image;
    std::size_t frame = 0;
    ImageTint tint;
    ContentMask content_mask;
    float opacity = 1;
};

// An SVG icon rasterised at the drawn size and used as a mask filled with `color`.
struct SvgPrimitive {
    Bounds bounds;
    SvgSource source;
    Rgba color;
    ContentMask content_mask;
    float opacity = 1;
};

using Primitive = std::variant<QuadPrimitive, ShadowPrimitive, PathPrimitive, TextPrimitive,
                               ImagePrimitive, SvgPrimitive>;

// The primitives of one frame in paint order (insertion order). A window keeps one scene and
// clears it each frame; rasters derived while painting it (blurred shadows, SVG icons at a size,
// scaled or tinted images) are cached with it and dropped when a frame no longer uses them.
class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene& other);  // copies the primitives, not the caches
    Scene& operator=(const Scene& other);
    Scene(Scene&&) noexcept;
    Scene& operator=(Scene&&) noexcept;

    void insert(Primitive primitive);
    std::span<const Primitive> primitives() const { return primitives_; }
    // Forgets the primitives and keeps the caches for the next frame.
    void clear();
    // Exchanges the primitives with `other`; the caches stay.
    void swap_primitives(std::vector<Primitive>& other) { primitives_.swap(other); }
    // Drops every cached raster derived from the image with this id (an image removed from the
    // app's image cache must not live on in a window).
    void forget_image(std::uint64_t image_id);

    // The rasteriser's caches (see detail/scene_render.h).
    detail::SceneRenderCache& render_cache() const { return *cache_; }

private:
    std::vector<Primitive> primitives_;
    std::unique_ptr<detail::SceneRenderCache> cache_;
};

}  // namespace qm::uikit
