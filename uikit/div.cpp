#include "uikit/div.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <variant>

#include "uikit/app.h"
#include "uikit/scene.h"
#include "uikit/window.h"

namespace qm::uikit {

namespace {

// What a div remembers between frames, under its id or its place (see div.h).
struct DivState {
    bool hovered = false;  // last hover state reported to on_hover listeners
    std::optional<MouseDownEvent> pending_click;
    // The press of the click being released, between the capture and bubble phases of the
    // release.
    std::optional<MouseDownEvent> releasing_click;
    bool active = false;
    std::optional<ScrollHandle> scroll;  // the element's own handle when none is tracked
    // Tooltip: a timer runs while the pointer rests; then the tooltip shows at the pointer.
    std::optional<Task<void>> tooltip_timer;
    bool tooltip_visible = false;
    Point tooltip_pointer;
    // A press that may become a drag.
    std::optional<Point> drag_press;
    Point drag_offset;
};

// The hitboxes of the named groups being prepainted, innermost last.
struct GroupHitboxes {
    std::unordered_map<std::string, std::vector<Hitbox>> stacks;
};

GlobalElementId group_registry_id() {
    return GlobalElementId{{element_id("qm.uikit.div-groups")}};
}

// The ordinals given to id-less stateful divs in the frame being drawn, per id path.
struct AnonymousOrdinals {
    std::uint64_t frame = std::numeric_limits<std::uint64_t>::max();
    std::unordered_map<GlobalElementId, std::size_t, GlobalElementIdHash> next;
};

GlobalElementId anonymous_registry_id() {
    return GlobalElementId{{element_id("qm.uikit.div-anonymous")}};
}

// The state of the div being prepainted: under its global id, or without an id under its
// place, the n-th id-less stateful div below the same id path in this frame.
std::shared_ptr<DivState> div_state(bool has_id, Window& window) {
    if (has_id)
        return window.element_state<DivState>(window.global_element_id());
    auto ordinals = window.element_state<AnonymousOrdinals>(anonymous_registry_id());
    if (ordinals->frame != window.frame_count()) {
        ordinals->frame = window.frame_count();
        ordinals->next.clear();
    }
    GlobalElementId key = window.global_element_id();
    const std::size_t ordinal = ordinals->next[key]++;
    key.path.push_back(element_id("qm.uikit.div-anonymous", ordinal));
    return window.element_state<DivState>(key);
}

bool scrolls(const Style& style) {
    return style.overflow_x == Overflow::Scroll || style.overflow_y == Overflow::Scroll;
}

// The clip of a box whose overflow is hidden or scrolled along some axis: the box inside its
// border (the children are laid out there, and scrolled content must not cover the border);
// nullopt when both axes are visible.
std::optional<ContentMask> overflow_mask(const Style& style, Bounds bounds) {
    const bool clip_x = style.overflow_x != Overflow::Visible;
    const bool clip_y = style.overflow_y != Overflow::Visible;
    if (!clip_x && !clip_y)
        return std::nullopt;
    const Edges<float>& border = style.border_widths;
    ContentMask mask;
    if (clip_x) {
        const float left = std::max(0.0f, border.left);
        const float right = std::max(0.0f, border.right);
        mask.bounds.origin.x = bounds.origin.x + left;
        mask.bounds.size.width = std::max(0.0f, bounds.size.width - left - right);
    }
    if (clip_y) {
        const float top = std::max(0.0f, border.top);
        const float bottom = std::max(0.0f, border.bottom);
        mask.bounds.origin.y = bounds.origin.y + top;
        mask.bounds.size.height = std::max(0.0f, bounds.size.height - top - bottom);
    }
    return mask;
}

float clamp_scroll(float value, float max) {
    return std::clamp(value, -std::max(0.0f, max), 0.0f);
}

// Pixels per wheel line: the window's text line height at the event, in whole pixels.
float wheel_line_height(const Window& window) {
    return std::round(window.text_style().line_height_px(window.rem_size()));
}

// Registers a window mouse listener for the events `fn` takes: fn(const E&, DispatchPhase,
// Window&, App&) for each E it is invocable with. One registration per behaviour keeps a frame
// of many interactive boxes cheap; a behaviour's listeners for different event types never
// see the same event, so merging them changes no order.
template <class... E, class F>
void listen(Window& window, F&& fn) {
    window.add_mouse_listener([fn = std::forward<F>(fn)](const InputEvent& event,
                                                         DispatchPhase phase, Window& w,
                                                         App& a) mutable {
        (
            [&] {
                if (const E* typed = std::get_if<E>(&event))
                    fn(*typed, phase, w, a);
            }(),
            ...);
    });
}

// The tooltip overlay: lays its content out as a root, then places it below the pointer and
// keeps it inside the window.
class TooltipOverlay : public Element {
public:
    TooltipOverlay(AnyElement content, Point pointer)
        : content_(std::move(content)), pointer_(pointer) {}

