#include "ui/editor/editor_image_viewer.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/model/editor_image_math.h"
#include "ui/editor/model/editor_style.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/image.h"
#include "uikit/img_element.h"
#include "uikit/scene.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

namespace {

// Pixels a wheel line counts for the zoom.
constexpr float kImageWheelLinePx = 16.0f;

// The encoded image of each editor window, kept between frames so that the app's image cache
// decodes the bytes of a load once (an App global, keyed by the window's entity; an entry goes
// with its window).
struct ImageViewerImages {
    struct Entry {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::optional<uikit::Image> image;
    };
    std::map<uikit::EntityId, Entry> entries;
};

// The encoded image of the window's current bytes; none when their format is unknown.
std::optional<uikit::Image> image_viewer_image(EditorWindow& editor, Context<EditorWindow>& cx) {
    uikit::App& app = cx.app();
    if (!app.has_global<ImageViewerImages>()) {
        app.set_global(ImageViewerImages{});
    }
    const uikit::EntityId id = cx.entity().id();
    const std::vector<std::uint8_t>& bytes = *editor.image_bytes;
    auto& entries = app.global<ImageViewerImages>().entries;
    auto found = entries.find(id);
    if (found == entries.end()) {
        found = entries.emplace(id, ImageViewerImages::Entry{}).first;
        cx.on_release([id](EditorWindow&, uikit::App& a) {
              if (a.has_global<ImageViewerImages>()) {
                  a.global<ImageViewerImages>().entries.erase(id);
              }
          }).detach();
    }
    ImageViewerImages::Entry& entry = found->second;
    if (entry.data != bytes.data() || entry.size != bytes.size()) {
        entry.data = bytes.data();
        entry.size = bytes.size();
        if (editor.image_format) {
            entry.image = uikit::Image(bytes, *editor.image_format);
        } else if (auto detected = uikit::Image::from_bytes(bytes)) {
            entry.image = std::move(*detected);
        } else {
            entry.image.reset();
        }
    }
    return entry.image;
}

ImageFrameMetrics image_viewer_metrics(const EditorWindow& editor) {
    return ImageFrameMetrics{
        .header_height = editor_dock_token("headerHeight", 36),
        .page_tabs_height = editor_dock_token("pageTabsHeight", 40),
        .footer_height = editor_dock_token("footerHeight", 50),
        .content_padding_x = editor_dock_token("contentPaddingX", 16),
        .content_padding_y = editor_dock_token("contentPaddingY", 12),
        .control_height = editor_dock_token("controlHeight", 30),
        .content_gap = editor_dock_token("contentGap", 10),
        .small_font_size = editor.theme_snapshot.typography.small_font_size,
        .viewport_min_height = editor_dock_token("imageViewportMinHeight", 100),
    };
}

bool image_viewer_size_usable(const EditorWindow& editor) {
    return editor.image_size && editor.image_size->width != 0 && editor.image_size->height != 0;
}

AnyElement image_viewer_unavailable(const EditorWindow& editor) {
    return content_empty_state(
        editor, "image-unavailable", "image", 28,
        std::string(process_ui_text("图片无法读取，原始内容仍会保留。",
                                    "Image unavailable; the original content is retained.")));
}

// The checkerboard behind the image; its layout also records where the viewport lies.
AnyElement image_viewer_checkerboard(const EditorWindow& editor) {
    const float cell = editor_dock_token("imageCheckerSize", 20) / 2.0f;
    const uikit::Rgba color = theme_color_hsla(editor.palette().secondary);
    std::shared_ptr<ImageViewportBounds> viewport = editor.image_view.viewport;
    return uikit::canvas(
               [viewport](uikit::Bounds bounds, Window&, uikit::App&) {
                   if (!viewport) {
                       return;
                   }
                   std::lock_guard lock(viewport->mutex);
                   viewport->valid = true;
                   viewport->x = bounds.origin.x;
                   viewport->y = bounds.origin.y;
                   viewport->width = bounds.size.width;
                   viewport->height = bounds.size.height;
               },
               [cell, color](uikit::Bounds bounds, Window& window, uikit::App&) {
                   if (!(cell > 0.0f)) {
                       return;
                   }
                   const int rows = static_cast<int>(std::ceil(bounds.size.height / cell));
                   const int columns = static_cast<int>(std::ceil(bounds.size.width / cell));
                   window.with_content_mask(uikit::ContentMask{bounds}, [&] {
                       for (int i = 0; i < rows; ++i) {
                           for (int j = (i % 2 == 0) ? 0 : 1; j < columns; j += 2) {
                               window.paint_quad(uikit::fill(
                                   uikit::Bounds{{bounds.origin.x + cell * static_cast<float>(j),
                                                  bounds.origin.y + cell * static_cast<float>(i)},
                                                 {cell, cell}},
                                   color));
                           }
                       }
                   });
               })
        .absolute()
        .inset(px(0));
}

Div image_viewer_tool(EditorWindow& editor, const std::string& id, std::string label,
                      Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    Div button =
        editor_button(editor, id, std::move(label), theme_color_hsla(palette.text),
                      theme_color_hsla(palette.surface), theme_color_hsla(palette.hover), cx);
    button.h(px(editor_dock_token("contentTabHeight", 27)))
        .px_(px(editor_dock_token("imageToolPaddingX", 7)))
        .on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& w,
                                                    uikit::App&) { w.stop_propagation(); });
    return button;
}

