#include "ui/widgets/native_canvas_paint.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/util/atomic_file.h"
#include "ui/widgets/native_canvas_ime.h"
#include "ui/widgets/text_edit.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/scene.h"
#include "uikit/text_element.h"

namespace qm::widgets {

namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::Point;
using uikit::Size;
using uikit::Window;

// ----- Pictures by path, shared by the App's canvases

struct CanvasImageEntry {
    CanvasImageState state = CanvasImageState::Loading;
    std::optional<uikit::Image> image;
    // The canvases that asked for it and have not let go.
    std::vector<uikit::WeakEntity<NativeCanvas>> holders;
    std::vector<uikit::WeakEntity<NativeCanvas>> waiting;
};

struct CanvasImageLoads {
    std::map<std::string, std::shared_ptr<CanvasImageEntry>> entries;
};

CanvasImageLoads& paint_image_loads(App& app) {
    if (!app.has_global<CanvasImageLoads>())
        app.set_global(CanvasImageLoads{});
    return app.global<CanvasImageLoads>();
}

// The file's picture, read on a background thread.
Expected<uikit::Image, std::string> paint_read_image(const std::string& path) {
    auto bytes = read_file_if_exists(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (!*bytes)
        return std::unexpected("no such file");
    return uikit::Image::from_bytes(std::vector<std::uint8_t>((*bytes)->begin(), (*bytes)->end()));
}

uikit::Task<void> paint_load_image_task(std::string path, std::weak_ptr<CanvasImageEntry> weak,
                                        uikit::AsyncApp cx) {
    auto reading = cx.app().background().spawn([path] { return paint_read_image(path); });
    Expected<uikit::Image, std::string> read = co_await reading;
    std::shared_ptr<CanvasImageEntry> entry = weak.lock();
    if (!entry)
        co_return;  // every canvas let go of it meanwhile
    if (read && cx.app().image_cache().get(*read)) {
        entry->state = CanvasImageState::Loaded;
        entry->image = std::move(*read);
    } else {
        entry->state = CanvasImageState::Failed;
    }
    std::vector<uikit::WeakEntity<NativeCanvas>> waiting = std::move(entry->waiting);
    for (const uikit::WeakEntity<NativeCanvas>& canvas : waiting)
        (void)canvas.update(cx.app(), [](NativeCanvas&, Context<NativeCanvas>& c) { c.notify(); });
}

std::optional<uikit::Image> paint_loaded_image(App& app, const std::string& path) {
    CanvasImageLoads& loads = paint_image_loads(app);
    auto found = loads.entries.find(path);
    if (found == loads.entries.end() || found->second->state != CanvasImageState::Loaded)
        return std::nullopt;
    return found->second->image;
}

}  // namespace

namespace {

void paint_forget_image(App& app, CanvasImageLoads& loads,
                        std::map<std::string, std::shared_ptr<CanvasImageEntry>>::iterator it) {
    if (it->second->image)
        app.image_cache().remove(it->second->image->id());
    loads.entries.erase(it);
}

}  // namespace

std::optional<uikit::Image> request_canvas_image(App& app, const std::string& path,
                                                 uikit::WeakEntity<NativeCanvas> canvas) {
    CanvasImageLoads& loads = paint_image_loads(app);
    std::shared_ptr<CanvasImageEntry>& entry = loads.entries[path];
    if (!entry) {
        entry = std::make_shared<CanvasImageEntry>();
        app.spawn([path, weak = std::weak_ptr<CanvasImageEntry>(entry)](uikit::AsyncApp& cx) {
               return paint_load_image_task(path, weak, cx);
           })
            .detach();
    }
    entry->holders.push_back(canvas);
    if (entry->state == CanvasImageState::Loading)
        entry->waiting.push_back(std::move(canvas));
    return entry->image;
}

void release_canvas_image(App& app, const std::string& path,
                          const uikit::WeakEntity<NativeCanvas>& canvas) {
    CanvasImageLoads& loads = paint_image_loads(app);
    auto found = loads.entries.find(path);
    if (found == loads.entries.end())
        return;
    std::vector<uikit::WeakEntity<NativeCanvas>>& holders = found->second->holders;
    auto holder = std::find(holders.begin(), holders.end(), canvas);
    if (holder != holders.end())
        holders.erase(holder);
    if (holders.empty())
        paint_forget_image(app, loads, found);
}

void release_dropped_canvas_images(App& app) {
    CanvasImageLoads& loads = paint_image_loads(app);
    for (auto it = loads.entries.begin(); it != loads.entries.end();) {
        std::vector<uikit::WeakEntity<NativeCanvas>>& holders = it->second->holders;
        std::erase_if(holders, [](const uikit::WeakEntity<NativeCanvas>& h) {
            return !h.upgrade().has_value();
        });
        auto next = std::next(it);
        if (holders.empty())
            paint_forget_image(app, loads, it);
        it = next;
    }
}

std::optional<CanvasImageState> canvas_image_state(App& app, const std::string& path) {
    CanvasImageLoads& loads = paint_image_loads(app);
    auto found = loads.entries.find(path);
    if (found == loads.entries.end())
        return std::nullopt;
    return found->second->state;
}

// ----- Geometry helpers

const LayoutLine* canvas_line_at(const CanvasLayout& layout, std::size_t offset) {
    if (layout.lines.empty())
        return nullptr;
    auto it =
        std::upper_bound(layout.lines.begin(), layout.lines.end(), offset,
                         [](std::size_t p, const LayoutLine& line) { return p < line.start; });
    if (it == layout.lines.begin())
        return &layout.lines.front();
    return &*(it - 1);
}

CanvasCaretPoint canvas_caret_point_at(const CanvasLayout& layout, std::string_view text,
                                       std::size_t offset) {
    const LayoutLine* line = canvas_line_at(layout, offset);
    if (line == nullptr)
        return CanvasCaretPoint{0, 0, 20};
    return canvas_caret_point(layout, text, offset, *line);
}

namespace {

uikit::Rgba paint_color(const uikit::Hsla& c) {
    return c.to_rgba();
}

// The lines whose box meets the vertical range [top, bottom) of layout coordinates.
std::pair<std::size_t, std::size_t> paint_visible_lines(const CanvasLayout& layout, float top,
                                                        float bottom) {
    auto first = std::partition_point(
        layout.lines.begin(), layout.lines.end(),
        [top](const LayoutLine& line) { return line.top + line.height < top; });
    auto last = std::partition_point(
        first, layout.lines.end(), [bottom](const LayoutLine& line) { return line.top <= bottom; });
    // The lines of a table's cells stand side by side, so their tops do not grow line by line:
    // a table the range meets is taken whole.
    while (first != layout.lines.begin() && std::prev(first)->cell_columns)
        --first;
    while (last != layout.lines.end() && last->cell_columns)
        ++last;
    if (last < first)
        last = first;
    return {static_cast<std::size_t>(first - layout.lines.begin()),
            static_cast<std::size_t>(last - layout.lines.begin())};
}

float paint_item_y(const LayoutItem& item) {
    return std::visit([](const auto& it) { return it.y; }, item);
}
float paint_item_height(const LayoutItem& item) {
    return std::visit([](const auto& it) { return it.height; }, item);
}

Json paint_number(float v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json paint_bounds_json(const Bounds& b) {
    Json out = Json::object();
    out["x"] = paint_number(b.origin.x);
    out["y"] = paint_number(b.origin.y);
    out["width"] = paint_number(b.size.width);
    out["height"] = paint_number(b.size.height);
    return out;
}

Json paint_pair(std::size_t a, std::size_t b) {
    Json out = Json::array();
    out.push_back(a);
    out.push_back(b);
    return out;
}

// Objects as the layout sees them through a running composition.
std::vector<std::pair<std::size_t, std::size_t>> paint_object_ranges(const NativeCanvas& canvas) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const CanvasObject& object : canvas.objects) {
        if (!canvas.composition) {
            out.emplace_back(object.start, object.end);
            continue;
        }
        const CompositionEdit& c = *canvas.composition;
        if (object.start >= c.old_end)
            out.emplace_back(object.start - c.old_end + c.new_end,
                             object.end - c.old_end + c.new_end);
        else if (object.end <= c.old_start)
            out.emplace_back(object.start, object.end);
    }
    return out;
}

// The label box of an object: its label on one line, centred vertically, clipped.
AnyElement paint_label_box(const std::string& label, float width, float height) {
    return uikit::div()
        .flex_row()
        .items_center()
        .overflow_hidden()
        .w(uikit::px(width))
        .h(uikit::px(height))
        .pl(uikit::px(5))
        .pr(uikit::px(5))
        .child(uikit::text(canvas_label_line(label)));
}

}  // namespace

