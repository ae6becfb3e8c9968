#pragma once
// Windows: a QWindow painted from an element tree that the root view renders each frame.
//
// Frame cycle (`Window::draw`): the root view renders an element tree; request_layout registers
// its boxes with the layout engine; the layout is computed for the viewport; prepaint places
// children, inserts hitboxes and registers deferred draws; paint adds primitives to the scene
// and registers listeners; deferred draws are laid out as their own roots and painted after the
// main tree, lower priority first; finally the scene is rasterised into the window (or into an
// image for `render_to_image`).
//
// Mouse listeners run in a capture phase in paint order (back to front, parents first) and then
// in a bubble phase in reverse order (front to back, innermost first); any listener may stop the
// propagation. Key events and actions travel along the focus path (see key_dispatch.h): a key
// down first looks for keymap bindings in the focused context path and dispatches the bound
// action (capture root->focused, then bubble focused->root; an action listener that runs in the
// bubble phase takes the action unless it calls `propagate()`); when no listener takes it the
// key listeners run, capture then bubble. A key down that comes after a focus change no frame
// has painted yet draws that frame first, so it travels the focus path and reaches the input
// handler of what has the focus now.

#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "uikit/app.h"
#include "uikit/drag_drop.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"
#include "uikit/input_handler.h"
#include "uikit/key_context.h"
#include "uikit/key_dispatch.h"
#include "uikit/layout_engine.h"
#include "uikit/platform_queries.h"
#include "uikit/scene.h"
#include "uikit/style.h"
#include "uikit/text_system.h"

namespace qm::uikit {

class Action;
class NativeWindow;
class ScrollHandle;
class Window;
class WindowRegistry;

namespace detail {
class QtWindow;
struct SubtreeRecord;
}  // namespace detail

using WindowId = std::uint64_t;
using HitboxId = std::uint64_t;

enum class WindowKind : std::uint8_t { Normal, Popup };
enum class WindowBackground : std::uint8_t { Opaque, Transparent };
// A change of a window as its outside observers see it (observe_window_changes).
enum class WindowChange : std::uint8_t {
    Moved,
    Resized,
    ScreenChanged,  // the window went to another screen (its scale may differ)
    Shown,
    Hidden,
    Destroyed,  // the window is going: the last change it reports
};

struct WindowOptions {
    std::optional<Bounds> bounds;  // screen coordinates (logical); else centred
    Size centered_size{800, 600};  // size when no bounds are given, centred on the primary display
    std::optional<Size> min_size;
    bool titlebar = true;  // false: no system title bar or frame
    bool focus = true;     // activate the window when it is shown on open
    bool show = true;      // show it on open
    // A window opened hidden has its first frame drawn at once; it is painted on screen at the
    // first expose after a show.
    WindowKind kind = WindowKind::Normal;
    // false is not enforced: on X11 the window manager moves windows and no hint holds it.
    bool is_movable = true;
    bool is_resizable = true;
    bool is_minimizable = true;
    WindowBackground background = WindowBackground::Opaque;
    std::string app_id;  // the X11 class (WM_CLASS)
    std::string title;
    // Native behaviours (see native_window.h).
    bool tool_window = false;  // no taskbar entry
    bool no_activate = false;  // never takes the keyboard focus when shown or clicked
    bool topmost = false;
    // Not managed by the window manager (X11 override-redirect): no frame, no focus, and none
    // of the manager's own pointer bindings (Alt+drag, say) on it; the program places it.
    bool unmanaged = false;
    std::optional<WindowId> owner;  // stays above this window of ours
};

// A snapshot of a window's pixels in device pixels: 0xAARRGGBB, not premultiplied, row by row.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    // The pixel as a colour.
    Rgba color_at(int x, int y) const;
    // Writes a PNG file.
    Expected<void, std::string> save_png(const std::string& path) const;
};

// One element with an id as the last frame laid it out.
struct InspectedElement {
    std::string id;  // global id text "a/b/c.3"
    Bounds bounds;   // window coordinates
    std::optional<Rgba> background;
    std::optional<std::string> text;  // text drawn inside it by elements without ids
};