    LayoutId request_layout(Window& window, App& app) override {
        return content_.request_layout(window, app);
    }
    void prepaint(Bounds bounds, Window& window, App& app) override {
        shift_ = placement(bounds, window) - bounds.origin;
        window.with_element_offset(shift_, [&] { content_.prepaint(window, app); });
    }
    // The content is painted where its prepaint placed it.
    void paint(Bounds, Window& window, App& app) override { content_.paint(window, app); }

private:
    // Below the pointer (clear of the cursor image), moved left and up as needed to stay
    // inside the window with a small margin.
    Point placement(Bounds bounds, Window& window) const {
        constexpr float kBelowPointer = 20;
        constexpr float kMargin = 4;
        const Size viewport = window.viewport_size();
        Point origin{pointer_.x, pointer_.y + kBelowPointer};
        if (origin.x + bounds.size.width > viewport.width - kMargin) {
            origin.x = viewport.width - kMargin - bounds.size.width;
        }
        if (origin.y + bounds.size.height > viewport.height - kMargin) {
            // No room below: above the pointer instead.
            origin.y = pointer_.y - kMargin - bounds.size.height;
        }
        origin.x = std::max(origin.x, kMargin);
        origin.y = std::max(origin.y, kMargin);
        return origin;
    }

    AnyElement content_;
    Point pointer_;
    Point shift_;
};

constexpr std::size_t kTooltipPriority = 1000;

}  // namespace

struct Div::Interactivity {
    template <class F>
    struct PhaseListener {
        DispatchPhase phase;
        F listener;
    };
    struct ButtonDown {
        MouseButton button;
        DispatchPhase phase;
        MouseDownListener listener;
    };
    struct ButtonUp {
        MouseButton button;
        DispatchPhase phase;
        MouseUpListener listener;
    };
    struct NamedAction {
        std::string name;
        DispatchPhase phase;
        ActionHandler listener;
    };
    template <class F>
    struct Typed {
        std::type_index type;
        F listener;
    };

    std::vector<ButtonDown> mouse_down;
    std::vector<ButtonUp> mouse_up;
    std::vector<PhaseListener<MouseMoveListener>> mouse_move;
    std::vector<ClickListener> click;
    std::vector<MouseDownListener> mouse_down_out;
    std::vector<HoverListener> hover_listeners;
    std::vector<ScrollWheelListener> scroll_wheel;
    std::vector<PhaseListener<KeyDownListener>> key_down;
    std::vector<PhaseListener<KeyUpListener>> key_up;
    std::vector<ModifiersChangedListener> modifiers_changed;
    std::vector<NamedAction> actions;
    std::optional<KeyContext> key_context;
    std::optional<FocusHandle> focus_handle;
    std::optional<int> tab_index;
    StyleRefiner hover_style;
    StyleRefiner active_style;
    StyleRefiner focus_style;
    std::optional<std::string> group;
    std::vector<std::pair<std::string, StyleRefiner>> group_hover;
    bool occlude = false;
    TooltipBuilder tooltip;
    std::optional<ScrollHandle> scroll_handle;
    std::function<AnyDrag(WindowId, Point, Window&, App&)> drag;
    std::vector<
        Typed<std::function<void(const MouseMoveEvent&, Bounds, const AnyDrag&, Window&, App&)>>>
        drag_move;
    std::vector<Typed<std::function<void(const AnyDrag&, Window&, App&)>>> drop;
    std::vector<std::function<void(const ExternalPaths&, Window&, App&)>> external_drop;
    std::vector<Typed<StyleRefiner>> drag_over;