// ----- Scrolling, range bounds

namespace {

// The scroll that shows the caret when it is to be revealed, before the content's clamp.
float paint_wanted_scroll(const NativeCanvas& canvas, const CanvasLayout& layout,
                          float viewport_height) {
    float s = canvas.scroll_y;
    if (canvas.reveal_caret) {
        const CanvasCaretPoint caret =
            canvas_caret_point_at(layout, canvas.edit.text, canvas.caret());
        if (caret.top < s)
            s = caret.top;
        else if (caret.top + caret.height > s + viewport_height)
            s = caret.top + caret.height - viewport_height;
    }
    return std::max(s, 0.0f);
}

// scroll_canvas_caret_into_view on the cached layout, laid out first as far as it needs: the
// caret's line, and the lines down past the bottom of the view it scrolls to, so that the clamp
// to the content's height is the clamp a whole layout gives.
void paint_scroll_caret_into_view(NativeCanvas& canvas, uikit::TextSystem& text_system,
                                  float viewport_height) {
    if (canvas.reveal_caret)
        canvas_layout_through_offset(canvas, text_system, canvas.caret());
    const float wanted = paint_wanted_scroll(canvas, *canvas.layout, viewport_height);
    canvas_layout_through_y(canvas, text_system, wanted + viewport_height);
    scroll_canvas_caret_into_view(canvas, *canvas.layout, viewport_height);
}

}  // namespace