// A rectangle of the current frame that takes part in hit testing.
struct Hitbox {
    HitboxId id = 0;
    Bounds bounds;  // window coordinates, already clipped to the content mask
    bool opaque = true;

    // True when the mouse is over it and no opaque hitbox painted above it covers the point.
    bool is_hovered(const Window& window) const;
};

using MouseListener = std::function<void(const InputEvent&, DispatchPhase, Window&, App&)>;

// An element that renders a view entity each frame (the view's `render(Window&, Context<V>&)`).
// The window remembers the views it rendered, so that notifying one redraws the window.
class AnyView : public Element {
public:
    template <class V>
    AnyView(Entity<V> entity)  // NOLINT(google-explicit-constructor)
        : entity_id_(entity.id()),
          entity_(entity),
          render_(std::make_shared<RenderFn>([entity](Window& window, App& app) {
              return app.update(entity, [&window](V& view, Context<V>& cx) {
                  return AnyElement(view.render(window, cx));
              });
          })) {}

    EntityId entity_id() const { return entity_id_; }
    template <class V>
    std::optional<Entity<V>> downcast() const {
        if (const auto* entity = std::any_cast<Entity<V>>(&entity_))
            return *entity;
        return std::nullopt;
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;
    // A new element rendering the same view (elements last one frame).
    AnyView fresh() const { return AnyView(entity_id_, entity_, render_); }

private:
    using RenderFn = std::function<AnyElement(Window&, App&)>;
    AnyView(EntityId id, std::any entity, std::shared_ptr<const RenderFn> render)
        : entity_id_(id), entity_(std::move(entity)), render_(std::move(render)) {}
    EntityId entity_id_;
    std::any entity_;
    std::shared_ptr<const RenderFn> render_;
    AnyElement child_;
};

class AnyWindowHandle;

class Window {
    struct Key {
        explicit Key() = default;
    };

public:
    // Made by WindowRegistry::open only.
    Window(Key key, App& app, WindowId id, const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const { return id_; }
    AnyWindowHandle handle() const;
    App& app() const { return app_; }
    // The root view's entity, if it is a V.
    template <class V>
    std::optional<Entity<V>> root_view() const {
        return root_view_ ? root_view_->downcast<V>() : std::nullopt;
    }

    // ----- Queries and actions on the window
    Size viewport_size() const;
    float scale_factor() const;
    float rem_size() const { return rem_size_; }
    void set_rem_size(float px);
    // The text style inherited at this point of the frame (the window's base style refined by
    // every `with_text_style` around the caller).
    TextStyle text_style() const;
    template <class F>
    decltype(auto) with_text_style(std::optional<TextStyleRefinement> refinement, F&& fn) {
        const bool pushed = refinement && !refinement->is_empty();
        if (pushed)
            text_style_stack_.push_back(std::move(*refinement));
        Restore restore{[this, pushed] {
            if (pushed)
                text_style_stack_.pop_back();
        }};
        return std::forward<F>(fn)();
    }
    Appearance appearance() const;
    bool is_window_active() const;
    // The window's frame-less rectangle on the screen (logical pixels).
    Bounds bounds() const;
    void set_window_title(std::string_view title);
    Subscription observe_window_bounds(std::function<void(Window&, App&)> callback);
    Subscription observe_window_activation(std::function<void(Window&, App&)> callback);
    Subscription observe_window_appearance(std::function<void(Window&, App&)> callback);
    // Asked when the user closes the window; false keeps it open. Several handlers: all must
    // agree. Without a handler the window closes.
    Subscription on_window_should_close(std::function<bool(Window&, App&)> callback);
    // Watches the window from outside its views. Input observers see every input event the
    // window gets (platform or dispatch_input) before any listener or key binding, so also the
    // ones a listener swallows; change observers see each move, resize, screen change, show,
    // hide and, last, the window's destruction.
    Subscription observe_window_input(std::function<void(const InputEvent&, Window&)> callback);
    Subscription observe_window_changes(std::function<void(WindowChange, Window&)> callback);
    Point mouse_position() const { return mouse_position_; }
    Modifiers modifiers() const { return modifiers_; }
    // Redraws the window soon (coalesced: several refreshes give one frame).
    void refresh();
    // Asks for another frame after this one (animations).
    void request_animation_frame();
    // Runs once when the next frame is done: registered while a frame is drawn, right after it;
    // otherwise at the next frame tick (a draw if the window is dirty) or the next draw.
    void on_next_frame(std::function<void(Window&, App&)> callback);
    // Draws a frame now (render, layout, prepaint, paint); a window on screen presents it at the
    // next frame tick. Asked for while a view this window renders is being updated (say from
    // inside a root view update), the frame is drawn as soon as the updates end.
    void draw(App& app);
    // Draws a frame and puts it on screen now; also works before the window is first shown, so
    // that it has content when it appears. Inside an update: as soon as the updates end.
    void draw_and_present();
    // Closes the window; inside an update or event handler the window goes when it returns.
    void remove_window();
    bool is_removed() const { return removal_requested_; }
    NativeWindow& native();
    // Draws the current frame into an image (device pixels), drawing first if needed.
    RgbaImage render_to_image();
    // Every element with an id in the last frame, in paint order.
    std::vector<InspectedElement> inspect() const;
    // Feeds an input event through the same path as the platform's events. True when a
    // listener handled it (stopped propagation, took the action or the key).
    bool dispatch_input(const InputEvent& event, App& app);
    // Dispatches an action along the focus path. True when a listener took it.
    bool dispatch_action(const Action& action, App& app);
    // The cursor the last hit test chose.
    CursorStyle cursor_style() const { return cursor_style_; }
    // Number of frames drawn so far.
    std::uint64_t frame_count() const { return frame_count_; }
    // How long the phases of the last frame took: rendering the views and laying out the tree,
    // prepaint (deferred elements included), and painting into the scene.
    struct FrameTimings {
        std::chrono::nanoseconds layout{};
        std::chrono::nanoseconds prepaint{};
        std::chrono::nanoseconds paint{};
    };
    const FrameTimings& last_frame_timings() const { return frame_timings_; }
    // The entities whose views the last frame rendered.
    const std::vector<EntityId>& rendered_views() const { return rendered_views_; }

    // ----- Phases: layout
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure);
    // Bounds of a laid-out box in window coordinates, with the current element offset added.
    Bounds layout_bounds(LayoutId id) const;
    // The extent of a box's children including its padding (for scrolling).
    Size layout_content_size(LayoutId id) const;
    LayoutEngine& layout_engine();

