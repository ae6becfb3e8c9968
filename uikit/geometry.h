#pragma once
// Points, sizes, rectangles, per-edge and per-corner values in logical pixels (floats). The
// y axis grows downwards; a window's origin is its top-left corner.

#include <algorithm>
#include <cmath>
#include <optional>

namespace qm::uikit {

struct Point {
    float x = 0;
    float y = 0;

    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(float f) const { return {x * f, y * f}; }
    Point& operator+=(Point o) { return *this = *this + o; }
    Point& operator-=(Point o) { return *this = *this - o; }
};

struct Size {
    float width = 0;
    float height = 0;

    bool operator==(const Size&) const = default;
    Size operator*(float f) const { return {width * f, height * f}; }
    bool is_empty() const { return !(width > 0) || !(height > 0); }
};

// A rectangle: origin (top-left) and size.
struct Bounds {
    Point origin;
    Size size;

    bool operator==(const Bounds&) const = default;

    static Bounds from_corners(Point top_left, Point bottom_right) {
        return {top_left, {bottom_right.x - top_left.x, bottom_right.y - top_left.y}};
    }
    // A rectangle of `size` centred on `center`.
    static Bounds centered_at(Point center, Size size) {
        return {{center.x - size.width / 2, center.y - size.height / 2}, size};
    }

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    Point top_left() const { return origin; }
    Point top_right() const { return {right(), top()}; }
    Point bottom_left() const { return {left(), bottom()}; }
    Point bottom_right() const { return {right(), bottom()}; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }

    // Half-open containment: the right and bottom edges belong to the next rectangle.
    bool contains(Point p) const {
        return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
    }
    bool intersects(const Bounds& o) const {
        return left() < o.right() && o.left() < right() && top() < o.bottom() && o.top() < bottom();
    }
    // The overlap of two rectangles; an empty rectangle (size 0) when they do not overlap.
    Bounds intersect(const Bounds& o) const {
        float l = std::max(left(), o.left());
        float t = std::max(top(), o.top());
        float r = std::min(right(), o.right());
        float b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, b - t)}};
    }
    Bounds offset(Point by) const { return {origin + by, size}; }
    Bounds inset(float by) const {
        return {{origin.x + by, origin.y + by},
                {std::max(0.0f, size.width - 2 * by), std::max(0.0f, size.height - 2 * by)}};
    }
    Bounds dilate(float by) const {
        return {{origin.x - by, origin.y - by}, {size.width + 2 * by, size.height + 2 * by}};
    }
};

// One value per edge, in CSS order.
template <class T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};

    bool operator==(const Edges&) const = default;
    static Edges all(T v) { return {v, v, v, v}; }
};

// One value per corner, clockwise from the top-left.
template <class T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};

    bool operator==(const Corners&) const = default;
    static Corners all(T v) { return {v, v, v, v}; }
};

}  // namespace qm::uikit