float scroll_canvas_caret_into_view(NativeCanvas& canvas, const CanvasLayout& layout,
                                    float viewport_height) {
    const float s = paint_wanted_scroll(canvas, layout, viewport_height);
    canvas.scroll_y = std::min(std::max(layout.height - viewport_height, 0.0f), s);
    return canvas.scroll_y;
}

std::optional<Bounds> canvas_range_bounds(NativeCanvas& canvas, Utf16Range range,
                                          Bounds element_bounds, Window& window) {
    const ByteRange bytes = utf16_range_to_utf8(canvas.edit.text, range.start, range.end);
    if (!canvas.layout) {
        // Asked between a change and its frame: what the range needs, the rest in later frames.
        const float width = element_bounds.size.width;
        canvas.layout = canvas.layout_memo
                            ? layout_canvas_partially(
                                  canvas, *canvas.layout_memo, window.text_system(), width,
                                  CanvasLayoutGoal{std::max(bytes.start, bytes.end),
                                                   canvas.scroll_y + element_bounds.size.height, 0})
                            : layout_canvas(canvas, window.text_system(), width);
    }
    canvas_layout_through_offset(canvas, window.text_system(), std::max(bytes.start, bytes.end));
    paint_scroll_caret_into_view(canvas, window.text_system(), element_bounds.size.height);
    const CanvasLayout& layout = *canvas.layout;
    const CanvasCaretPoint s = canvas_caret_point_at(layout, canvas.edit.text, bytes.start);
    const CanvasCaretPoint e = canvas_caret_point_at(layout, canvas.edit.text, bytes.end);
    const float width =
        s.top == e.top ? std::min(std::max(e.x - s.x, 1.0f), element_bounds.size.width) : 1.0f;
    const float height = std::min(s.height, element_bounds.size.height);
    Point origin{element_bounds.left() + s.x, element_bounds.top() + s.top - canvas.scroll_y};
    origin.x = std::max(origin.x, element_bounds.left());
    origin.y = std::max(origin.y, element_bounds.top());
    origin.x = std::min(origin.x, std::max(element_bounds.left(), element_bounds.right() - 1));
    origin.y =
        std::min(origin.y, std::max(element_bounds.top(), element_bounds.bottom() - s.height));
    return Bounds{origin, {width, height}};
}

// ----- Prepaint