    // Whether the box needs a hitbox: anything that depends on the pointer being over it.
    bool needs_hitbox() const {
        return occlude || !mouse_down.empty() || !mouse_up.empty() || !mouse_move.empty() ||
               !click.empty() || !hover_listeners.empty() || !scroll_wheel.empty() || hover_style ||
               active_style || group || tooltip || drag || !drop.empty() ||
               !external_drop.empty() || !drag_over.empty() || focus_handle;
    }
    // Whether the box keeps state of its own between events.
    bool needs_state() const {
        return !click.empty() || !hover_listeners.empty() || active_style || tooltip || drag;
    }
    bool has_dispatch_node() const {
        return key_context || focus_handle || !key_down.empty() || !key_up.empty() ||
               !modifiers_changed.empty() || !actions.empty();
    }
};

// What the phases of one frame compute for the next phase.
struct Div::Frame {
    LayoutId layout = 0;
    std::vector<LayoutId> children;
    std::optional<Hitbox> hitbox;
    std::shared_ptr<DivState> state;
    std::optional<ScrollHandle> scroll;
    Point scroll_offset;
    std::shared_ptr<GroupHitboxes> groups;
    // The hitbox of each group_hover entry's group, when that group encloses this box.
    std::vector<std::optional<Hitbox>> group_hover_hitboxes;
    // The painted style when a state style refines the base one.
    std::optional<Style> refined_style;
};

Div::Div() = default;
Div::Div(Div&&) noexcept = default;
Div& Div::operator=(Div&&) noexcept = default;
Div::~Div() = default;

Div div() {
    return Div();
}

void Div::push_child(AnyElement element) {
    children_.push_back(std::move(element));
}

Div::Interactivity& Div::interactivity() {
    if (!interactivity_)
        interactivity_ = std::make_shared<Interactivity>();
    return *interactivity_;
}

Div& Div::id(ElementId value) & {
    id_ = std::move(value);
    return *this;
}
Div& Div::id(std::string name) & {
    return id(element_id(std::move(name)));
}
Div& Div::id(std::string name, std::size_t index) & {
    return id(element_id(std::move(name), index));
}

Div& Div::on_mouse_down(MouseButton button, MouseDownListener listener) & {
    interactivity().mouse_down.push_back({button, DispatchPhase::Bubble, std::move(listener)});
    return *this;
}
Div& Div::capture_mouse_down(MouseButton button, MouseDownListener listener) & {
    interactivity().mouse_down.push_back({button, DispatchPhase::Capture, std::move(listener)});
    return *this;
}
Div& Div::on_mouse_up(MouseButton button, MouseUpListener listener) & {
    interactivity().mouse_up.push_back({button, DispatchPhase::Bubble, std::move(listener)});
    return *this;
}
Div& Div::capture_mouse_up(MouseButton button, MouseUpListener listener) & {
    interactivity().mouse_up.push_back({button, DispatchPhase::Capture, std::move(listener)});
    return *this;
}
Div& Div::on_mouse_move(MouseMoveListener listener) & {
    interactivity().mouse_move.push_back({DispatchPhase::Bubble, std::move(listener)});
    return *this;
}
Div& Div::capture_mouse_move(MouseMoveListener listener) & {
    interactivity().mouse_move.push_back({DispatchPhase::Capture, std::move(listener)});
    return *this;
}
Div& Div::on_click(ClickListener listener) & {
    interactivity().click.push_back(std::move(listener));
    return *this;
}
Div& Div::on_mouse_down_out(MouseDownListener listener) & {
    interactivity().mouse_down_out.push_back(std::move(listener));
    return *this;
}
Div& Div::on_hover(HoverListener listener) & {
    interactivity().hover_listeners.push_back(std::move(listener));
    return *this;
}
Div& Div::on_scroll_wheel(ScrollWheelListener listener) & {
    interactivity().scroll_wheel.push_back(std::move(listener));
    return *this;
}
Div& Div::on_key_down(KeyDownListener listener) & {
    interactivity().key_down.push_back({DispatchPhase::Bubble, std::move(listener)});
    return *this;
}
Div& Div::capture_key_down(KeyDownListener listener) & {
    interactivity().key_down.push_back({DispatchPhase::Capture, std::move(listener)});
    return *this;
}
Div& Div::on_key_up(KeyUpListener listener) & {
    interactivity().key_up.push_back({DispatchPhase::Bubble, std::move(listener)});
    return *this;
}
Div& Div::capture_key_up(KeyUpListener listener) & {
    interactivity().key_up.push_back({DispatchPhase::Capture, std::move(listener)});
    return *this;
}
Div& Div::on_modifiers_changed(ModifiersChangedListener listener) & {
    interactivity().modifiers_changed.push_back(std::move(listener));
    return *this;
}
Div& Div::on_action(std::string_view action_name, ActionHandler listener) & {
    interactivity().actions.push_back(
        {std::string(action_name), DispatchPhase::Bubble, std::move(listener)});
    return *this;
}
Div& Div::capture_action(std::string_view action_name, ActionHandler listener) & {
    interactivity().actions.push_back(
        {std::string(action_name), DispatchPhase::Capture, std::move(listener)});
    return *this;
}
Div& Div::key_context(std::string_view context) & {
    auto parsed = KeyContext::parse(context);
    KeyContext value;
    if (parsed) {
        value = std::move(*parsed);
    } else {
        // Not a well-formed context text: keep it as one identifier rather than lose it.
        value.add(std::string(context));
    }
    return key_context(std::move(value));
}
Div& Div::key_context(KeyContext context) & {
    auto& ia = interactivity();
    if (ia.key_context) {
        ia.key_context->extend(context);
    } else {
        ia.key_context = std::move(context);
    }
    return *this;
}
Div& Div::track_focus(const FocusHandle& handle) & {
    interactivity().focus_handle = handle;
    return *this;
}
Div& Div::tab_index(int index) & {
    interactivity().tab_index = index;
    return *this;
}
Div& Div::hover(StyleRefiner refine) & {
    interactivity().hover_style = std::move(refine);
    return *this;
}
Div& Div::active(StyleRefiner refine) & {
    interactivity().active_style = std::move(refine);
    return *this;
}
Div& Div::focus(StyleRefiner refine) & {
    interactivity().focus_style = std::move(refine);
    return *this;
}
Div& Div::group(std::string name) & {
    interactivity().group = std::move(name);
    return *this;
}
Div& Div::group_hover(std::string name, StyleRefiner refine) & {
    interactivity().group_hover.emplace_back(std::move(name), std::move(refine));
    return *this;
}
Div& Div::occlude() & {
    interactivity().occlude = true;
    return *this;
}
Div& Div::tooltip(TooltipBuilder build) & {
    interactivity().tooltip = std::move(build);
    return *this;
}
Div& Div::track_scroll(const ScrollHandle& handle) & {
    interactivity().scroll_handle = handle;
    return *this;
}
void Div::set_drag(std::function<AnyDrag(WindowId, Point, Window&, App&)> start) {
    interactivity().drag = std::move(start);
}
void Div::add_drag_move(
    std::type_index type,
    std::function<void(const MouseMoveEvent&, Bounds, const AnyDrag&, Window&, App&)> listener) {
    interactivity().drag_move.push_back({type, std::move(listener)});
}
void Div::add_drop(std::type_index type,
                   std::function<void(const AnyDrag&, Window&, App&)> listener) {
    interactivity().drop.push_back({type, std::move(listener)});
}
void Div::add_external_drop(std::function<void(const ExternalPaths&, Window&, App&)> listener) {
    interactivity().external_drop.push_back(std::move(listener));
}
void Div::add_drag_over(std::type_index type, StyleRefiner refine) {
    interactivity().drag_over.push_back({type, std::move(refine)});
}

// ---- Phases ----

LayoutId Div::request_layout(Window& window, App& app) {
    frame_ = std::make_unique<Frame>();
    if (style_.display != Display::None) {
        window.with_text_style(style_.text, [&] {
            frame_->children.reserve(children_.size());
            for (AnyElement& child : children_) {
                frame_->children.push_back(child.request_layout(window, app));
            }
        });
    }
    frame_->layout = window.request_layout(style_, frame_->children);
    return frame_->layout;
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
    if (!frame_)
        return;
    Frame& f = *frame_;
    if (style_.display == Display::None || style_.visibility == Visibility::Hidden)
        return;

    Interactivity* ia = interactivity_.get();
    const bool scrolling = scrolls(style_);
    if ((ia && ia->needs_state()) || (scrolling && !(ia && ia->scroll_handle)))
        f.state = div_state(id_.has_value(), window);
    if ((ia && ia->needs_hitbox()) || scrolling || style_.cursor) {
        f.hitbox = window.insert_hitbox(bounds, ia != nullptr && ia->occlude);
    }

    if (ia && (ia->group || !ia->group_hover.empty())) {
        f.groups = window.element_state<GroupHitboxes>(group_registry_id());
        for (const auto& entry : ia->group_hover) {
            auto it = f.groups->stacks.find(entry.first);
            if (it != f.groups->stacks.end() && !it->second.empty()) {
                f.group_hover_hitboxes.emplace_back(it->second.back());
            } else {
                f.group_hover_hitboxes.emplace_back(std::nullopt);
            }
        }
    }

    // Scrolling: the handle's offset, clamped to this frame's content, moves the children.
    if (scrolling) {
        if (ia && ia->scroll_handle) {
            f.scroll = *ia->scroll_handle;
        } else {
            if (!f.state->scroll)
                f.state->scroll = ScrollHandle();
            f.scroll = *f.state->scroll;
        }
        std::vector<Bounds> child_layout;
        child_layout.reserve(f.children.size());
        for (LayoutId child : f.children)
            child_layout.push_back(window.layout_bounds(child));
        const Size content_size = window.layout_content_size(f.layout);
        const bool scroll_x = style_.overflow_x == Overflow::Scroll;
        const bool scroll_y = style_.overflow_y == Overflow::Scroll;
        f.scroll_offset =
            f.scroll->prepaint_scroll(bounds, content_size, child_layout, scroll_x, scroll_y);
        window.note_subtree_scroll(*f.scroll, bounds, content_size, child_layout, scroll_x,
                                   scroll_y, f.scroll_offset);
    }

    const bool pushes_group = ia && ia->group && f.hitbox;
    if (pushes_group)
        f.groups->stacks[*ia->group].push_back(*f.hitbox);
    window.with_text_style(style_.text, [&] {
        window.with_content_mask(overflow_mask(style_, bounds), [&] {
            window.with_element_offset(f.scroll_offset, [&] {
                for (AnyElement& child : children_)
                    child.prepaint(window, app);
            });
        });
    });
    if (pushes_group)
        f.groups->stacks[*ia->group].pop_back();

    // A tooltip shows only while its owner is under the pointer: content that moved away from
    // a still pointer takes its tooltip along (the next move hides it for good).
    if (ia && ia->tooltip && f.state && f.state->tooltip_visible && f.hitbox &&
        f.hitbox->is_hovered(window)) {
        window.defer_draw(
            AnyElement(TooltipOverlay(ia->tooltip(window, app), f.state->tooltip_pointer)), Point{},
            kTooltipPriority);
    }
}

const Style& Div::paint_style(Window& window, App& app) {
    const Interactivity* ia = interactivity_.get();
    if (!ia || !frame_)
        return style_;
    Frame& f = *frame_;
    f.refined_style.reset();
    auto refine = [&](const StyleRefiner& refiner) {
        if (!f.refined_style)
            f.refined_style = style_;
        refiner(*f.refined_style);
    };
    if (ia->focus_style && ia->focus_handle && window.is_focused(*ia->focus_handle))
        refine(ia->focus_style);
    const bool hovered = f.hitbox && f.hitbox->is_hovered(window);
    if (ia->hover_style && hovered)
        refine(ia->hover_style);
    for (std::size_t i = 0; i < ia->group_hover.size() && i < f.group_hover_hitboxes.size(); ++i) {
        const auto& group_hitbox = f.group_hover_hitboxes[i];
        if (!group_hitbox)
            continue;
        // The group's box may lie outside a reused subtree, whose reuse sees only its own
        // hitboxes.
        window.forbid_subtree_reuse();
        if (group_hitbox->is_hovered(window))
            refine(ia->group_hover[i].second);
    }
    if (hovered && !ia->drag_over.empty()) {
        if (const auto& drag = app.active_drag()) {
            for (const auto& entry : ia->drag_over) {
                if (entry.type == drag->payload_type())
                    refine(entry.listener);
            }
        }
    }
    if (ia->active_style && f.state && f.state->active) {
        // Released anywhere, it stops being active: a reused subtree would not see that.
        window.forbid_subtree_reuse();
        refine(ia->active_style);
    }
    return f.refined_style ? *f.refined_style : style_;
}

void Div::paint(Bounds bounds, Window& window, App& app) {
    if (!frame_)
        return;
    Frame& f = *frame_;
    if (style_.display == Display::None || style_.visibility == Visibility::Hidden)
        return;
    // State styles may change the opacity too (a hovered control coming to full strength).
    const Style& style = paint_style(window, app);
    window.with_element_opacity(style.opacity, [&] {
        if (f.hitbox && style.cursor)
            window.set_cursor_style(*style.cursor, *f.hitbox);
        if (!style.box_shadows.empty()) {
            window.paint_shadows(bounds, style.corner_radii, style.box_shadows);
        }
        const bool has_border =
            style.border_widths != Edges<float>{} && !style.border_color.is_transparent();
        const bool has_background = style.background && !style.background->is_transparent();
        if (has_background || has_border) {
            window.paint_quad(quad(bounds, style.corner_radii,
                                   style.background.value_or(solid_background(kTransparent)),
                                   has_border ? style.border_widths : Edges<float>{},
                                   style.border_color));
        }
        if (has_background && style.background->kind == Background::Kind::Solid) {
            window.inspector_set_background(style.background->solid);
        }
        auto paint_inside = [&] {
            // Listeners go in before the children: the capture phase runs in registration
            // order (parents first) and the bubble phase in reverse (children first).
            register_key_listeners(window);
            register_mouse_listeners(bounds, window);
            window.with_text_style(style.text, [&] {
                // The children's bounds were fixed in prepaint, scroll offset included.
                window.with_content_mask(overflow_mask(style_, bounds), [&] {
                    for (AnyElement& child : children_)
                        child.paint(window, app);
                });
            });
        };
        if (interactivity_ && interactivity_->has_dispatch_node()) {
            window.with_dispatch_node(paint_inside);
        } else {
            paint_inside();
        }
    });
}

void Div::register_key_listeners(Window& window) {
    const std::shared_ptr<Interactivity> ia = interactivity_;
    if (!ia || !ia->has_dispatch_node())
        return;
    if (ia->key_context)
        window.set_key_context(*ia->key_context);
    if (ia->focus_handle) {
        // Handles share their state: this sets the tab stop for every copy.
        if (ia->tab_index)
            ia->focus_handle->tab_index(*ia->tab_index);
        window.set_focus_handle(*ia->focus_handle);
    }
    for (std::size_t i = 0; i < ia->key_down.size(); ++i) {
        window.add_key_listener(
            [ia, i](const InputEvent& event, DispatchPhase phase, Window& w, App& a) {
                const auto* key = std::get_if<KeyDownEvent>(&event);
                if (key && phase == ia->key_down[i].phase)
                    ia->key_down[i].listener(*key, w, a);
            });
    }
    for (std::size_t i = 0; i < ia->key_up.size(); ++i) {
        window.add_key_listener(
            [ia, i](const InputEvent& event, DispatchPhase phase, Window& w, App& a) {
                const auto* key = std::get_if<KeyUpEvent>(&event);
                if (key && phase == ia->key_up[i].phase)
                    ia->key_up[i].listener(*key, w, a);
            });
    }
    for (std::size_t i = 0; i < ia->modifiers_changed.size(); ++i) {
        window.add_key_listener(
            [ia, i](const InputEvent& event, DispatchPhase phase, Window& w, App& a) {
                const auto* changed = std::get_if<ModifiersChangedEvent>(&event);
                if (changed && phase == DispatchPhase::Bubble)
                    ia->modifiers_changed[i](*changed, w, a);
            });
    }
    for (std::size_t i = 0; i < ia->actions.size(); ++i) {
        window.on_action(ia->actions[i].name,
                         [ia, i](const Action& action, DispatchPhase phase, Window& w, App& a) {
                             if (phase == ia->actions[i].phase)
                                 ia->actions[i].listener(action, w, a);
                         });
    }
}

namespace {

// What the mouse listeners of a div with a hitbox share: its listeners, where it is this frame
// and its state across frames (null when it keeps none).
struct MouseTarget {
    std::shared_ptr<Div::Interactivity> ia;
    Hitbox hitbox;
    Bounds bounds;
    std::shared_ptr<DivState> state;
};

// Presses anywhere outside the bounds, in the capture phase.
void listen_mouse_down_out(const std::shared_ptr<Div::Interactivity>& ia, Bounds bounds,
                           Window& window) {
    if (!ia || ia->mouse_down_out.empty())
        return;
    listen<MouseDownEvent>(
        window, [ia, bounds](const MouseDownEvent& event, DispatchPhase phase, Window& w, App& a) {
            if (phase != DispatchPhase::Capture || bounds.contains(event.position))
                return;
            for (const auto& listener : ia->mouse_down_out)
                listener(event, w, a);
        });
}

// Restyling on hover changes (own hover and drag-over styles, and the groups this div is
// styled by), and on_hover notifications: every move and exit is checked against the hover
// state the frame was painted with.
void listen_hover(const MouseTarget& target, std::span<const std::optional<Hitbox>> group_hitboxes,
                  Window& window) {
    const Div::Interactivity& ia = *target.ia;
    const bool restyles = ia.hover_style || !ia.drag_over.empty();
    const bool hovered_at_paint = target.hitbox.is_hovered(window);
    std::vector<std::pair<Hitbox, bool>> groups;
    for (const auto& group_hitbox : group_hitboxes) {
        if (group_hitbox)
            groups.emplace_back(*group_hitbox, group_hitbox->is_hovered(window));
    }
    if (!restyles && groups.empty() && ia.hover_listeners.empty())
        return;
    listen<MouseMoveEvent, MouseExitEvent>(
        window,
        [ia = target.ia, hitbox = target.hitbox, state = target.state, restyles, hovered_at_paint,
         groups = std::move(groups)](const auto&, DispatchPhase phase, Window& w, App& a) {
            if (phase != DispatchPhase::Capture)
                return;
            const bool hovered = hitbox.is_hovered(w);
            bool stale = restyles && hovered != hovered_at_paint;
            for (const auto& [group_hitbox, was] : groups)
                stale = stale || group_hitbox.is_hovered(w) != was;
            if (stale)
                w.refresh();
            if (state && !ia->hover_listeners.empty() && hovered != state->hovered) {
                state->hovered = hovered;
                for (const auto& listener : ia->hover_listeners)
                    listener(hovered, w, a);
            }
        });
}

// A left press on a focusable element focuses it (the innermost one: it marks the press as
// handled for the elements around it).
void listen_focus_on_press(const MouseTarget& target, Window& window) {
    if (!target.ia->focus_handle)
        return;
    listen<MouseDownEvent>(
        window, [ia = target.ia, hitbox = target.hitbox](const MouseDownEvent& event,
                                                         DispatchPhase phase, Window& w, App&) {
            if (phase == DispatchPhase::Bubble && event.button == MouseButton::Left &&
                hitbox.is_hovered(w) && !w.default_prevented()) {
                w.focus(*ia->focus_handle);
                w.prevent_default();
            }
        });
}

// The element's own listeners for the presses or releases of one button while hovered
// (`entries` is Interactivity::mouse_down or mouse_up), one registration each.
template <class E, class Entry>
void listen_button(const MouseTarget& target, std::vector<Entry> Div::Interactivity::*entries,
                   Window& window) {
    for (std::size_t i = 0; i < ((*target.ia).*entries).size(); ++i) {
        listen<E>(window, [ia = target.ia, entries, i, hitbox = target.hitbox](
                              const E& event, DispatchPhase phase, Window& w, App& a) {
            const Entry& entry = ((*ia).*entries)[i];
            if (phase == entry.phase && event.button == entry.button && hitbox.is_hovered(w))
                entry.listener(event, w, a);
        });
    }
}

// The element's own pointer-move listeners while hovered.
void listen_mouse_move(const MouseTarget& target, Window& window) {
    for (std::size_t i = 0; i < target.ia->mouse_move.size(); ++i) {
        listen<MouseMoveEvent>(
            window, [ia = target.ia, i, hitbox = target.hitbox](
                        const MouseMoveEvent& event, DispatchPhase phase, Window& w, App& a) {
                const auto& entry = ia->mouse_move[i];
                if (phase == entry.phase && hitbox.is_hovered(w))
                    entry.listener(event, w, a);
            });
    }
}

// Clicks: the press is remembered in the element's state; the left release completes the
// click when it happens over the element. The capture phase takes the press out, so a release
// that a child stops still ends it. A release that ends an internal drag is a drop, not a
// click.
void listen_click(const MouseTarget& target, Window& window) {
    if (target.ia->click.empty() || !target.state)
        return;
    listen<MouseDownEvent, MouseUpEvent>(
        window, [ia = target.ia, state = target.state, hitbox = target.hitbox](
                    const auto& event, DispatchPhase phase, Window& w, App& a) {
            if (event.button != MouseButton::Left)
                return;
            if constexpr (std::is_same_v<std::decay_t<decltype(event)>, MouseDownEvent>) {
                if (phase == DispatchPhase::Bubble && hitbox.is_hovered(w))
                    state->pending_click = event;
            } else if (phase == DispatchPhase::Capture) {
                state->releasing_click = std::exchange(state->pending_click, std::nullopt);
            } else {
                auto down = std::exchange(state->releasing_click, std::nullopt);
                if (!down || !hitbox.is_hovered(w) || a.has_active_drag())
                    return;
                const ClickEvent click{*down, event};
                for (const auto& listener : ia->click)
                    listener(click, w, a);
            }
        });
}

// Active style: from a left press on the element until the button goes up anywhere.
void listen_active(const MouseTarget& target, Window& window) {
    if (!target.ia->active_style || !target.state)
        return;
    listen<MouseDownEvent, MouseUpEvent>(
        window, [state = target.state, hitbox = target.hitbox](
                    const auto& event, DispatchPhase phase, Window& w, App&) {
            if constexpr (std::is_same_v<std::decay_t<decltype(event)>, MouseDownEvent>) {
                if (phase == DispatchPhase::Bubble && event.button == MouseButton::Left &&
                    hitbox.is_hovered(w)) {
                    state->active = true;
                    w.refresh();
                }
            } else if (phase == DispatchPhase::Capture && state->active) {
                state->active = false;
                w.refresh();
            }
        });
}

// Hides a tooltip and stops its timer; redraws when it was showing.
void hide_tooltip(DivState& state, Window& window) {
    state.tooltip_timer.reset();
    if (state.tooltip_visible) {
        state.tooltip_visible = false;
        window.refresh();
    }
}

// Tooltip: a timer starts when the pointer moves over the element with no button down;
// leaving, pressing or turning the wheel hides it. The task lives in the element's state, so
// it is cancelled when the element goes.
void listen_tooltip(const MouseTarget& target, Window& window) {
    if (!target.ia->tooltip || !target.state)
        return;
    const AnyWindowHandle window_handle = window.handle();
    listen<MouseMoveEvent, MouseDownEvent, ScrollWheelEvent, MouseExitEvent>(
        window, [state = target.state, hitbox = target.hitbox, window_handle](
                    const auto& event, DispatchPhase phase, Window& w, App& a) {
            if (phase != DispatchPhase::Capture)
                return;
            if constexpr (std::is_same_v<std::decay_t<decltype(event)>, MouseMoveEvent>) {
                if (!hitbox.is_hovered(w) || event.pressed_button) {
                    hide_tooltip(*state, w);
                    return;
                }
                if (state->tooltip_visible)
                    return;
                state->tooltip_pointer = event.position;
                if (state->tooltip_timer)
                    return;
                std::weak_ptr<DivState> weak = state;
                state->tooltip_timer =
                    a.foreground().spawn([weak, window_handle](AsyncApp& cx) -> Task<void> {
                        co_await cx.app().foreground().timer(
                            std::chrono::milliseconds(kTooltipDelayMs));
                        auto shown = weak.lock();
                        if (!shown)
                            co_return;
                        shown->tooltip_visible = true;
                        (void)window_handle.update(cx.app(),
                                                   [](Window& owner, App&) { owner.refresh(); });
                    });
            } else {
                hide_tooltip(*state, w);
            }
        });
}

// Internal drag source: a left press arms it; moving kDragThresholdPx or more with the button
// still down starts it (and the press no longer counts as a click).
void listen_drag_source(const MouseTarget& target, Window& window) {
    if (!target.ia->drag || !target.state)
        return;
    listen<MouseDownEvent, MouseMoveEvent, MouseUpEvent>(
        window,
        [ia = target.ia, state = target.state, hitbox = target.hitbox, bounds = target.bounds](
            const auto& event, DispatchPhase phase, Window& w, App& a) {
            using E = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<E, MouseDownEvent>) {
                if (phase == DispatchPhase::Bubble && event.button == MouseButton::Left &&
                    hitbox.is_hovered(w)) {
                    state->drag_press = event.position;
                    state->drag_offset = event.position - bounds.origin;
                }
            } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
                if (phase != DispatchPhase::Capture || !state->drag_press)
                    return;
                if (event.pressed_button != MouseButton::Left) {
                    state->drag_press.reset();
                    return;
                }
                const Point moved = event.position - *state->drag_press;
                if (!(std::hypot(moved.x, moved.y) >= kDragThresholdPx))
                    return;
                state->drag_press.reset();
                if (a.has_active_drag())
                    return;
                state->pending_click.reset();
                // Built before it is installed: the preview builder may run app code.
                AnyDrag drag = ia->drag(w.id(), state->drag_offset, w, a);
                a.active_drag() = std::move(drag);
                w.refresh();
            } else if (phase == DispatchPhase::Capture) {
                state->drag_press.reset();
            }
        });
}