    // ----- Phases: stacks
    Point element_offset() const;
    // Children painted inside `fn` move by `offset` (added to the current offset).
    template <class F>
    decltype(auto) with_element_offset(Point offset, F&& fn) {
        return with_absolute_element_offset(element_offset() + offset, std::forward<F>(fn));
    }
    // The element offset inside `fn` is exactly `offset`.
    template <class F>
    decltype(auto) with_absolute_element_offset(Point offset, F&& fn) {
        element_offset_stack_.push_back(offset);
        Restore restore{[this] { element_offset_stack_.pop_back(); }};
        return std::forward<F>(fn)();
    }
    ContentMask content_mask() const;
    // Clips everything painted inside `fn` to the intersection with the current mask.
    template <class F>
    decltype(auto) with_content_mask(std::optional<ContentMask> mask, F&& fn) {
        const bool pushed = mask.has_value();
        if (pushed)
            content_mask_stack_.push_back({mask->bounds.intersect(content_mask().bounds)});
        Restore restore{[this, pushed] {
            if (pushed)
                content_mask_stack_.pop_back();
        }};
        return std::forward<F>(fn)();
    }
    float element_opacity() const;
    // Multiplies the opacity of everything painted inside `fn`.
    template <class F>
    decltype(auto) with_element_opacity(float opacity, F&& fn) {
        opacity_stack_.push_back(element_opacity() * opacity);
        Restore restore{[this] { opacity_stack_.pop_back(); }};
        return std::forward<F>(fn)();
    }
    // Pushes an id on the element id stack for `fn` (nothing when nullopt).
    template <class F>
    decltype(auto) with_element_id(std::optional<ElementId> id, F&& fn) {
        const bool pushed = id.has_value();
        if (pushed)
            element_id_stack_.path.push_back(std::move(*id));
        Restore restore{[this, pushed] {
            if (pushed)
                element_id_stack_.path.pop_back();
        }};
        return std::forward<F>(fn)();
    }
    const GlobalElementId& global_element_id() const { return element_id_stack_; }
    // State kept for an element across frames: created on first use, kept while every frame
    // asks for it, dropped after a frame that does not.
    template <class S>
    std::shared_ptr<S> element_state(const GlobalElementId& id) {
        return std::static_pointer_cast<S>(element_state_any(id, std::type_index(typeid(S)), [] {
            return std::static_pointer_cast<void>(std::make_shared<S>());
        }));
    }