void build_canvas_image_elements(const NativeCanvas& canvas, Bounds bounds,
                                 CanvasPrepaintState& state, Window& window, App& app) {
    if (!canvas.layout)
        return;
    const CanvasLayout& layout = *canvas.layout;
    const auto [first, last] =
        paint_visible_lines(layout, canvas.scroll_y, canvas.scroll_y + bounds.size.height);
    window.with_content_mask(uikit::ContentMask{bounds}, [&] {
        for (std::size_t l = first; l < last; ++l) {
            const LayoutLine& line = layout.lines[l];
            for (std::size_t i = line.items_start; i < line.items_end; ++i) {
                const auto* item = std::get_if<LayoutObjectItem>(&layout.items[i]);
                if (item == nullptr || item->object_index >= canvas.objects.size())
                    continue;
                const float top = bounds.top() + item->y - canvas.scroll_y;
                if (top + item->height < bounds.top() || top > bounds.bottom())
                    continue;
                const CanvasObject& object = canvas.objects[item->object_index];
                const float w = item->width;
                const float h = item->height;
                // A label is written in the canvas's text colour.
                uikit::Div box = uikit::div().w(uikit::px(w)).h(uikit::px(h)).overflow_hidden();
                box.text_color(canvas.colors.text);
                // Built in place: assigning `std::move(box).child(...)` back to `box` would
                // move the box into itself and lose its children.
                if (!object.sizing)
                    box.border(1).border_color(paint_color(canvas.colors.border)).rounded(3);
                if (object.image_path) {
                    std::optional<uikit::Image> image;
                    auto known = canvas.image_sizes.find(*object.image_path);
                    if (known != canvas.image_sizes.end())
                        image = known->second.image;
                    else
                        image = paint_loaded_image(app, *object.image_path);
                    if (image) {
                        const std::string label = object.label;
                        box.child(uikit::img(*image)
                                      .size_full()
                                      .object_fit(object.sizing ? uikit::ObjectFit::Fill
                                                                : uikit::ObjectFit::Contain)
                                      .with_fallback(
                                          [label, w, h] { return paint_label_box(label, w, h); }));
                    } else {
                        box.child(paint_label_box(object.label, w, h));
                    }
                } else {
                    box.child(paint_label_box(object.label, w, h));
                }
                AnyElement element(std::move(box));
                element.prepaint_as_root({bounds.left() + item->x, top}, {w, h}, window, app);
                state.children.emplace_back(i, std::move(element));
            }
        }
    });
}

CanvasPrepaintState prepaint_native_canvas(NativeCanvas& canvas, Bounds bounds, Window& window,
                                           Context<NativeCanvas>& cx, CanvasLayoutMemo* memo) {
    App& app = cx.app();
    // 1. Pictures.
    std::set<std::string> wanted;
    for (const CanvasObject& object : canvas.objects) {
        if (object.image_path)
            wanted.insert(*object.image_path);
    }
    release_dropped_canvas_images(app);
    for (const std::string& path : canvas.image_loads) {
        if (wanted.contains(path))
            continue;
        release_canvas_image(app, path, cx.weak_entity());
        if (canvas.image_sizes.erase(path) > 0)
            drop_canvas_layout(canvas);
    }
    for (const std::string& path : wanted) {
        std::optional<uikit::Image> image;
        if (canvas.image_loads.contains(path))
            image = paint_loaded_image(app, path);
        else
            image = request_canvas_image(app, path, cx.weak_entity());
        if (!image)
            continue;
        auto known = canvas.image_sizes.find(path);
        if (known != canvas.image_sizes.end() && known->second.image == *image)
            continue;
        auto decoded = app.image_cache().get(*image);
        if (!decoded)
            continue;
        const Size natural = (*decoded)->size();
        if (std::isfinite(natural.width) && std::isfinite(natural.height) && natural.width >= 0 &&
            natural.height >= 0) {
            canvas.image_sizes.insert_or_assign(
                path, CanvasImageSize{*image, natural.width, natural.height});
            drop_canvas_layout(canvas);
        }
    }
    canvas.image_loads = std::move(wanted);
    // 2. Layout.
    if (canvas.layout && canvas.layout->width != bounds.size.width)
        canvas.layout.reset();
    // A long text is laid out over frames: this one lays out what it shows (the caret's line
    // when the caret is to be revealed, the lines down past the view) and a bounded amount
    // more, and asks for the next frame until every line is laid out.
    uikit::TextSystem& text_system = window.text_system();
    const CanvasLayoutGoal goal{canvas.reveal_caret ? canvas.caret() : 0,
                                canvas.scroll_y + bounds.size.height, kCanvasLayoutFrameBytes};
    if (!canvas.layout) {
        canvas.layout =
            memo ? layout_canvas_partially(canvas, *memo, text_system, bounds.size.width, goal)
                 : layout_canvas(canvas, text_system, bounds.size.width);
    } else if (!canvas.layout->complete()) {
        extend_canvas_layout(canvas, *canvas.layout, text_system, goal, memo);
    }
    // 3. Scroll, 4. bounds.
    paint_scroll_caret_into_view(canvas, text_system, bounds.size.height);
    canvas.bounds = bounds;
    if (!canvas.layout->complete())
        window.request_animation_frame();
    // 5, 6.
    CanvasPrepaintState state;
    state.colors = canvas.colors;
    build_canvas_image_elements(canvas, bounds, state, window, app);
    return state;
}