// Pointer moves while a drag of a listened-for type is active, wherever the pointer is.
void listen_drag_move(const MouseTarget& target, Window& window) {
    if (target.ia->drag_move.empty())
        return;
    listen<MouseMoveEvent>(
        window, [ia = target.ia, bounds = target.bounds](const MouseMoveEvent& event,
                                                         DispatchPhase phase, Window& w, App& a) {
            if (phase != DispatchPhase::Capture || !a.has_active_drag())
                return;
            // A copy: a listener may end the drag.
            const AnyDrag drag = *a.active_drag();
            for (const auto& entry : ia->drag_move) {
                if (entry.type == drag.payload_type())
                    entry.listener(event, bounds, drag, w, a);
            }
        });
}

// An internal drag released over the element: its listeners for the payload's type take it
// and the release goes no further.
void listen_drop(const MouseTarget& target, Window& window) {
    if (target.ia->drop.empty())
        return;
    listen<MouseUpEvent>(window, [ia = target.ia, hitbox = target.hitbox](
                                     const MouseUpEvent&, DispatchPhase phase, Window& w, App& a) {
        if (phase != DispatchPhase::Bubble || !a.has_active_drag() || !hitbox.is_hovered(w))
            return;
        const AnyDrag drag = *a.active_drag();
        bool dropped = false;
        for (const auto& entry : ia->drop) {
            if (entry.type != drag.payload_type())
                continue;
            entry.listener(drag, w, a);
            dropped = true;
        }
        if (dropped) {
            w.stop_propagation();
            w.refresh();
        }
    });
}