    // ----- Phases: hit testing and painting
    Hitbox insert_hitbox(Bounds bounds, bool opaque);
    // The cursor shown while the hitbox is the topmost hovered one with a cursor.
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
    void paint_quad(const PaintQuad& quad);
    void paint_shadows(Bounds bounds, Corners<float> corner_radii,
                       std::span<const BoxShadow> shadows);
    void paint_path(Path path, Background background);
    void paint_image(Bounds bounds, Corners<float> corner_radii,
                     std::shared_ptr<const RenderImage> image, std::size_t frame, ImageTint tint);
    void paint_svg(Bounds bounds, const SvgSource& source, Rgba color);
    // `origin` is the top-left corner of the line box.
    void paint_text_line(const ShapedLine& line, Point origin, float line_height);
    TextSystem& text_system();
    Scene& scene();
    // Draws `element` above the main tree (an overlay): after the main tree's prepaint it is
    // laid out as a root in its content size (max-content), with its top-left at `origin`
    // (window coordinates), unclipped; higher priorities are painted (and hit) later, equal
    // ones in registration order. Call it during prepaint.
    void defer_draw(AnyElement element, Point origin, std::size_t priority);

    // ----- Phases: mouse listeners (valid until the next frame)
    template <class E>
    void on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> listener) {
        add_mouse_listener([listener = std::move(listener)](const InputEvent& event,
                                                            DispatchPhase phase, Window& window,
                                                            App& app) {
            if (const E* typed = std::get_if<E>(&event))
                listener(*typed, phase, window, app);
        });
    }
    void add_mouse_listener(MouseListener listener);
    // Stops the event (or action) from reaching further listeners.
    void stop_propagation() { propagate_ = false; }
    // Lets an action continue past the bubble-phase listener that is running.
    void propagate() { propagate_ = true; }
    // Marks the event as handled by default behaviour (e.g. a press that already focused
    // something); later listeners may check it.
    void prevent_default() { default_prevented_ = true; }
    bool default_prevented() const { return default_prevented_; }

