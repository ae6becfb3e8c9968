#pragma once
// The resource budget of an SVG icon, checked on an element tree before the renderer draws it:
// every group, path, image, mask and clip path is a node (at most 8,192, groups nested at most
// 127 deep), and every intermediate pixel buffer the renderer may need (a layer per group with
// opacity, isolation, a blend mode, a mask or a clip path; a mask or clip path; an embedded
// raster) is charged against 32 MiB. Layer bounds are the group's shapes mapped through the
// accumulated transforms and must stay within 1e9 in absolute value.
//
// The tree is our own, read from the same token stream as the markup scan: the renderer keeps
// its parsed tree to itself. It holds only what the budget needs (the element kinds, transforms,
// layer properties from attributes, style attributes and stylesheets, and shape geometry).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::uint64_t kSvgPixelBudget = 33'554'432;
inline constexpr std::uint64_t kSvgInitialPixelBytes = 50'176;
inline constexpr std::uint64_t kSvgLayerBytes = 313'600;
inline constexpr std::uint64_t kSvgMaskBytes = 627'200;
inline constexpr std::uint64_t kSvgClipBytes = 627'200;
inline constexpr std::uint64_t kSvgRasterImageBytes = 37'632;
inline constexpr std::uint64_t kSvgNodeLimit = 8'192;
inline constexpr std::uint32_t kSvgGroupDepthLimit = 127;

// An affine transform [a c e; b d f], as SVG writes matrix(a b c d e f).
struct SvgTransform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This transform applied after `inner` (this x inner).
    SvgTransform operator*(const SvgTransform& inner) const;
    bool operator==(const SvgTransform&) const = default;
};

// An SVG transform list (matrix, translate, scale, rotate, skewX, skewY); none when it does
// not parse. An empty list is the identity.
std::optional<SvgTransform> parse_svg_transform(std::string_view text);

// A bounding box; `empty` until a point is added; `finite` false once a non-finite value was.
struct SvgBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    bool finite = true;

    void add(double x, double y);
    void add(const SvgBox& other);
    // The box of the four corners mapped through `transform`.
    SvgBox mapped(const SvgTransform& transform) const;
};

enum class SvgNodeKind : std::uint8_t {
    Group,  // svg, g, a, switch, and text (flattened into a group of its runs)
    Path,   // a shape, or a run of text
    Image,
    Mask,
    ClipPath,
    Hidden,  // not drawn by itself: defs, gradients, style, metadata, unknown elements
};

struct SvgNode {
    SvgNodeKind kind = SvgNodeKind::Hidden;
    std::string name;  // local, lower-cased
    SvgTransform transform;
    // Layer properties, from attributes, the style attribute and stylesheet rules.
    bool needs_layer = false;
    bool has_filter = false;
    std::optional<std::size_t> mask;       // a Mask node
    std::optional<std::size_t> clip_path;  // a ClipPath node
    // Image nodes: a prepared raster, or an SVG document.
    bool raster = false;
    bool svg_document = false;
    // The drawn content in the node's own coordinates (before its transform).
    SvgBox bounds;
    std::vector<std::size_t> children;
};

struct SvgTree {
    std::vector<SvgNode> nodes;  // nodes[0] is the document root
    bool has_patterns_or_filters = false;
};

// The tree of a document that passed the markup scan.
SvgTree build_svg_tree(std::string_view document);

// What one rasterisation has spent.
struct SvgBudget {
    std::uint64_t pixel_bytes = 0;
    std::uint64_t nodes = 0;
};

Expected<void, std::string> walk_svg_group(SvgBudget& budget, const SvgTree& tree,
                                           std::size_t group, const SvgTransform& parent,
                                           std::uint32_t depth);
Expected<void, std::string> walk_svg_children(SvgBudget& budget, const SvgTree& tree,
                                              std::size_t group, const SvgTransform& transform,
                                              std::uint32_t depth);
Expected<void, std::string> walk_svg_mask(SvgBudget& budget, const SvgTree& tree, std::size_t mask,
                                          const SvgTransform& transform, std::uint32_t depth);
Expected<void, std::string> walk_svg_clip(SvgBudget& budget, const SvgTree& tree, std::size_t clip,
                                          const SvgTransform& transform, std::uint32_t depth);

}  // namespace qm