// Files dropped from another program within the element's bounds.
void listen_file_drop(const MouseTarget& target, Window& window) {
    if (target.ia->external_drop.empty())
        return;
    listen<FileDropEvent>(
        window, [ia = target.ia, hitbox = target.hitbox](const FileDropEvent& event,
                                                         DispatchPhase phase, Window& w, App& a) {
            if (phase != DispatchPhase::Bubble || event.phase != FileDropEvent::Phase::Dropped ||
                !hitbox.bounds.contains(event.position)) {
                return;
            }
            for (const auto& listener : ia->external_drop)
                listener(event.paths, w, a);
            w.stop_propagation();
        });
}

// The wheel: the default step of a scroll area first, unclamped, then the element's own
// listeners, which therefore see exactly the stepped offset (smooth scrolling takes the step
// back from there, also at the ends); the offset is clamped when they return. `ia` may be null
// (a scroll area without listeners), `scroll` absent (listeners without a scroll area).
void listen_scroll_wheel(const std::shared_ptr<Div::Interactivity>& ia, Hitbox hitbox,
                         std::optional<ScrollHandle> scroll, const Style& style, Window& window) {
    const bool has_wheel_listeners = ia && !ia->scroll_wheel.empty();
    if (!scroll && !has_wheel_listeners)
        return;
    const bool scroll_x = style.overflow_x == Overflow::Scroll;
    const bool scroll_y = style.overflow_y == Overflow::Scroll;
    listen<ScrollWheelEvent>(window, [ia, hitbox, scroll = std::move(scroll), scroll_x, scroll_y](
                                         const ScrollWheelEvent& event, DispatchPhase phase,
                                         Window& w, App& a) mutable {
        if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w))
            return;
        Point before;
        if (scroll) {
            const Point delta = event.delta.pixel_delta(wheel_line_height(w));
            before = scroll->offset();
            Point stepped = before;
            if (scroll_x && std::isfinite(delta.x))
                stepped.x += delta.x;
            if (scroll_y && std::isfinite(delta.y))
                stepped.y += delta.y;
            scroll->set_offset(stepped);
        }
        if (ia) {
            for (const auto& listener : ia->scroll_wheel)
                listener(event, w, a);
        }
        if (scroll) {
            const Size max = scroll->max_offset();
            const Point now = scroll->offset();
            const Point clamped{clamp_scroll(now.x, max.width), clamp_scroll(now.y, max.height)};
            scroll->set_offset(clamped);
            if (clamped != before) {
                w.refresh();
                w.stop_propagation();
            }
        }
    });
}

}  // namespace