// ----- Paint

void paint_native_canvas(NativeCanvas& canvas, Bounds bounds, CanvasPrepaintState& state,
                         Window& window, Context<NativeCanvas>& cx) {
    App& app = cx.app();
    const bool focused = canvas.focus_handle.is_focused(window);
    if (focused)
        window.handle_input(canvas.focus_handle, make_native_canvas_input_handler(cx.weak_entity()),
                            bounds);
    const Bounds visible = bounds.intersect(window.content_mask().bounds);
    const CanvasColors& colors = state.colors;
    const float base = canvas.theme.typography.font_size;
    window.with_content_mask(uikit::ContentMask{bounds}, [&] {
        // 3. Placeholder.
        if (canvas.edit.text.empty() && canvas.placeholder) {
            uikit::TextRun run = canvas_text_run(canvas, 0, 0, false, false);
            run.len = canvas.placeholder->size();
            run.color = paint_color(colors.text_muted);
            run.background.reset();
            run.underline.reset();
            const uikit::ShapedLine line =
                window.text_system().shape_line(*canvas.placeholder, base, std::span(&run, 1));
            window.paint_text_line(line, bounds.origin, base + kCanvasLineBoxExtra);
        }
        if (!canvas.layout)
            return;
        const CanvasLayout& layout = *canvas.layout;
        const float scroll = canvas.scroll_y;
        const auto [first, last] = paint_visible_lines(layout, scroll, scroll + bounds.size.height);
        auto box_top = [&](float y) { return bounds.top() + y - scroll; };
        auto fill = [&](Bounds b, const uikit::Hsla& c) {
            window.paint_quad(uikit::fill(b, paint_color(c)));
        };
        // 4. Decorations and markers; the grid lines of the tables on the edges of their cells.
        for (const LayoutTableCellBox& cell : layout.cells) {
            const float top = box_top(cell.y);
            if (top + cell.height < bounds.top() || top > bounds.bottom())
                continue;
            const float left = bounds.left() + cell.x;
            fill({{left, top}, {cell.width, 1}}, colors.border);
            fill({{left, top + cell.height - 1}, {cell.width, 1}}, colors.border);
            fill({{left, top}, {1, cell.height}}, colors.border);
            fill({{left + cell.width - 1, top}, {1, cell.height}}, colors.border);
        }
        for (std::size_t l = first; l < last; ++l) {
            const LayoutLine& line = layout.lines[l];
            const float top = box_top(line.top);
            if (line.block) {
                const float across = std::max(bounds.size.width - line.x, 0.0f);
                if (line.block->preformatted)
                    fill({{bounds.left() + line.x, top}, {across, line.height}}, colors.secondary);
                if (line.block->in_blockquote)
                    fill({{bounds.left() + line.x - 8, top}, {2, line.height}}, colors.border);
                if (line.block->kind == kHtmlBlockRule)
                    fill({{bounds.left() + line.x, top + line.height * 0.5f}, {across, 1}},
                         colors.border);
            }
            if (line.marker) {
                const float lb = base + kCanvasLineBoxExtra;
                const float own = line.marker->ascent() +
                                  (lb - line.marker->ascent() - line.marker->descent()) * 0.5f;
                const float baseline = bounds.top() + line.baseline - scroll;
                window.paint_text_line(*line.marker, {bounds.left() + line.x - 24, baseline - own},
                                       lb);
            }
        }
        const CanvasSpanLookup spans(canvas);
        // 5. Text backgrounds.
        for (std::size_t l = first; l < last; ++l) {
            const LayoutLine& line = layout.lines[l];
            const bool heading = line.block && line.block->kind == kHtmlBlockHeading;
            const bool code = line.block && line.block->preformatted;
            for (std::size_t i = line.items_start; i < line.items_end; ++i) {
                const auto* item = std::get_if<LayoutTextItem>(&layout.items[i]);
                if (item == nullptr)
                    continue;
                const uikit::TextRun run =
                    canvas_text_run(canvas, spans, item->start, item->end, heading, code);
                if (!run.background)
                    continue;
                window.paint_quad(
                    uikit::fill({{bounds.left() + item->x, box_top(item->y) + item->baseline_shift},
                                 {item->width, item->box_height}},
                                *run.background));
            }
        }
        // 6. Selection.
        const std::size_t sel_start = canvas.edit.selected_range.start;
        const std::size_t sel_end = canvas.edit.selected_range.end;
        if (focused && sel_start != sel_end) {
            for (std::size_t l = first; l < last; ++l) {
                const LayoutLine& line = layout.lines[l];
                if (!(line.end >= sel_start && line.start < sel_end))
                    continue;
                const float x0 =
                    sel_start <= line.start
                        ? line.x
                        : canvas_caret_point(layout, canvas.edit.text, sel_start, line).x;
                const float x1 = sel_end > line.end
                                     ? bounds.size.width
                                     : canvas_caret_point(layout, canvas.edit.text,
                                                          std::min(line.end, sel_end), line)
                                           .x;
                fill({{bounds.left() + x0, box_top(line.top)},
                      {std::max(x1 - x0, 2.0f), line.height}},
                     colors.selected);
            }
        }
        // 7. Items.
        for (std::size_t l = first; l < last; ++l) {
            const LayoutLine& line = layout.lines[l];
            for (std::size_t i = line.items_start; i < line.items_end; ++i) {
                const LayoutItem& any = layout.items[i];
                const float top = box_top(paint_item_y(any));
                if (top + paint_item_height(any) < bounds.top() || top > bounds.bottom())
                    continue;
                if (const auto* text = std::get_if<LayoutTextItem>(&any)) {
                    window.paint_text_line(canvas_item_line(layout, canvas.edit.text, *text),
                                           {bounds.left() + text->x, top + text->baseline_shift},
                                           text->box_height);
                    continue;
                }
                const auto& object = std::get<LayoutObjectItem>(any);
                for (auto& [index, child] : state.children) {
                    if (index == i)
                        child.paint(window, app);
                }
                if (focused && sel_start < object.end && sel_end > object.start)
                    fill({{bounds.left() + object.x, top}, {object.width, 2}}, colors.accent);
            }
        }
        // 8. Caret.
        if (focused && sel_start == sel_end) {
            const CanvasCaretPoint caret =
                canvas_caret_point_at(layout, canvas.edit.text, canvas.caret());
            fill({{bounds.left() + caret.x, box_top(caret.top)}, {1, caret.height}}, colors.accent);
        }
    });
    // 10. What was painted.
    canvas.focus_observed = focused;
    canvas.reveal_caret = false;
    ++canvas.paint_count;
    const std::uint64_t frame_id =
        canvas.frame_source ? canvas.frame_source->load() : canvas.paint_count;
    canvas.paint_record = CanvasPaintRecord{
        canvas.edit.marked_range,
        frame_id,
        canvas.revision,
        bounds,
        visible,
        canvas.edit.selected_range.start,
        canvas.edit.selected_range.end,
        canvas.scroll_y,
        window.scale_factor(),
        canvas.edit.selection_reversed,
        canvas.edit.read_only,
    };
}