    // ----- Phases: keys, actions, focus, input method
    // Runs `fn` with a new dispatch node pushed (an element with key context, focus, key or
    // action listeners).
    template <class F>
    decltype(auto) with_dispatch_node(F&& fn) {
        const bool pushed = push_dispatch_node();
        Restore restore{[this, pushed] {
            if (pushed)
                pop_dispatch_node();
        }};
        return std::forward<F>(fn)();
    }
    void set_key_context(const KeyContext& context);
    void set_focus_handle(const FocusHandle& handle);
    template <class E>
    void on_key_event(std::function<void(const E&, DispatchPhase, Window&, App&)> listener) {
        add_key_listener([listener = std::move(listener)](const InputEvent& event,
                                                          DispatchPhase phase, Window& window,
                                                          App& app) {
            if (const E* typed = std::get_if<E>(&event))
                listener(*typed, phase, window, app);
        });
    }
    // Receives KeyDownEvent, KeyUpEvent and ModifiersChangedEvent on the current node.
    void add_key_listener(KeyListener listener);
    void on_action(std::string_view action_name, ActionListener listener);
    // Registers the input-method handler of the element tracking `handle`; it receives text
    // input while that handle is focused. `element_bounds` (window coordinates) is handed back
    // to the handler's bounds_for_range.
    void handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler,
                      Bounds element_bounds);
    // The input handler of the last frame, if its handle is focused.
    std::shared_ptr<InputHandler> focused_input_handler() const;
    FocusHandle focus_handle();
    void focus(const FocusHandle& handle);
    void blur();
    std::optional<FocusHandle> focused() const;
    std::optional<FocusId> focused_id() const;
    // Moves the focus to the next (previous) tab stop of the last frame, wrapping around.
    void focus_next();
    void focus_prev();
    bool is_focused(const FocusHandle& handle) const;
    // The focus is the handle or inside the element tracking it.
    bool contains_focus(const FocusHandle& handle) const;
    // The element tracking the handle is the focused one or inside it.
    bool within_focus(const FocusHandle& handle) const;
    // Runs when the focus enters (leaves) the element tracking `handle` or its descendants;
    // checked after each frame.
    Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> fn);
    Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> fn);
    // The keystrokes of an unfinished multi-keystroke binding.
    std::span<const Keystroke> pending_keystrokes() const { return pending_keystrokes_; }

    // ----- Inspection (elements report what they draw)
    // Sets the background of the element that is running, if it has an id.
    void inspector_set_background(Rgba color);
    // Adds text to the innermost element with an id (pieces joined by "\n").
    void inspector_add_text(std::string_view text);

    // ----- Drag and drop
    // The MIME types taken from drags of other programs (default: text/uri-list).
    void set_accepted_drop_formats(std::vector<std::string> mime_types);
    const std::vector<std::string>& accepted_drop_formats() const { return accepted_drop_formats_; }
    // Installs the window's native drop target (none removes it); while one is installed, drags
    // of other programs go to it instead of the elements.
    void set_native_drop_target(std::optional<NativeDropTarget> target);
    const std::optional<NativeDropTarget>& native_drop_target() const {
        return native_drop_target_;
    }
    // Whether the window is on screen (shown, not hidden).
    bool is_visible() const;
    // Starts an outgoing system drag and returns when it ends (the platform's modal drag loop).
    // Fails when nothing is offered or the platform cannot run drags.
    Expected<DropAction, std::string> start_system_drag(const SystemDragData& data);
    // Whether an outgoing system drag of this window runs (inside start_system_drag).
    bool system_drag_running() const { return system_drag_running_; }

    // ----- Internal (WindowRegistry, AnyView, AnyElement, the Qt window)
    struct Callbacks;
    struct FrameElement {
        std::optional<std::size_t> record;
    };
    // Whether a hitbox is hovered: during a frame's paint by the hit test of that frame; while
    // listeners run, by the hit test of the frame they were registered in (even when one of
    // them drew a new frame meanwhile); otherwise by the last frame's.
    bool is_hitbox_hovered(HitboxId id) const;
    // Runs `fn` with the focused element's input handler and its bounds (nothing without one).
    void with_focused_input_handler(const std::function<void(InputHandler&, Bounds)>& fn);
    // Keeps draws from running while the root view is being updated (a draw asked for inside
    // the update runs when the updates end).
    void begin_root_update() { ++root_update_depth_; }
    void end_root_update() { --root_update_depth_; }
    std::shared_ptr<void> element_state_any(const GlobalElementId& id, std::type_index type,
                                            const std::function<std::shared_ptr<void>()>& make);
    void record_rendered_view(EntityId id);
    // An element's phase begins (`has_id`: its id is on the id stack); records it for
    // inspection when its bounds are given. Returns its inspector record.
    std::optional<std::size_t> begin_element(bool has_id, std::optional<Bounds> bounds,
                                             std::optional<std::size_t> record);
    void end_element();
    bool has_rendered_view(EntityId id) const;
    // Reused subtrees (uikit/reused_subtree.h). Between begin_ and end_ of each phase the window
    // records into `record` what the subtree adds to the frame; reuse_subtree_prepaint moves
    // what the last frame recorded into this one when the subtree can be reused at `bounds`
    // (then reuse_subtree_paint does the same for the paint phase), and returns false when it
    // cannot: the subtree is then drawn afresh.
    void begin_subtree_prepaint(detail::SubtreeRecord& record, Bounds bounds);
    void end_subtree_prepaint(detail::SubtreeRecord& record);
    void begin_subtree_paint(detail::SubtreeRecord& record);
    void end_subtree_paint(detail::SubtreeRecord& record);
    bool reuse_subtree_prepaint(detail::SubtreeRecord& record, Bounds bounds);
    void reuse_subtree_paint(detail::SubtreeRecord& record);
    // What an element drew depends on state that a reused subtree cannot see change (an active
    // press, the hover of a group around it): the subtree being recorded is not reused.
    void forbid_subtree_reuse();
    // A scrolling div's prepaint, replayed when the subtree being recorded is reused.
    void note_subtree_scroll(const ScrollHandle& handle, Bounds bounds, Size content_size,
                             std::span<const Bounds> child_layout, bool scroll_x, bool scroll_y,
                             Point offset);
    void drop_image(std::uint64_t image_id);
    detail::QtWindow& qt_window() { return *qt_window_; }
    // Event entry points of the Qt window.
    // `timestamp_ms` is the platform's event time (click counting). True when a listener
    // handled the event (as `dispatch_input`).
    bool handle_platform_input(InputEvent event, std::uint64_t timestamp_ms);
    void handle_expose();
    void handle_resize();
    void handle_move();
    void handle_activation_changed(bool active);
    void handle_appearance_changed();
    bool handle_close_request();
    void handle_update_request();
    void handle_screen_changed();
    void handle_visibility_changed(bool shown);

