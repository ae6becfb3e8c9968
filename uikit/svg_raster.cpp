/*
 * Parses an SVG document with librsvg and draws it through cairo into an in-memory canvas that
 * comes back as PNG bytes. Parsing yields an object that owns the librsvg handle, which sizing and
 * rendering then use. The C objects sit in unique_ptrs with matching release functions, so early
 * error returns free them too.
 */
#include "uikit/svg_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::uikit {

namespace {

struct HandleRelease {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
// unique_ptr skips its deleter for null, so the error pointer can be wrapped even when the call
// succeeded and left it null.
struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleRelease>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using CairoContext = std::unique_ptr<cairo_t, ContextRelease>;
using Error = std::unique_ptr<GError, ErrorRelease>;

// The text is copied, so it stays usable after the GError is freed. A null error or an empty
// message gives `otherwise`.
std::string message_of(const GError* error, std::string_view otherwise) {
    if (error != nullptr && error->message != nullptr && *error->message != '\0')
        return error->message;
    return std::string(otherwise);
}

// Cairo calls this for successive chunks of output, with `closure` being the vector given to the
// stream writer. Chunks of 8 and then 25 bytes leave 33 in it.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    auto& png = *static_cast<std::vector<std::uint8_t>*>(closure);
    png.insert(png.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

struct SvgRaster::State {
    Handle handle;
};

SvgRaster::SvgRaster(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defaulted here because unique_ptr needs State to be complete to
// delete it. A moved-from object has a null state_, so it may only be assigned to or destroyed.
SvgRaster::SvgRaster(SvgRaster&&) noexcept = default;
SvgRaster& SvgRaster::operator=(SvgRaster&&) noexcept = default;
SvgRaster::~SvgRaster() = default;

Expected<SvgRaster, std::string> SvgRaster::parse(std::span<const std::uint8_t> document) {
    // No base file or URL: without one the renderer resolves no reference but data: URIs, so
    // it never reads a file or the network whatever the document names.
    GError* raw_error = nullptr;
    Handle handle(rsvg_handle_new_from_data(document.data(), document.size(), &raw_error));
    const Error error(raw_error);
    if (!handle)
        return std::unexpected(message_of(error.get(), "the document is not a valid SVG document"));
    auto state = std::make_unique<State>();
    state->handle = std::move(handle);
    return SvgRaster(std::move(state));
}

// A width and height of 100% with a viewBox of 0 0 24 12 give 24 x 12. With neither a pixel size
// nor a viewBox the result is a default Size.
Size SvgRaster::default_size() const {
    double width = 0;
    double height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(state_->handle.get(), &width, &height))
        return {static_cast<float>(width), static_cast<float>(height)};
    // Relative sizes (percentages) have no pixels of their own: the viewBox is the size then.
    gboolean has_view_box = FALSE;
    RsvgRectangle view_box{};
    rsvg_handle_get_intrinsic_dimensions(state_->handle.get(), nullptr, nullptr, nullptr, nullptr,
                                         &has_view_box, &view_box);
    if (has_view_box)
        return {static_cast<float>(view_box.width), static_cast<float>(view_box.height)};
    return {};
}

Expected<std::vector<std::uint8_t>, SvgRenderError> SvgRaster::render_png(
    std::uint32_t width, std::uint32_t height) const {
    // Such sizes are reported as Allocation with an empty message. The upper bound also keeps the
    // casts to int in range.
    if (width == 0 || height == 0 || width > 32'767 || height > 32'767)
        return std::unexpected(SvgRenderError{SvgRenderError::Kind::Allocation, {}});
    // A new image surface is cleared to transparent.
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                     static_cast<int>(height)));
    // Cairo does not return null on failure but a surface in an error state, so the status is what
    // must be tested.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::unexpected(SvgRenderError{SvgRenderError::Kind::Allocation, {}});
    {
        // The inner block destroys the context before the surface is flushed and encoded.
        const CairoContext context(cairo_create(surface.get()));
        if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY)
            return std::unexpected(SvgRenderError{SvgRenderError::Kind::Allocation, {}});
        // The document is scaled to this rectangle: a 24 x 24 one rendered at 48 x 48 is drawn at
        // twice its size.
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        GError* raw_error = nullptr;
        const bool drawn =
            rsvg_handle_render_document(state_->handle.get(), context.get(), &viewport, &raw_error);
        const Error error(raw_error);
        if (!drawn) {
            // A half-drawn picture is no picture: the caller gets the renderer's reason.
            if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY)
                return std::unexpected(SvgRenderError{SvgRenderError::Kind::Allocation, {}});
            return std::unexpected(SvgRenderError{SvgRenderError::Kind::Rendering,
                                                  message_of(error.get(), "no reason given")});
        }
    }
    // Completes any pending drawing before the pixels are read.
    cairo_surface_flush(surface.get());
    std::vector<std::uint8_t> png;
    const cairo_status_t written =
        cairo_surface_write_to_png_stream(surface.get(), append_png, &png);
    if (written != CAIRO_STATUS_SUCCESS)
        return std::unexpected(
            SvgRenderError{SvgRenderError::Kind::Encoding, cairo_status_to_string(written)});
    return png;
}

}  // namespace qm::uikit
