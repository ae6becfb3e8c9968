#pragma once
// The flex layout engine: elements register their boxes (style + children, or a measure
// callback for leaves such as text) each frame, then a root is computed within the available
// space and every box's bounds read back. CSS flexbox semantics for what Style holds (row and
// column directions incl. reverse, wrap with align-content, gaps, grow/shrink/basis, min/max,
// automatic minimum sizes, baselines, absolute children), plus a grid of N equal columns.
// Sizes are border-box; borders count as padding. Pure C++, no Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "uikit/geometry.h"
#include "uikit/style.h"

namespace qm::uikit {

// A node of the current frame's layout tree; valid until the next clear().
using LayoutId = std::uint32_t;

// The space a box may take along one axis: a definite size, or the box's min-content or
// max-content size (shrink-to-fit as narrow as possible, or without any wrapping).
struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;  // Definite only

    bool operator==(const AvailableSpace&) const = default;
    static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    bool is_definite() const { return kind == Kind::Definite; }
};

// What a measured leaf is asked: sizes already fixed by the layout (content box, without
// padding and borders), and the space available to its content along each axis.
struct MeasureInput {
    std::optional<float> known_width;
    std::optional<float> known_height;
    AvailableSpace available_width;
    AvailableSpace available_height;
};

// A measured leaf's content size and its first baseline measured from the content's top.
struct MeasureResult {
    Size size;
    std::optional<float> baseline;
};

// Sizes a leaf's content (text wraps to a definite available width).
using MeasureFn = std::function<MeasureResult(const MeasureInput&)>;

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(LayoutEngine&&) noexcept;
    LayoutEngine& operator=(LayoutEngine&&) noexcept;

    // Forgets every node (start of a frame); keeps the memory for the next frame.
    void clear();
    // A box with `children` (registered earlier this frame, each at most once); rems resolve
    // with `rem_size`.
    LayoutId request_layout(const Style& style, float rem_size, std::span<const LayoutId> children);
    // A leaf whose content size `measure` gives.
    LayoutId request_measured_layout(const Style& style, float rem_size, MeasureFn measure);
    // Lays out the tree under `root` within `available` (an infinite component means
    // max-content along that axis). The root's percentages resolve against `available`; an
    // auto-sized root takes its content size (its width at most the available width, as a
    // shrink-to-fit box). Any number of roots per frame.
    void compute_layout(LayoutId root, Size available);
    // The same with an explicit kind of available space per axis.
    void compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height);
    // The border box of a node relative to its root's origin (0,0); empty for an unknown id.
    Bounds layout_bounds(LayoutId id) const;
    // The extent of a node's content incl. its padding and borders, measured from its top-left
    // (the scroll range of a scroll container is content_size - its size).
    Size content_size(LayoutId id) const;
    // The first baseline of a node from its top: its own when measured, else that of its first
    // child (in a row, of the first child aligned by baseline), synthesized from that child's
    // bottom edge when it has none; nullopt for a box without children or baseline.
    std::optional<float> baseline(LayoutId id) const;
    // How many nodes this frame holds.
    std::size_t node_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::uikit