bool canvas_paint_is_current(const NativeCanvas& canvas, std::uint64_t frame_id) {
    if (!canvas.paint_record)
        return false;
    const CanvasPaintRecord& r = *canvas.paint_record;
    return frame_id != 0 && frame_id == r.frame_id && canvas.layout.has_value() &&
           canvas.layout->complete() && r.revision == canvas.revision &&
           canvas.bounds.has_value() && *canvas.bounds == r.bounds &&
           r.scroll_y == canvas.scroll_y && r.selection_start == canvas.edit.selected_range.start &&
           r.selection_end == canvas.edit.selected_range.end &&
           r.selection_reversed == canvas.edit.selection_reversed &&
           r.marked_range == canvas.edit.marked_range && r.read_only == canvas.edit.read_only;
}

// ----- Probe

Json write_canvas_probe(const NativeCanvas& canvas) {
    const std::string& text = canvas.edit.text;
    Json out = Json::object();
    out["coordinateSpace"] = "window-client-logical-pixels";
    out["inputMode"] = !canvas.history      ? "rich-canvas"
                       : canvas.single_line ? "single-line"
                                            : "multiline";
    out["textLengthBytes"] = text.size();
    out["textLengthUtf16"] = utf8_range_to_utf16(text, 0, text.size()).end;
    const ByteRange sel = canvas.edit.selected_range;
    out["selectionBytes"] = paint_pair(sel.start, sel.end);
    const Utf16Range sel16 = utf8_range_to_utf16(text, sel);
    out["selectionUtf16"] = paint_pair(sel16.start, sel16.end);
    out["selectionReversed"] = canvas.edit.selection_reversed;
    out["composing"] = canvas.composition.has_value() || canvas.edit.marked_range.has_value();
    if (canvas.edit.marked_range) {
        const Utf16Range m = utf8_range_to_utf16(text, *canvas.edit.marked_range);
        out["markedRangeUtf16"] = paint_pair(m.start, m.end);
    } else {
        out["markedRangeUtf16"] = nullptr;
    }
    out["readOnly"] = canvas.edit.read_only;
    out["focusObserved"] = canvas.focus_observed;
    // A layout that holds only its first lines is not ready yet: the probe reports the canvas
    // as before its first layout until the following frames have laid out every line.
    const bool layout_ready = canvas.layout.has_value() && canvas.layout->complete();
    out["layoutReady"] = layout_ready;
    out["bounds"] = canvas.bounds ? paint_bounds_json(*canvas.bounds) : Json(nullptr);
    const bool geometry = canvas.bounds.has_value() && layout_ready;
    const float scroll = canvas.scroll_y;
    if (geometry) {
        const Bounds& b = *canvas.bounds;
        const CanvasCaretPoint caret =
            canvas_caret_point_at(*canvas.layout, canvas.edit.text, canvas.caret());
        out["caretBounds"] = paint_bounds_json(
            {{b.left() + caret.x, b.top() + caret.top - scroll}, {1, caret.height}});
    } else {
        out["caretBounds"] = nullptr;
    }
    const std::optional<CanvasPaintRecord>& record = canvas.paint_record;
    Json objects = Json::array();
    if (geometry) {
        const Bounds& b = *canvas.bounds;
        for (const LayoutItem& any : canvas.layout->items) {
            const auto* item = std::get_if<LayoutObjectItem>(&any);
            if (item == nullptr)
                continue;
            Json entry = Json::object();
            entry["index"] = item->object_index;
            entry["kind"] = item->object_index < canvas.objects.size()
                                ? Json(std::string(canvas.objects[item->object_index].role))
                                : Json(nullptr);
            entry["rangeBytes"] = paint_pair(item->start, item->end);
            const Utf16Range r16 = utf8_range_to_utf16(text, item->start, item->end);
            Json range = Json::object();
            range["start"] = r16.start;
            range["end"] = r16.end;
            entry["rangeUtf16"] = std::move(range);
            const Bounds rect{{b.left() + item->x, b.top() + item->y - scroll},
                              {item->width, item->height}};
            entry["bounds"] = paint_bounds_json(rect);
            entry["visible"] = record.has_value() && rect.intersects(record->visible_bounds);
            objects.push_back(std::move(entry));
        }
    }
    out["objects"] = std::move(objects);
    // The table cells as drawn: each box and the canvas bytes of the lines it holds.
    Json cells = Json::array();
    if (geometry) {
        const Bounds& b = *canvas.bounds;
        for (const LayoutTableCellBox& cell : canvas.layout->cells) {
            Json entry = Json::object();
            entry["rangeBytes"] = paint_pair(cell.start, cell.end);
            entry["bounds"] = paint_bounds_json(
                {{b.left() + cell.x, b.top() + cell.y - scroll}, {cell.width, cell.height}});
            cells.push_back(std::move(entry));
        }
    }
    out["tableCells"] = std::move(cells);
    out["frameId"] = record ? record->frame_id : 0;
    const bool current = record && canvas_paint_is_current(canvas, record->frame_id);
    out["paintCompleted"] = current;
    out["scaleFactor"] = record ? paint_number(record->scale_factor) : Json(nullptr);
    out["visibleBounds"] = record ? paint_bounds_json(record->visible_bounds) : Json(nullptr);
    Json stops = Json::array();
    if (geometry && current) {
        const Bounds& b = *canvas.bounds;
        const Bounds& vis = record->visible_bounds;
        const std::size_t limit = canvas_caret_limit(canvas);
        const auto ranges = paint_object_ranges(canvas);
        const bool visible_area = vis.size.width > 0 && vis.size.height > 0;
        auto passes = [&](float x, float y, float caret_top, float caret_height, std::size_t p) {
            return visible_area && vis.left() <= x && x < vis.right() && vis.top() <= y &&
                   y < vis.bottom() && caret_top < vis.bottom() &&
                   caret_top + caret_height > vis.top() &&
                   canvas_offset_for_window_point(canvas, x, y) == p;
        };
        std::size_t utf16 = 0;
        for (std::size_t p = 0; p <= text.size();) {
            const std::size_t step = p < text.size() ? decode_utf8_at(text, p).length : 1;
            const std::size_t units = step == 4 ? 2 : 1;
            if (p > limit)
                break;
            const bool inside = std::any_of(ranges.begin(), ranges.end(), [p](const auto& r) {
                return r.first < p && p < r.second;
            });
            if (!inside) {
                const CanvasCaretPoint caret =
                    canvas_caret_point_at(*canvas.layout, canvas.edit.text, p);
                const float x = b.left() + caret.x;
                const float caret_top = b.top() + caret.top - scroll;
                const float y = std::clamp(caret_top + caret.height * 0.5f, vis.top(),
                                           std::max(vis.top(), vis.bottom() - 1));
                std::optional<std::pair<Point, const char*>> hit;
                if (passes(x, y, caret_top, caret.height, p)) {
                    hit = std::pair{Point{x, y}, "caret"};
                } else {
                    for (const LayoutItem& any : canvas.layout->items) {
                        const auto* item = std::get_if<LayoutObjectItem>(&any);
                        if (item == nullptr || (item->start != p && item->end != p))
                            continue;
                        const Bounds rect{{b.left() + item->x, b.top() + item->y - scroll},
                                          {item->width, item->height}};
                        const Bounds clipped = rect.intersect(vis);
                        if (clipped.size.width > 0 && clipped.size.height > 0) {
                            const float fx = item->start == p ? 0.25f : 0.75f;
                            Point q{rect.left() + fx * rect.size.width,
                                    rect.top() + 0.5f * rect.size.height};
                            q.x = std::min(std::max(q.x, clipped.left()), clipped.right() - 0.5f);
                            q.y = std::min(std::max(q.y, clipped.top()), clipped.bottom() - 0.5f);
                            if (passes(q.x, q.y, caret_top, caret.height, p))
                                hit = std::pair{q, "object-interior"};
                        }
                        break;
                    }
                }
                if (hit) {
                    Json entry = Json::object();
                    entry["utf16"] = utf16;
                    entry["byte"] = p;
                    entry["x"] = paint_number(hit->first.x);
                    entry["y"] = paint_number(hit->first.y);
                    entry["hitTarget"] = hit->second;
                    stops.push_back(std::move(entry));
                }
            }
            if (p == text.size())
                break;
            p += step;
            utf16 += units;
        }
    }
    out["caretStops"] = std::move(stops);
    out["caretStopCoordinates"] = "caret-column-or-object-interior";
    out["scrollY"] = paint_number(scroll);
    out["terminalNewline"] = canvas.terminal_newline;
    if (canvas.history) {
        Json history = Json::object();
        history["canUndo"] = !canvas.history->undo_stack.empty();
        history["canRedo"] = !canvas.history->redo_stack.empty();
        history["undoDepth"] = canvas.history->undo_stack.size();
        history["redoDepth"] = canvas.history->redo_stack.size();
        out["history"] = std::move(history);
    } else {
        out["history"] = nullptr;
    }
    return out;
}