// Listeners are registered in a fixed order per div (capture runs it forwards, bubble
// backwards): mouse-down-out, hover tracking, focus on press, the element's own mouse
// listeners, clicks, active style, tooltip, drag source, drag moves, drops, the wheel. The
// focus listener comes before the element's own listeners so that, in the bubble phase, an
// own on_mouse_down listener runs first and can keep the press from moving the focus with
// prevent_default().
void Div::register_mouse_listeners(Bounds bounds, Window& window) {
    const Frame& f = *frame_;
    listen_mouse_down_out(interactivity_, bounds, window);
    if (!f.hitbox)
        return;
    if (interactivity_) {
        const MouseTarget target{interactivity_, *f.hitbox, bounds, f.state};
        listen_hover(target, f.group_hover_hitboxes, window);
        listen_focus_on_press(target, window);
        listen_button<MouseDownEvent>(target, &Interactivity::mouse_down, window);
        listen_button<MouseUpEvent>(target, &Interactivity::mouse_up, window);
        listen_mouse_move(target, window);
        listen_click(target, window);
        listen_active(target, window);
        listen_tooltip(target, window);
        listen_drag_source(target, window);
        listen_drag_move(target, window);
        listen_drop(target, window);
        listen_file_drop(target, window);
    }
    listen_scroll_wheel(interactivity_, *f.hitbox, f.scroll, style_, window);
}

}  // namespace qm::uikit