private:
    friend class WindowRegistry;
    friend class AnyView;
    struct Frame;
    struct DispatchScope;
    // Notes the frame's counts of what a reused subtree cannot reproduce; false when they grew
    // since.
    void mark_subtree_counts(detail::SubtreeRecord& record) const;
    bool subtree_counts_unchanged(const detail::SubtreeRecord& record) const;
    template <class F>
    struct Restore {
        F fn;
        ~Restore() { fn(); }
    };
    void set_root_view(std::unique_ptr<AnyView> root) { root_view_ = std::move(root); }
    // Outside a draw there is no frame to add nodes to: false.
    bool push_dispatch_node();
    void pop_dispatch_node();
    void present();
    // Draws now (and presents when asked) unless a frame is being drawn or a rendered view is
    // being updated; then the draw is postponed.
    void try_draw(App& app, bool present_after);
    void draw_frame(App& app);
    bool can_render_now() const;
    void postpone_draw(bool present_after);
    void run_postponed_draw();
    void schedule_frame();
    void run_next_frame_callbacks(App& app);
    void report_change(WindowChange change);
    bool dispatch_mouse_event(const InputEvent& event, App& app);
    bool dispatch_key_event(const InputEvent& event, App& app);
    // A key down through the keymap, completing or breaking off the keystrokes held back.
    bool feed_key_down(const KeyDownEvent& down, App& app);
    // One key down looked up with `input` (pending keystrokes and this one). nullopt when a
    // sequence of several keystrokes matches nothing (the caller replays them).
    std::optional<bool> dispatch_key_down(const InputEvent& event, std::vector<Keystroke> input,
                                          bool may_wait, App& app);
    bool run_key_listeners(const InputEvent& event, const Frame& frame,
                           std::span<const DispatchNodeId> path, App& app);
    bool dispatch_action_on_path(const Action& action, const Frame& frame,
                                 std::span<const DispatchNodeId> path, App& app);
    void update_hover();
    void update_cursor();
    void fire_focus_listeners(App& app);
    // Moves the focus one tab stop on (`forward`) or back, wrapping around.
    void focus_tab_stop(bool forward);
    void prepaint_deferred(App& app, std::vector<std::size_t>& order);
    void paint_deferred(App& app, const std::vector<std::size_t>& order);
    void reset_stacks();

    App& app_;
    WindowId id_;
    std::unique_ptr<detail::QtWindow> qt_window_;
    std::unique_ptr<NativeWindow> native_;
    std::unique_ptr<AnyView> root_view_;
    std::shared_ptr<Frame> rendered_frame_;
    std::shared_ptr<Frame> next_frame_;
    Scene scene_;
    // While a frame is drawn: the primitives of the frame before, which reused subtrees take
    // theirs from.
    std::vector<Primitive> previous_primitives_;
    // The reused subtree being recorded (null when none).
    detail::SubtreeRecord* subtree_recorder_ = nullptr;
    LayoutEngine layout_engine_;
    float rem_size_ = 16;
    std::vector<TextStyleRefinement> text_style_stack_;
    std::vector<Point> element_offset_stack_;
    std::vector<ContentMask> content_mask_stack_;
    std::vector<float> opacity_stack_;
    GlobalElementId element_id_stack_;
    std::vector<FrameElement> element_stack_;
    std::vector<EntityId> rendered_views_;
    Point mouse_position_;
    Modifiers modifiers_;
    std::optional<MouseButton> pressed_button_;
    CursorStyle cursor_style_ = CursorStyle::Arrow;
    std::vector<EntityId> next_views_;
    bool mouse_inside_ = false;
    bool hit_test_ready_ = false;
    bool suppress_hitboxes_ = false;
    bool update_requested_ = false;
    bool draw_pending_ = false;     // a draw postponed until the updates end
    bool present_pending_ = false;  // the postponed draw was a draw_and_present
    std::uint64_t presented_frame_ = 0;
    // During the root element's paint: the element depth at which its own element paints (views
    // in between pass it on); 0 otherwise.
    std::size_t root_chain_depth_ = 0;
    // The frame whose listeners are running (kept alive by the dispatch).
    const Frame* dispatch_frame_ = nullptr;
    int root_update_depth_ = 0;
    HitboxId last_hitbox_id_ = 0;
    bool transparent_ = false;
    Size drawn_viewport_;
    InputHandler* last_input_handler_ = nullptr;
    bool propagate_ = true;
    bool default_prevented_ = false;
    bool dirty_ = true;
    bool drawing_ = false;
    bool animation_frame_requested_ = false;
    std::uint64_t animation_requests_ = 0;  // counts request_animation_frame calls
    bool removal_requested_ = false;
    bool active_ = false;
    int busy_depth_ = 0;
    bool system_drag_running_ = false;
    std::uint64_t frame_count_ = 0;
    FrameTimings frame_timings_;
    std::optional<FocusId> focus_;
    // The focus the rendered frame was painted with.
    std::optional<FocusId> drawn_focus_;
    WeakFocusHandle focus_weak_;
    std::vector<FocusId> last_focus_path_;
    std::vector<Keystroke> pending_keystrokes_;
    std::optional<NativeDropTarget> native_drop_target_;
    std::vector<std::string> accepted_drop_formats_{"text/uri-list"};
    struct ClickState {
        std::optional<MouseButton> button;
        Point position;
        std::uint64_t time_ms = 0;
        std::size_t count = 0;
    } click_;
    std::shared_ptr<Callbacks> callbacks_;
    std::vector<std::function<void(Window&, App&)>> next_frame_callbacks_;
    friend class AnyWindowHandle;
    friend struct WindowBusy;
};