AnyElement image_viewer_toolbar(EditorWindow& editor, float fit, Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    Div fit_button =
        image_viewer_tool(editor, "image-fit", std::string(process_ui_text("适配", "Fit")), cx);
    fit_button.on_click(cx.listener(
        [fit](EditorWindow& e, const uikit::ClickEvent&, Window&, Context<EditorWindow>& ecx) {
            e.image_view.zoom = fit;
            e.image_view.pan_x = 0;
            e.image_view.pan_y = 0;
            ecx.notify();
        }));
    Div native = image_viewer_tool(editor, "image-native", "1:1", cx);
    native.on_click(cx.listener(
        [](EditorWindow& e, const uikit::ClickEvent&, Window&, Context<EditorWindow>& ecx) {
            e.image_view.zoom = 1.0f;
            e.image_view.pan_x = 0;
            e.image_view.pan_y = 0;
            ecx.notify();
        }));
    Div minus = image_viewer_tool(editor, "image-minus", "\u2212", cx);
    minus.on_click(cx.listener(
        [](EditorWindow& e, const uikit::ClickEvent&, Window&, Context<EditorWindow>& ecx) {
            e.image_view.zoom = image_zoom_out(e.image_view.zoom);
            ecx.notify();
        }));
    Div plus = image_viewer_tool(editor, "image-plus", "+", cx);
    plus.on_click(cx.listener(
        [](EditorWindow& e, const uikit::ClickEvent&, Window&, Context<EditorWindow>& ecx) {
            e.image_view.zoom = image_zoom_in(e.image_view.zoom);
            ecx.notify();
        }));
    Div toolbar = div()
                      .id("image-toolbar")
                      .flex()
                      .flex_row()
                      .items_center()
                      .bg(theme_color_hsla(palette.surface))
                      .border(1.0f)
                      .border_color(theme_color_hsla(palette.border))
                      .rounded(editor_dock_token("contentCardRadius", 6))
                      .py(px(editor_dock_token("imageToolbarPaddingY", 5)))
                      .px_(px(editor_dock_token("imageToolbarPaddingX", 6)))
                      .gap(px(editor_dock_token("imageToolbarGap", 3)))
                      .child(std::move(fit_button))
                      .child(std::move(native))
                      .child(std::move(minus))
                      .child(std::move(plus))
                      .child(div()
                                 .id("image-zoom-percent")
                                 .flex()
                                 .justify_center()
                                 .min_w(px(editor_dock_token("imagePercentMinWidth", 38)))
                                 .text_size(editor.theme_snapshot.typography.small_font_size)
                                 .text_color(theme_color_hsla(palette.text_muted))
                                 .child(uikit::text(image_zoom_percent_text(
                                     editor.image_view.zoom.value_or(1.0f)))));
    return div()
        .absolute()
        .left(px(0))
        .right(px(0))
        .bottom(px(editor_dock_token("imageToolbarOffset", 10)))
        .flex()
        .flex_row()
        .justify_center()
        .child(std::move(toolbar));
}

}  // namespace

