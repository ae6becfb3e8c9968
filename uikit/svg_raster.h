#pragma once
// An SVG document drawn once into a pixel canvas and encoded as PNG, for callers that check the
// document themselves and only need the renderer: parse, read its default size, render into a
// W x H RGBA canvas, encode. Safe on any thread (only images in memory, no window resources).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "uikit/geometry.h"

namespace qm::uikit {

// Why a render gave no PNG.
struct SvgRenderError {
    enum class Kind : std::uint8_t {
        Allocation,  // the canvas could not be allocated
        Rendering,   // the renderer stopped partway; `message` is its text
        Encoding,    // the PNG encoder failed; `message` is its text
    };
    Kind kind = Kind::Allocation;
    std::string message;
};

// A parsed document. Animations are not run: the document is drawn as it stands at its start.
class SvgRaster {
public:
    // The document, or the parser's message when it does not parse as SVG.
    static Expected<SvgRaster, std::string> parse(std::span<const std::uint8_t> document);

    SvgRaster(SvgRaster&&) noexcept;
    SvgRaster& operator=(SvgRaster&&) noexcept;
    ~SvgRaster();

    // The size the document gives itself (its outer width and height), in pixels.
    Size default_size() const;
    // PNG bytes of the document scaled into a `width` x `height` canvas (transparent where
    // nothing is drawn).
    Expected<std::vector<std::uint8_t>, SvgRenderError> render_png(std::uint32_t width,
                                                                   std::uint32_t height) const;

private:
    struct State;
    explicit SvgRaster(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qm::uikit