// A handle to a window of any root view type.
class AnyWindowHandle {
public:
    AnyWindowHandle() = default;
    explicit AnyWindowHandle(WindowId id) : id_(id) {}

    WindowId window_id() const { return id_; }
    bool operator==(const AnyWindowHandle&) const = default;

    // Runs `fn(Window&, App&)` on the window; fails with "window not found" once it is gone.
    // A window removed inside `fn` closes after `fn` returns.
    template <class F>
    auto update(App& app, F&& fn) const
        -> Expected<std::invoke_result_t<F, Window&, App&>, std::string> {
        using R = std::invoke_result_t<F, Window&, App&>;
        if constexpr (std::is_void_v<R>) {
            return with_window(app, [&](Window& window) { std::forward<F>(fn)(window, app); });
        } else {
            std::optional<R> result;
            auto status = with_window(
                app, [&](Window& window) { result.emplace(std::forward<F>(fn)(window, app)); });
            if (!status)
                return std::unexpected(std::move(status.error()));
            return std::move(*result);
        }
    }
    // True while the window exists.
    bool is_open(App& app) const;

private:
    Expected<void, std::string> with_window(App& app, const std::function<void(Window&)>& fn) const;
    WindowId id_ = 0;
};

// A handle to a window whose root view is a V.
template <class V>
class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(WindowId id) : any_(id) {}

    WindowId window_id() const { return any_.window_id(); }
    const AnyWindowHandle& any() const { return any_; }
    operator AnyWindowHandle() const { return any_; }  // NOLINT(google-explicit-constructor)
    bool operator==(const WindowHandle&) const = default;

    // Runs `fn(V&, Window&, Context<V>&)` inside an update of the root view; fails with
    // "window not found" once the window is gone.
    template <class F>
    auto update(App& app, F&& fn) const
        -> Expected<std::invoke_result_t<F, V&, Window&, Context<V>&>, std::string> {
        using R = std::invoke_result_t<F, V&, Window&, Context<V>&>;
        return any_.update(app, [&](Window& window, App& a) -> R {
            auto root = window.template root_view<V>();
            if (!root)
                detail::fail_fast("window handle of another root view type");
            window.begin_root_update();
            struct End {
                Window& window;
                ~End() { window.end_root_update(); }
            } end{window};
            return a.update(*root, [&](V& view, Context<V>& cx) -> R {
                return std::forward<F>(fn)(view, window, cx);
            });
        });
    }
    // The root view entity, or "window not found".
    Expected<Entity<V>, std::string> root_view(App& app) const {
        return any_.update(app,
                           [](Window& window, App&) { return *window.template root_view<V>(); });
    }
    bool is_open(App& app) const { return any_.is_open(app); }