void image_viewer_wheel(EditorWindow& editor, const uikit::ScrollWheelEvent& event, Window& window,
                        Context<EditorWindow>& cx) {
    window.stop_propagation();
    const float delta_y = event.delta.pixel_delta(kImageWheelLinePx).y;
    std::optional<ImageVector> pointer;
    float width = 0;
    float height = 0;
    if (const auto& viewport = editor.image_view.viewport) {
        std::lock_guard lock(viewport->mutex);
        if (viewport->valid) {
            pointer = ImageVector{event.position.x - viewport->x, event.position.y - viewport->y};
            width = viewport->width;
            height = viewport->height;
        }
    }
    image_wheel(editor.image_view, delta_y, pointer, width, height);
    cx.notify();
}

AnyElement render_image_viewer(EditorWindow& editor, Window&, float drawable_width,
                               float drawable_height, Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    const ImageFrameMetrics metrics = image_viewer_metrics(editor);
    const float viewport_width = image_viewport_width(drawable_width, metrics);
    const float viewport_height = image_viewport_height(drawable_height, metrics);
    Div page =
        div()
            .id("editor-image-viewer")
            .flex()
            .flex_col()
            .w_full()
            .gap(px(metrics.content_gap))
            .child(muted_note(editor, std::string(process_ui_text(
                                          "滚轮缩放，拖动查看，双击适配。图片仅支持修改标题。",
                                          "Scroll to zoom, drag to pan, double-click to "
                                          "fit. Only the title is editable."))));
    std::optional<uikit::Image> image;
    if (editor.image_bytes) {
        image = image_viewer_image(editor, cx);
    }
    if (!image) {
        page.child(image_viewer_unavailable(editor));
        return page;
    }
    if (!image_viewer_size_usable(editor)) {
        page.child(uikit::img(*image)
                       .id(uikit::element_id("image-unsized"))
                       .object_fit(uikit::ObjectFit::Contain)
                       .w_full()
                       .h(px(viewport_height)));
        return page;
    }

    const std::uint32_t image_width = editor.image_size->width;
    const std::uint32_t image_height = editor.image_size->height;
    const float fit = image_fit_zoom(viewport_width, viewport_height, image_width, image_height);
    if (!editor.image_view.zoom) {
        editor.image_view.zoom = fit;
    }
    const ImagePlacement placement =
        place_image(viewport_width, viewport_height, *editor.image_view.zoom,
                    {editor.image_view.pan_x, editor.image_view.pan_y}, image_width, image_height);

    Div viewport = div()
                       .id(std::string(kImageViewportId))
                       .relative()
                       .w_full()
                       .h(px(viewport_height))
                       .flex_none()
                       .bg(theme_color_hsla(palette.surface))
                       .border(1.0f)
                       .border_color(theme_color_hsla(palette.border))
                       .rounded(editor_dock_token("contentCardRadius", 6))
                       .overflow_hidden()
                       .child(image_viewer_checkerboard(editor))
                       .child(uikit::img(*image)
                                  .id(uikit::element_id("image-picture"))
                                  .object_fit(uikit::ObjectFit::Fill)
                                  .absolute()
                                  .left(px(placement.left))
                                  .top(px(placement.top))
                                  .w(px(placement.width))
                                  .h(px(placement.height)))
                       .child(image_viewer_toolbar(editor, fit, cx));
    viewport
        .on_scroll_wheel(
            cx.listener([](EditorWindow& e, const uikit::ScrollWheelEvent& event, Window& w,
                           Context<EditorWindow>& ecx) { image_viewer_wheel(e, event, w, ecx); }))
        .on_mouse_down(uikit::MouseButton::Left,
                       cx.listener([fit](EditorWindow& e, const uikit::MouseDownEvent& event,
                                         Window&, Context<EditorWindow>& ecx) {
                           image_press(e.image_view, static_cast<int>(event.click_count),
                                       {event.position.x, event.position.y}, fit);
                           ecx.notify();
                       }))
        .on_mouse_move(cx.listener([](EditorWindow& e, const uikit::MouseMoveEvent& event, Window&,
                                      Context<EditorWindow>& ecx) {
            const bool held = event.pressed_button == uikit::MouseButton::Left;
            if (image_move(e.image_view, held, {event.position.x, event.position.y})) {
                ecx.notify();
            }
        }))
        .on_mouse_up(uikit::MouseButton::Left,
                     cx.listener([](EditorWindow& e, const uikit::MouseUpEvent&, Window&,
                                    Context<EditorWindow>&) { image_release(e.image_view); }));
    page.child(std::move(viewport));
    return page;
}

}  // namespace qm
