#pragma once
// Image elements. img() draws an encoded Image (decoded through the app's image cache the first
// time it is drawn) or an already decoded RenderImage, fitted into its box (contain, cover,
// fill, scale-down or none), with the box's corner radii, optionally grayscaled or tinted; when
// the image does not decode, a fallback element is drawn in the box instead (the box keeps its
// style, so a sized image keeps its size). Animated images (GIF, WebP) play: the frame shown
// follows the time since the element was first drawn, and the window is asked for another
// frame while some of the image can be seen (not when it is clipped away or hidden). Without
// an explicit size the box takes the image's size in logical pixels (keeping its aspect ratio
// when one side is given), or the fallback's size.
//
// svg() draws an SVG icon as a mask filled with a colour: the inherited text colour, or the
// text_color set on the element itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "uikit/element.h"
#include "uikit/executor.h"
#include "uikit/image.h"
#include "uikit/style.h"
#include "uikit/styled.h"
#include "uikit/svg.h"

namespace qm::uikit {

// How an image fills its box.
enum class ObjectFit : std::uint8_t {
    Fill,       // stretched to the box
    Contain,    // as large as fits inside the box, proportions kept, centred
    Cover,      // covers the whole box, proportions kept, centred and cut at the box
    ScaleDown,  // Contain, but never larger than the image's own size
    None,       // the image's own size, centred and cut at the box
};

// Builds the element shown when the image does not decode.
using ImageFallback = std::function<AnyElement()>;

// Element state of an animated image, kept under the element's id (or the image's id when
// the element has none): when its playback started.
struct ImageAnimationState {
    std::optional<Instant> started;
};

class Img : public Element, public Styled<Img> {
public:
    explicit Img(Image image);
    explicit Img(std::shared_ptr<const RenderImage> image);
    Img(Img&&) noexcept;
    Img& operator=(Img&&) noexcept;
    ~Img() override;

    Style& style() { return style_; }

    // The element id: the animation's start time is kept under it.
    Img& id(ElementId value) &;
    Img&& id(ElementId value) && { return std::move(id(std::move(value))); }
    Img& object_fit(ObjectFit fit) &;
    Img&& object_fit(ObjectFit fit) && { return std::move(object_fit(fit)); }
    // Draws the image in shades of gray.
    Img& grayscale(bool on = true) &;
    Img&& grayscale(bool on = true) && { return std::move(grayscale(on)); }
    // Paints every pixel in `color`, keeping the pixel's alpha.
    Img& tint(Rgba color) &;
    Img&& tint(Rgba color) && { return std::move(tint(color)); }
    // Drawn in the image's box instead of the image when it does not decode.
    Img& with_fallback(ImageFallback fallback) &;
    Img&& with_fallback(ImageFallback fallback) && {
        return std::move(with_fallback(std::move(fallback)));
    }

    std::optional<ElementId> id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::variant<Image, std::shared_ptr<const RenderImage>> source_;
    Style style_;
    std::optional<ElementId> id_;
    ObjectFit fit_ = ObjectFit::Contain;
    ImageTint tint_;
    ImageFallback fallback_;
    // Per-frame results.
    std::shared_ptr<const RenderImage> decoded_;
    AnyElement replacement_;
    std::size_t frame_ = 0;
};

// An image element for an encoded image or a decoded one.
Img img(Image image);
Img img(std::shared_ptr<const RenderImage> image);

class Svg : public Element, public Styled<Svg> {
public:
    Svg();
    Svg(Svg&&) noexcept;
    Svg& operator=(Svg&&) noexcept;
    ~Svg() override;

    Style& style() { return style_; }

    // The icon drawn.
    Svg& path(SvgSource source) &;
    Svg&& path(SvgSource source) && { return std::move(path(std::move(source))); }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    Style style_;
    std::optional<SvgSource> source_;
};

// An SVG icon element; size it with the style (w/h/size) and colour it with text_color.
Svg svg();

}  // namespace qm::uikit