private:
    AnyWindowHandle any_;
};

// The windows of the application (held by App). UI thread only.
class WindowRegistry {
public:
    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Opens a window whose root view `install` builds; the error text of a failure.
    Expected<WindowId, std::string> open(
        App& app, const WindowOptions& options,
        const std::function<std::unique_ptr<AnyView>(Window&, App&)>& build_root);
    Window* find(WindowId id);
    const Window* find(WindowId id) const;
    // Open windows in opening order.
    std::vector<WindowId> window_ids() const;
    // Closes and destroys a window now (use Window::remove_window from inside its handlers).
    void remove(WindowId id);
    // Releases every window's references to a decoded image (after it left the image cache).
    void drop_image(std::uint64_t image_id);
    // A focus id unique in the application.
    FocusId next_focus_id() { return ++last_focus_id_; }
    // Redraws the windows that rendered one of these views.
    void notify_entities(std::span<const EntityId> ids);
    std::optional<WindowId> active_window() const;
    // Closes every window (at application exit).
    void clear();
    // Ends the text system's frame once per turn of the event loop in which windows drew, so
    // that lines every window used in its last frame stay shaped.
    void finish_text_frame_soon(App& app);

private:
    std::vector<std::unique_ptr<Window>> windows_;
    WindowId last_window_id_ = 0;
    FocusId last_focus_id_ = 0;
    bool text_frame_end_pending_ = false;
};

// Redraws the windows that rendered a notified view (called by the app when effects flush).
void notify_windows_of_entities(App& app, std::span<const EntityId> ids);

template <class V>
Expected<WindowHandle<V>, std::string> App::open_window(
    WindowOptions options, std::function<Entity<V>(Window&, App&)> build_root_view) {
    auto id = window_registry().open(*this, options, [&build_root_view](Window& window, App& app) {
        return std::make_unique<AnyView>(build_root_view(window, app));
    });
    if (!id)
        return std::unexpected(std::move(id.error()));
    return WindowHandle<V>(*id);
}

}  // namespace qm::uikit