// ----- The element

namespace {

class NativeCanvasElement final : public uikit::Element {
public:
    explicit NativeCanvasElement(uikit::Entity<NativeCanvas> canvas) : canvas_(std::move(canvas)) {}

    std::optional<uikit::ElementId> id() const override {
        return uikit::element_id("native-canvas-text", static_cast<std::size_t>(canvas_.id()));
    }

    uikit::LayoutId request_layout(Window& window, App&) override {
        uikit::Style style;
        style.width = uikit::full();
        style.height = uikit::full();
        return window.request_layout(style, {});
    }

    void prepaint(Bounds bounds, Window& window, App& app) override {
        canvas_.update(app, [&](NativeCanvas& canvas, Context<NativeCanvas>& cx) {
            if (!canvas.layout_memo) {
                canvas.layout_memo = std::make_shared<CanvasLayoutMemo>();
                canvas.layout_memo->takes_layouts_back = true;
            }
            state_ = prepaint_native_canvas(canvas, bounds, window, cx, canvas.layout_memo.get());
        });
    }

    void paint(Bounds bounds, Window& window, App& app) override {
        canvas_.update(app, [&](NativeCanvas& canvas, Context<NativeCanvas>& cx) {
            paint_native_canvas(canvas, bounds, state_, window, cx);
        });
    }

private:
    uikit::Entity<NativeCanvas> canvas_;
    CanvasPrepaintState state_;
};

}  // namespace

uikit::AnyElement native_canvas_element(const uikit::Entity<NativeCanvas>& canvas) {
    return uikit::AnyElement(NativeCanvasElement(canvas));
}

}  // namespace qm::widgets
