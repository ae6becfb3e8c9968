/*
 * Runs the app's windows: it draws frames, sends input to what the last frame registered, and
 * opens and destroys windows through the registry. A draw fills a new Frame through layout,
 * prepaint and paint and then makes it rendered_frame_, whose hitboxes, listeners and dispatch
 * tree serve events until the next draw. Changes call refresh, which marks the window dirty and
 * asks for a frame tick; the tick or an expose draws and presents. Event handlers and draws hold a
 * WindowBusy, so a removal asked for inside waits for the outermost one. A draw that would render
 * a view in the middle of an update is postponed.
 */
#include "uikit/window.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

#include "core/util/expected.h"
#include "uikit/action.h"
#include "uikit/detail/qt_native.h"
#include "uikit/detail/qt_window.h"
#include "uikit/detail/subtree_record.h"
#include "uikit/keymap.h"
#include "uikit/native_window.h"
#include "uikit/window_fit.h"

namespace qm::uikit {

namespace {

// The type is part of the key, so one element id can hold several states as long as their types
// differ.
struct StateKey {
    GlobalElementId id;
    std::type_index type;
};

// A key to look element state up without copying the id.
struct StateKeyRef {
    const GlobalElementId& id;
    std::type_index type;
};

// Both key forms hash through here, because a lookup with a StateKeyRef must reach the bucket its
// StateKey was stored in.
std::size_t state_key_hash(const GlobalElementId& id, std::type_index type) {
    return GlobalElementIdHash{}(id) ^ (type.hash_code() * 0x9e3779b97f4a7c15ull);
}

// The is_transparent tags here and in StateKeyEq let find and contains take a StateKeyRef
// directly; without them each lookup would build a StateKey and copy the id.
struct StateKeyHash {
    using is_transparent = void;
    std::size_t operator()(const StateKey& key) const { return state_key_hash(key.id, key.type); }
    std::size_t operator()(const StateKeyRef& key) const {
        return state_key_hash(key.id, key.type);
    }
};

struct StateKeyEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return a.type == b.type && a.id == b.id;
    }
};

// The id is how a Subscription finds its entry again. A position in the list would not do, since
// it shifts when earlier entries are erased.
template <class Fn>
struct CallbackEntry {
    std::uint64_t id;
    Fn fn;
};

// Sets the window's X11 class (WM_CLASS: instance and class name), which desktops use to group
// and identify windows. Nothing to do without X.
void apply_app_id(NativeWindow& native, const std::string& app_id) {
    if (app_id.empty())
        return;
    xcb_connection_t* connection = detail::x11_connection();
    if (connection == nullptr)
        return;
    const auto window = native.x11_window_id();
    if (!window)
        return;
    // The property holds two strings, each ended by a zero byte: "demo" becomes "demo", zero,
    // "demo", zero, 10 bytes in all. The length is taken from size(), which counts the zero bytes
    // inside the string as well.
    const std::string value = app_id + '\0' + app_id + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, *window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, std::uint32_t(value.size()), value.data());
    // XCB buffers requests, so without a flush the class could reach the server much later.
    xcb_flush(connection);
}

bool is_pointer_event(const InputEvent& event) {
    // Defined by exclusion: an event type added to InputEvent counts as a pointer event until it
    // is listed here.
    return !std::holds_alternative<KeyDownEvent>(event) &&
           !std::holds_alternative<KeyUpEvent>(event) &&
           !std::holds_alternative<ModifiersChangedEvent>(event);
}

// The hitboxes under `position`, topmost first, down to the first opaque one.
std::vector<HitboxId> hit_test(const std::vector<Hitbox>& hitboxes, Point position) {
    std::vector<HitboxId> hovered;
    // Hitboxes are stored in the order they were inserted and later ones lie on top, so the walk
    // runs backwards. With a plain A, an opaque B and a plain C under the pointer, inserted in
    // that order, the result is C, B; A is hidden by B.
    for (std::size_t i = hitboxes.size(); i-- > 0;) {
        if (!hitboxes[i].bounds.contains(position))
            continue;
        hovered.push_back(hitboxes[i].id);
        if (hitboxes[i].opaque)
            break;
    }
    return hovered;
}

// The input handler registered last for `focus` among a frame's entries (nullptr: none).
template <class Entries>
auto find_input_handler(const Entries& handlers, std::optional<FocusId> focus)
    -> decltype(&handlers.front()) {
    if (!focus)
        return nullptr;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->focus == *focus)
            return &*it;
    }
    return nullptr;
}

}  // namespace

// ----- Frame and callbacks

struct Window::Frame {
    struct InputHandlerEntry {
        FocusId focus;
        std::shared_ptr<InputHandler> handler;
        Bounds bounds;
    };
    // Drawn after the main tree, so it carries the element ids and text styles that were in force
    // where it was registered. The content mask is not carried: the element is clipped to the
    // window and may reach beyond its parent.
    struct Deferred {
        AnyElement element;
        Point origin;
        std::size_t priority = 0;
        GlobalElementId ids;
        std::vector<TextStyleRefinement> text_styles;
        bool is_drag_preview = false;
    };

    // Insertion order doubles as stacking order, which hit_test relies on.
    std::vector<Hitbox> hitboxes;
    std::vector<std::pair<HitboxId, CursorStyle>> cursor_requests;
    std::vector<MouseListener> mouse_listeners;
    DispatchTree dispatch_tree;
    // Weak, so that a drawn frame does not keep a focus alive after its last handle is gone.
    std::unordered_map<FocusId, WeakFocusHandle> focus_handles;
    std::vector<InputHandlerEntry> input_handlers;
    std::unordered_map<StateKey, std::shared_ptr<void>, StateKeyHash, StateKeyEq> element_states;
    std::vector<InspectedElement> inspector;
    // A deque, because prepaint_deferred holds a reference to one entry while that entry's element
    // may append more; appending to a deque leaves references to its elements valid.
    std::deque<Deferred> deferred;
    std::vector<std::shared_ptr<const RenderImage>> images;
    std::vector<HitboxId> hovered;  // topmost first
};

// Shared so that each Subscription can point to it weakly: one that outlives the window finds
// nothing and does nothing.
struct Window::Callbacks {
    using Plain = std::function<void(Window&, App&)>;
    struct FocusListener {
        std::uint64_t id;
        FocusId focus;
        bool on_in;
        Plain fn;
    };
    // One counter serves all the lists, so an id is never used twice within a window.
    std::uint64_t last_id = 0;
    std::vector<CallbackEntry<Plain>> bounds;
    std::vector<CallbackEntry<Plain>> activation;
    std::vector<CallbackEntry<Plain>> appearance;
    std::vector<CallbackEntry<std::function<bool(Window&, App&)>>> should_close;
    std::vector<CallbackEntry<std::function<void(const InputEvent&, Window&)>>> input;
    std::vector<CallbackEntry<std::function<void(WindowChange, Window&)>>> changes;
    std::vector<FocusListener> focus;
};

namespace {

template <class Fn>
Subscription add_callback(const std::shared_ptr<Window::Callbacks>& callbacks,
                          std::vector<CallbackEntry<Fn>> Window::Callbacks::*list, Fn fn) {
    const std::uint64_t id = ++callbacks->last_id;
    ((*callbacks).*list).push_back({id, std::move(fn)});
    return Subscription([weak = std::weak_ptr<Window::Callbacks>(callbacks), list, id] {
        if (auto strong = weak.lock()) {
            std::erase_if((*strong).*list, [id](const auto& entry) { return entry.id == id; });
        }
    });
}

// Copies the functions before they run, because a callback may add or drop subscriptions and so
// change the list being walked. One dropped during the run is still called that time.
template <class Fn>
std::vector<Fn> snapshot(const std::vector<CallbackEntry<Fn>>& entries) {
    std::vector<Fn> fns;
    fns.reserve(entries.size());
    for (const auto& entry : entries)
        fns.push_back(entry.fn);
    return fns;
}

}  // namespace

// Brackets everything a window does for the outside (events, handle updates, draws): effects
// are applied when the outermost bracket ends, and a removal asked for inside happens then.
struct WindowBusy {
    explicit WindowBusy(Window& window) : window_(window), scope_(window.app_) {
        ++window_.busy_depth_;
    }
    ~WindowBusy() {
        if (--window_.busy_depth_ > 0)
            return;
        // The app is fetched first because remove destroys the window, after which window_ may not
        // be touched. The scope_ member ends after this body, when the window may already be gone.
        if (window_.removal_requested_) {
            App& app = window_.app_;
            app.window_registry().remove(window_.id_);
        }
    }
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;

    Window& window_;
    EffectScope scope_;
};

// Marks the frame whose listeners run, for the time of one dispatch; a nested dispatch (a
// listener feeding another event into the same window) leaves the outer one's propagation
// state as it was.
struct Window::DispatchScope {
    // The members are initialized in the order they are declared, so frame_ already owns the frame
    // when its pointer goes into dispatch_frame_. Hover queries made by listeners read that
    // pointer and so answer for the frame whose listeners run.
    DispatchScope(Window& window, std::shared_ptr<Frame> frame)
        : window_(window),
          frame_(std::move(frame)),
          outer_frame_(std::exchange(window.dispatch_frame_, frame_.get())),
          outer_propagate_(window.propagate_),
          outer_prevented_(window.default_prevented_) {}
    ~DispatchScope() {
        window_.dispatch_frame_ = outer_frame_;
        window_.propagate_ = outer_propagate_;
        window_.default_prevented_ = outer_prevented_;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

    const Frame& frame() const { return *frame_; }

private:
    Window& window_;
    // Keeps the frame, and with it the listener being called, alive when that listener draws a new
    // frame.
    std::shared_ptr<Frame> frame_;
    const Frame* outer_frame_;
    bool outer_propagate_;
    bool outer_prevented_;
};

// ----- RgbaImage

Rgba RgbaImage::color_at(int x, int y) const {
    // The pixel is laid out as alpha, red, green, blue from the high byte down: 0x80FF0000 gives
    // red 255 / 255 = 1 and alpha 128 / 255, about 0.5.
    const std::uint32_t p = pixel(x, y);
    return Rgba{float((p >> 16) & 0xff) / 255.0f, float((p >> 8) & 0xff) / 255.0f,
                float(p & 0xff) / 255.0f, float(p >> 24) / 255.0f};
}

Expected<void, std::string> RgbaImage::save_png(const std::string& path) const {
    if (width <= 0 || height <= 0)
        return std::unexpected(std::string("empty image"));
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Copied row by row through scanLine, because the distance between rows is the QImage's
        // own. The pixels vector has to hold width * height entries.
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::copy_n(pixels.begin() + std::ptrdiff_t(y) * width, width, line);
    }
    if (!image.save(QString::fromStdString(path), "PNG")) {
        return std::unexpected("cannot write PNG file " + path);
    }
    return {};
}

// ----- Hitbox

bool Hitbox::is_hovered(const Window& window) const {
    return window.is_hitbox_hovered(id);
}

// ----- AnyView

LayoutId AnyView::request_layout(Window& window, App& app) {
    // Recorded for two readers: notify_entities redraws the windows that show a changed entity,
    // and can_render_now refuses to draw while one of these entities is being updated.
    window.record_rendered_view(entity_id_);
    // The child made here is what prepaint and paint work on later in the frame, so request_layout
    // has to come first.
    child_ = (*render_)(window, app);
    return child_.request_layout(window, app);
}

void AnyView::prepaint(Bounds, Window& window, App& app) {
    child_.prepaint(window, app);
}

void AnyView::paint(Bounds, Window& window, App& app) {
    // A view that is the root element (or the root view's element, and so on) passes that
    // role on to the element it rendered.
    if (window.root_chain_depth_ != 0 && window.element_stack_.size() == window.root_chain_depth_)
        ++window.root_chain_depth_;
    child_.paint(window, app);
}

// ----- Window: construction

namespace {

// A screen's work area in Qt's logical pixels, rounded inwards from the device pixels of the
// desktop's work area (Qt's own logical work area is rounded to the nearest pixel, which can
// reach past the real one).
PhysicalBounds logical_work_area(const QScreen& screen) {
    const QRect area = screen.availableGeometry();
    PhysicalBounds logical{area.x(), area.y(), area.width(), area.height()};
    const double dpr = screen.devicePixelRatio();
    const QPoint origin = screen.geometry().topLeft();
    for (const DisplayInfo& display : displays()) {
        // A screen without a matching display, or one with an unusable ratio, keeps Qt's own work
        // area.
        if (display.id != screen.name().toStdString() || !(dpr > 0))
            continue;
        const PhysicalBounds& p = display.physical_work_area;
        // The distance from the screen's origin is scaled, not the origin itself. At a ratio of
        // 1.5 a left edge 37 px in becomes 24.67, rounded up to 25, and a right edge at 1043
        // becomes 695.33, rounded down to 695. The tiny term keeps a quotient that is whole but
        // for floating-point error from moving a full pixel.
        const int left = origin.x() + int(std::ceil((p.x - origin.x()) / dpr - 1e-9));
        const int top = origin.y() + int(std::ceil((p.y - origin.y()) / dpr - 1e-9));
        const int right = origin.x() + int(std::floor((p.x + p.width - origin.x()) / dpr + 1e-9));
        const int bottom = origin.y() + int(std::floor((p.y + p.height - origin.y()) / dpr + 1e-9));
        // Rounding inwards can leave a very small area empty; Qt's area is kept then.
        if (right > left && bottom > top)
            logical = {left, top, right - left, bottom - top};
        break;
    }
    return logical;
}

}  // namespace

Window::Window(Key, App& app, WindowId id, const WindowOptions& options)
    : app_(app),
      id_(id),
      rendered_frame_(std::make_shared<Frame>()),
      callbacks_(std::make_shared<Callbacks>()) {
    qt_window_ = std::make_unique<detail::QtWindow>(*this);
    transparent_ = options.background == WindowBackground::Transparent;
    if (transparent_) {
        // The surface format has to be set before the native window is created, as Qt does not
        // apply it to an existing one.
        QSurfaceFormat format = qt_window_->format();
        format.setAlphaBufferSize(8);
        qt_window_->setFormat(format);
    }

    Qt::WindowFlags flags = Qt::Window;
    if (options.kind == WindowKind::Popup)
        flags = Qt::Tool | Qt::FramelessWindowHint;
    if (!options.titlebar)
        flags |= Qt::FramelessWindowHint;
    if (options.unmanaged)
        flags |= Qt::BypassWindowManagerHint;
    // Set before the native window exists: Qt's X11 backend makes a new X window at the next
    // show when this hint changes on an existing one, and the window's id would change with it.
    if (options.topmost)
        flags |= Qt::WindowStaysOnTopHint;
    if (!options.is_minimizable && options.titlebar) {
        // CustomizeWindowHint turns off Qt's default title bar buttons, so the wanted ones are
        // listed again and the minimize button is left out.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (options.is_resizable)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    qt_window_->setFlags(flags);
    if (!options.title.empty())
        qt_window_->setTitle(QString::fromStdString(options.title));

    QRect geometry;
    if (options.bounds) {
        const Bounds& b = *options.bounds;
        geometry = QRect(int(std::lround(b.origin.x)), int(std::lround(b.origin.y)),
                         int(std::lround(b.size.width)), int(std::lround(b.size.height)));
    } else {
        const QSize size(int(std::lround(options.centered_size.width)),
                         int(std::lround(options.centered_size.height)));
        QRect area(0, 0, size.width(), size.height());
        if (QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        geometry = QRect(
            QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2),
            size);
    }
    QSize min_size;
    if (options.min_size) {
        min_size = QSize(int(std::lround(options.min_size->width)),
                         int(std::lround(options.min_size->height)));
    }
    // A window opens inside the work area of its screen, whatever size was asked for (the same
    // rule as for device pixels, applied to Qt's logical geometry; the frame is not known
    // before the window is mapped, and the first expose checks again with it).
    const QScreen* opening = QGuiApplication::screenAt(geometry.center());
    if (opening == nullptr)
        opening = QGuiApplication::primaryScreen();
    if (opening != nullptr) {
        const PhysicalBounds work = logical_work_area(*opening);
        // The minimum is fitted to the work area first, and the result serves both as the lower
        // limit of the fit below and as Qt's minimum size. Otherwise a large minimum could force
        // the window past the area it was just fitted to.
        const PhysicalSize minimum =
            minimum_within_work_area({min_size.width(), min_size.height()}, {}, work);
        const PhysicalBounds fitted = fit_client_to_work_area(
            {geometry.x(), geometry.y(), geometry.width(), geometry.height()}, {}, work, minimum);
        geometry = QRect(fitted.x, fitted.y, fitted.width, fitted.height);
        if (options.min_size)
            min_size = QSize(minimum.width, minimum.height);
    }
    qt_window_->setGeometry(geometry);
    if (options.min_size)
        qt_window_->setMinimumSize(min_size);
    if (!options.is_resizable) {
        // Equal minimum and maximum sizes pin the window. This comes after the fit, so the pinned
        // size is the fitted one, and it replaces the minimum set just above.
        qt_window_->setMinimumSize(geometry.size());
        qt_window_->setMaximumSize(geometry.size());
    }

    native_ = std::make_unique<NativeWindow>(detail::make_native_window(*qt_window_));
    // The X-only parts of these fail without X (offscreen); the Qt flags are still applied.
    if (options.tool_window)
        (void)native_->set_tool_window(true);
    if (options.no_activate)
        (void)native_->set_no_activate(true);
    if (options.topmost)
        (void)native_->set_topmost(true);
    if (options.owner) {
        // An owner that is no longer registered is skipped, and the window opens without one.
        if (Window* owner = app.window_registry().find(*options.owner)) {
            (void)native_->set_owner(&owner->native());
        }
    }
    apply_app_id(*native_, options.app_id);
}

Window::~Window() {
    // Observers hear of the end first, while native() and the Qt window can still be used.
    for (auto& fn : snapshot(callbacks_->changes))
        fn(WindowChange::Destroyed, *this);
    // A drag that started here could no longer be dropped or draw its preview, and while it
    // lasted no other drag could start.
    if (auto& drag = app_.active_drag(); drag && drag->source_window() == id_)
        drag.reset();
    native_.reset();
    // The Qt window was built with a reference to this object and may outlive it through the
    // deferred delete below, so the two are separated before that.
    qt_window_->detach();
    if (qt_window_->in_event()) {
        // Deleting a QWindow inside its own event handler would pull the object from under Qt.
        qt_window_->hide();
        // Ownership passes to Qt's event loop, which deletes the window once the running event
        // handler has returned.
        qt_window_.release()->deleteLater();
    } else {
        qt_window_.reset();
    }
}

AnyWindowHandle Window::handle() const {
    return AnyWindowHandle(id_);
}

// ----- Queries

Size Window::viewport_size() const {
    const QSize size = qt_window_->size();
    return Size{float(size.width()), float(size.height())};
}

float Window::scale_factor() const {
    return float(qt_window_->devicePixelRatio());
}

void Window::set_rem_size(float px) {
    // The rem size goes into each layout request, so a change needs a new frame; setting the same
    // value again costs none.
    if (px == rem_size_)
        return;
    rem_size_ = px;
    refresh();
}

TextStyle Window::text_style() const {
    TextStyle style;
    style.font_size = rem_size_;
    // Applied from the outermost refinement inwards, so an inner element's settings come last and
    // win.
    for (const auto& refinement : text_style_stack_)
        style = refine_text_style(style, refinement);
    return style;
}

Appearance Window::appearance() const {
    return system_appearance();
}

bool Window::is_window_active() const {
    return active_;
}

Bounds Window::bounds() const {
    const QRect g = qt_window_->geometry();
    return Bounds{{float(g.x()), float(g.y())}, {float(g.width()), float(g.height())}};
}

void Window::set_window_title(std::string_view title) {
    qt_window_->setTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
}

Subscription Window::observe_window_bounds(std::function<void(Window&, App&)> callback) {
    return add_callback(callbacks_, &Callbacks::bounds, std::move(callback));
}

Subscription Window::observe_window_activation(std::function<void(Window&, App&)> callback) {
    return add_callback(callbacks_, &Callbacks::activation, std::move(callback));
}

Subscription Window::observe_window_appearance(std::function<void(Window&, App&)> callback) {
    return add_callback(callbacks_, &Callbacks::appearance, std::move(callback));
}

Subscription Window::observe_window_input(
    std::function<void(const InputEvent&, Window&)> callback) {
    return add_callback(callbacks_, &Callbacks::input, std::move(callback));
}

Subscription Window::observe_window_changes(std::function<void(WindowChange, Window&)> callback) {
    return add_callback(callbacks_, &Callbacks::changes, std::move(callback));
}

void Window::report_change(WindowChange change) {
    // Runs on a copy of the list, as the other notifications here do, so an observer may end its
    // own subscription.
    for (auto& fn : snapshot(callbacks_->changes))
        fn(change, *this);
}

Subscription Window::on_window_should_close(std::function<bool(Window&, App&)> callback) {
    return add_callback(callbacks_, &Callbacks::should_close, std::move(callback));
}

NativeWindow& Window::native() {
    return *native_;
}

// ----- Frames

void Window::refresh() {
    // During a draw the flag alone is enough: draw_frame looks at it when it finishes and
    // schedules the follow-up frame.
    dirty_ = true;
    if (!drawing_)
        schedule_frame();
}

void Window::request_animation_frame() {
    animation_frame_requested_ = true;
    // A subtree record compares this counter between two points. The flag would not do, since an
    // earlier element may already have set it.
    ++animation_requests_;
    refresh();
}

void Window::on_next_frame(std::function<void(Window&, App&)> callback) {
    next_frame_callbacks_.push_back(std::move(callback));
    // Registered while drawing: runs when this frame is done. Otherwise the next frame tick
    // runs it (drawing only if something asked for a frame).
    if (!drawing_)
        schedule_frame();
}

void Window::schedule_frame() {
    // A window that is not on screen gets its frame when it is exposed.
    if (update_requested_ || !qt_window_->isExposed())
        return;
    // Folds repeated requests into one. The next update request or expose clears it; until then no
    // other tick is asked for.
    update_requested_ = true;
    qt_window_->requestUpdate();
}

void Window::run_next_frame_callbacks(App& app) {
    // Taken out before they run, so a callback that registers itself again waits for the next
    // frame instead of extending this loop.
    auto callbacks = std::move(next_frame_callbacks_);
    next_frame_callbacks_.clear();
    for (auto& callback : callbacks)
        callback(*this, app);
}

void Window::reset_stacks() {
    text_style_stack_.clear();
    element_offset_stack_.clear();
    content_mask_stack_.clear();
    opacity_stack_.clear();
    element_id_stack_.path.clear();
    element_stack_.clear();
}

bool Window::can_render_now() const {
    // Rendering a view calls its render inside an update of its entity, which must not be
    // updated already.
    if (root_update_depth_ > 0)
        return false;
    // Checked apart from the list below, which is empty before the first frame.
    if (root_view_ && app_.is_updating(root_view_->entity_id()))
        return false;
    // The views of the last frame stand in for the ones about to be rendered, which are not known
    // until rendering has happened.
    return std::none_of(rendered_views_.begin(), rendered_views_.end(),
                        [this](EntityId id) { return app_.is_updating(id); });
}

void Window::postpone_draw(bool present_after) {
    dirty_ = true;
    // The wish to present is kept once voiced: a later request to draw without presenting does not
    // cancel it.
    present_pending_ = present_pending_ || present_after;
    if (draw_pending_)
        return;
    draw_pending_ = true;
    // Deferred callbacks run once the outermost update has ended: no entity is updated then.
    app_.defer([id = id_](App& app) {
        // Looked up by id because the window may have been destroyed before the deferred callback
        // runs.
        Window* window = app.window_registry().find(id);
        if (window != nullptr && !window->is_removed())
            window->run_postponed_draw();
    });
}

void Window::run_postponed_draw() {
    // Both flags may have been cleared since the callback was queued: draw_frame clears the first
    // and present the second. With both clear, another draw has done all the work.
    const bool draw_wanted = std::exchange(draw_pending_, false);
    const bool present_after = std::exchange(present_pending_, false);
    if (!draw_wanted && !present_after)
        return;
    if (!can_render_now()) {
        // Not expected once the updates have ended; the next frame tick draws instead.
        refresh();
        return;
    }
    if (draw_wanted || dirty_) {
        try_draw(app_, present_after);
    } else {
        // Another draw came first; its frame still has to be put on screen.
        WindowBusy busy(*this);
        present();
    }
}

void Window::draw(App& app) {
    try_draw(app, false);
}

void Window::draw_and_present() {
    try_draw(app_, true);
}

void Window::try_draw(App& app, bool present_after) {
    if (drawing_) {
        // Asked for while this frame is drawn: the next frame follows it.
        dirty_ = true;
        return;
    }
    if (!can_render_now()) {
        postpone_draw(present_after);
        return;
    }
    // Held until the end, so that a removal asked for while drawing happens after the present.
    WindowBusy busy(*this);
    draw_frame(app);
    if (present_after) {
        present();
    } else if (qt_window_->isExposed()) {
        schedule_frame();  // the frame tick presents it
    }
}

// Draws one frame into next_frame_ and makes it the rendered one. The phases depend on each other:
// bounds exist after layout, hitboxes after prepaint, and the hit test needs those hitboxes before
// paint asks what is hovered. Callers must have checked can_render_now and that no draw is
// running.
void Window::draw_frame(App& app) {
    WindowBusy busy(*this);
    drawing_ = true;
    // Cleared before anything renders, so a refresh during the draw sets it again and leads to
    // another frame.
    dirty_ = false;
    // This draw replaces a postponed one. If that one also had to present, run_postponed_draw
    // finds the frame drawn and just presents it.
    draw_pending_ = false;
    animation_frame_requested_ = false;
    next_frame_ = std::make_shared<Frame>();
    // The last frame's primitives stay readable while this frame is drawn: reused subtrees
    // take theirs from there.
    previous_primitives_.clear();
    scene_.swap_primitives(previous_primitives_);
    // Layout ids of the last frame end here; elements request theirs anew.
    layout_engine_.clear();
    reset_stacks();
    next_views_.clear();
    hit_test_ready_ = false;

    const Size viewport = viewport_size();
    // Remembered so that render_to_image can tell when the window has been resized since the last
    // draw.
    drawn_viewport_ = viewport;
    // The base of the mask stack is the whole window, so hitboxes and paint outside it are cut
    // even where no element sets a mask.
    content_mask_stack_.push_back(ContentMask{Bounds{{0, 0}, viewport}});
    std::vector<std::size_t> deferred_order;
    using Clock = std::chrono::steady_clock;
    frame_timings_ = {};
    if (root_view_) {
        const auto started = Clock::now();
        AnyElement root(root_view_->fresh());
        const LayoutId root_layout = root.request_layout(*this, app);
        layout_engine_.compute_layout(root_layout, viewport);
        const auto laid_out = Clock::now();
        root.prepaint(*this, app);
        if (auto& drag = app.active_drag(); drag && drag->source_window() == id_) {
            Frame::Deferred preview;
            preview.element = drag->preview()(*this, app);
            preview.origin = mouse_position_ + drag->cursor_offset();
            // Sorts the preview to the end of the first batch, above the deferred draws registered
            // by the main tree. Deferred draws registered while that batch is prepainted still
            // come after it.
            preview.priority = std::numeric_limits<std::size_t>::max();
            preview.is_drag_preview = true;
            next_frame_->deferred.push_back(std::move(preview));
        }
        // The order found here is kept for paint_deferred, so stacking is the same for hitboxes
        // and for what is painted.
        prepaint_deferred(app, deferred_order);
        const auto prepainted = Clock::now();

        // Hit test of the new frame, so that paint sees what is hovered.
        if (mouse_inside_)
            next_frame_->hovered = hit_test(next_frame_->hitboxes, mouse_position_);
        // From here on is_hitbox_hovered answers from the full hit test, which respects opaque
        // boxes on top.
        hit_test_ready_ = true;

        // The root element is the one element (under the root views) at depth 1.
        root_chain_depth_ = 1;
        // Each view in the chain raises the mark by one: a root view painted at depth 1 sets it to
        // 2, and push_dispatch_node then marks the node of the element it rendered, at depth 2.
        // Zero outside this call switches the marking off.
        root.paint(*this, app);
        root_chain_depth_ = 0;
        paint_deferred(app, deferred_order);
        frame_timings_ = {laid_out - started, prepainted - laid_out, Clock::now() - prepainted};
    }
    reset_stacks();
    previous_primitives_.clear();

    // The swap is what makes the new frame visible to input. The old one dies here unless a
    // dispatch still holds it.
    rendered_frame_ = std::move(next_frame_);
    next_frame_.reset();
    // Key dispatch compares this with the current focus to find out whether the focused element
    // has been painted as such.
    drawn_focus_ = focus_;
    drawing_ = false;
    hit_test_ready_ = false;
    rendered_views_ = std::move(next_views_);
    next_views_.clear();
    ++frame_count_;
    app.window_registry().finish_text_frame_soon(app);

    // Has to follow the swap, as it reads the cursor requests and hovered boxes of
    // rendered_frame_.
    update_cursor();
    if (focus_ && !focus_weak_.upgrade()) {
        // The focus went with its last handle: as a blur, which also asks for the frame that
        // shows it gone (this one was rendered with it).
        blur();
    }
    // Runs after the blur above, so a focus that has just vanished is reported as left in this
    // same frame.
    fire_focus_listeners(app);
    InputHandler* handler = focused_input_handler().get();
    // An unchanged handler is announced again too, because its text or caret may have moved with
    // this frame. Nothing is sent when there was no handler before and there is none now.
    if (handler != nullptr || handler != last_input_handler_) {
        last_input_handler_ = handler;
        qt_window_->update_input_method();
    }

    // By now drawing_ is false, so a refresh made by a callback schedules a frame on its own.
    run_next_frame_callbacks(app);

    if (dirty_ || animation_frame_requested_) {
        dirty_ = true;
        schedule_frame();
    }
}

void Window::prepaint_deferred(App& app, std::vector<std::size_t>& order) {
    // Deferred draws registered while prepainting deferred draws form the next batch; each
    // batch is sorted by priority (stable, so equal priorities keep their registration order).
    std::size_t done = 0;
    const Size viewport = viewport_size();
    while (done < next_frame_->deferred.size()) {
        const std::size_t end = next_frame_->deferred.size();
        std::vector<std::size_t> batch;
        for (std::size_t i = done; i < end; ++i)
            batch.push_back(i);
        // Entries with the priorities 1, 0, 1 are taken in the order 1, 0, 2 by index: the low
        // priority goes first and ends up at the bottom.
        std::stable_sort(batch.begin(), batch.end(), [this](std::size_t a, std::size_t b) {
            return next_frame_->deferred[a].priority < next_frame_->deferred[b].priority;
        });
        for (std::size_t index : batch) {
            auto& deferred = next_frame_->deferred[index];
            // The previous deferred element's ids, styles and offsets must not leak into this one,
            // so the stacks are rebuilt from what was saved at registration.
            reset_stacks();
            content_mask_stack_.push_back(ContentMask{Bounds{{0, 0}, viewport}});
            element_id_stack_ = deferred.ids;
            text_style_stack_ = deferred.text_styles;
            // The preview sits under the pointer for the whole drag. With hitboxes of its own it
            // would be what the pointer hits, in front of the drop targets below.
            suppress_hitboxes_ = deferred.is_drag_preview;
            const LayoutId layout = deferred.element.request_layout(*this, app);
            // With no parent to fill, the element is sized by its own content.
            layout_engine_.compute_layout(layout, {AvailableSpace::Kind::MaxContent, 0},
                                          {AvailableSpace::Kind::MaxContent, 0});
            with_absolute_element_offset(deferred.origin,
                                         [&] { deferred.element.prepaint(*this, app); });
            suppress_hitboxes_ = false;
            order.push_back(index);
        }
        done = end;
    }
}

void Window::paint_deferred(App& app, const std::vector<std::size_t>& order) {
    const Size viewport = viewport_size();
    for (std::size_t index : order) {
        auto& deferred = next_frame_->deferred[index];
        // Paint has to see the same ids, styles and mask as prepaint did, since element state is
        // found by those ids.
        reset_stacks();
        content_mask_stack_.push_back(ContentMask{Bounds{{0, 0}, viewport}});
        element_id_stack_ = deferred.ids;
        text_style_stack_ = deferred.text_styles;
        deferred.element.paint(*this, app);
    }
}

void Window::present() {
    if (removal_requested_)
        return;
    present_pending_ = false;
    // The frame tick and the expose handler compare this with frame_count_ to see whether a drawn
    // frame has yet to reach the screen.
    presented_frame_ = frame_count_;
    qt_window_->present(scene_, transparent_);
}

void Window::remove_window() {
    if (removal_requested_)
        return;
    removal_requested_ = true;
    // May destroy this window at once when nothing is running in it, so nothing may touch the
    // object after this call.
    if (busy_depth_ == 0)
        app_.window_registry().remove(id_);
}

RgbaImage Window::render_to_image() {
    // Draws first when the scene is out of date. If a view is being updated just now, that draw is
    // postponed and the image shows the last scene.
    if (dirty_ || frame_count_ == 0 || drawn_viewport_ != viewport_size())
        draw(app_);
    const qreal scale = qt_window_->devicePixelRatio();
    const QImage image =
        detail::QtWindow::render_image(scene_, qt_window_->size(), scale, transparent_)
            .convertToFormat(QImage::Format_ARGB32);
    RgbaImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy_n(line, out.width, out.pixels.begin() + std::ptrdiff_t(y) * out.width);
    }
    return out;
}

// ----- Reused subtrees
//
// A subtree is reused when the frame before drew it (fresh or reused) with nothing that reuse
// cannot reproduce, at the same place, under the same masks, styles, ids, scale and focus, and
// the pointer is over none of its hitboxes (so none of them is hovered, then or now). What it
// added to that frame (hitboxes, inspector records, element states, primitives, mouse
// listeners, cursor requests, images, scroll prepaints) then moves into this frame in order;
// the frame before is gone once this one is drawn. Things it cannot reproduce: deferred draws,
// key contexts, listeners and focus handles, input handlers, rendered views, next-frame
// callbacks, animation frame requests, text attached to records outside the subtree, and what
// elements report through forbid_subtree_reuse.

namespace {

bool pointer_over(std::span<const Hitbox> hitboxes, bool inside, Point position) {
    // Tests each box on its own, whether or not an opaque one covers it. That may refuse a reuse
    // that would have worked, but never permits one with a hovered box.
    return inside && std::ranges::any_of(hitboxes, [position](const Hitbox& hitbox) {
               return hitbox.bounds.contains(position);
           });
}

// Appends `range` of `from` to `to`, moved when `from` is not used elsewhere; returns the range
// it takes in `to`.
template <class T>
detail::SubtreeRange carry(std::vector<T>& from, detail::SubtreeRange range, std::vector<T>& to,
                           bool move) {
    // What comes before the subtree may have grown or shrunk, so its range is worked out anew:
    // three entries at 4 to 7 appended to a list of two end up at 2 to 5.
    const std::size_t begin = to.size();
    for (std::size_t i = range.begin; i < range.end && i < from.size(); ++i) {
        if (move)
            to.push_back(std::move(from[i]));
        else
            to.push_back(from[i]);
    }
    return {begin, to.size()};
}

}  // namespace

// Notes the sizes of the lists that reuse does not carry over. If one has grown by the end of the
// phase, the subtree did something that has to be done afresh each frame.
void Window::mark_subtree_counts(detail::SubtreeRecord& record) const {
    record.deferred_at = next_frame_->deferred.size();
    record.views_at = next_views_.size();
    record.dispatch_nodes_at = next_frame_->dispatch_tree.node_count();
    record.input_handlers_at = next_frame_->input_handlers.size();
    record.next_frame_callbacks_at = next_frame_callbacks_.size();
    record.animation_requests_at = animation_requests_;
}

bool Window::subtree_counts_unchanged(const detail::SubtreeRecord& record) const {
    return record.deferred_at == next_frame_->deferred.size() &&
           record.views_at == next_views_.size() &&
           record.dispatch_nodes_at == next_frame_->dispatch_tree.node_count() &&
           record.input_handlers_at == next_frame_->input_handlers.size() &&
           record.next_frame_callbacks_at == next_frame_callbacks_.size() &&
           record.animation_requests_at == animation_requests_;
}

void Window::begin_subtree_prepaint(detail::SubtreeRecord& record, Bounds bounds) {
    // A subtree inside one being recorded is drawn afresh each time (the outer one records it).
    record.reusable = subtree_recorder_ == nullptr && next_frame_ != nullptr;
    if (!record.reusable)
        return;
    subtree_recorder_ = &record;
    // The frame count rises at the end of a draw, so both phases of one draw see the same number
    // and the next draw sees it plus one.
    record.frame = frame_count_;
    // Set again when paint completes; until then the record does not describe a whole frame.
    record.painted_frame.reset();
    record.bounds = bounds;
    // From here down to the focus the inputs are saved that reuse_subtree_prepaint compares,
    // because a change in one of them could change what the subtree draws.
    record.content_mask = content_mask();
    record.opacity = element_opacity();
    record.text_styles = text_style_stack_;
    record.ids = element_id_stack_;
    record.rem_size = rem_size_;
    record.scale_factor = scale_factor();
    record.focus = focus_;
    record.hitboxes.begin = next_frame_->hitboxes.size();
    record.inspector.begin = next_frame_->inspector.size();
    record.first_hitbox = last_hitbox_id_ + 1;
    record.states.clear();
    record.scrolls.clear();
    mark_subtree_counts(record);
}

void Window::end_subtree_prepaint(detail::SubtreeRecord& record) {
    // A record that never became the active one, because it lies inside another subtree, has
    // nothing to finish.
    if (subtree_recorder_ != &record)
        return;
    subtree_recorder_ = nullptr;
    record.hitboxes.end = next_frame_->hitboxes.size();
    record.inspector.end = next_frame_->inspector.size();
    record.last_hitbox = last_hitbox_id_;
    // The ids handed out must match the hitboxes stored: four boxes with ids 11 to 14 give 14 + 1
    // - 11 = 4. A difference means a hitbox got an id without entering the frame, as happens while
    // hitboxes are suppressed.
    if (!subtree_counts_unchanged(record) ||
        record.hitboxes.end - record.hitboxes.begin != record.last_hitbox + 1 - record.first_hitbox)
        record.reusable = false;
}

void Window::begin_subtree_paint(detail::SubtreeRecord& record) {
    // Paint can extend a record only if its prepaint was recorded in this same draw; otherwise the
    // ranges would mix two frames.
    if (!record.reusable || subtree_recorder_ != nullptr || !next_frame_ ||
        record.frame != frame_count_) {
        record.reusable = false;
        return;
    }
    subtree_recorder_ = &record;
    record.primitives.begin = scene_.primitives().size();
    record.mouse_listeners.begin = next_frame_->mouse_listeners.size();
    record.cursor_requests.begin = next_frame_->cursor_requests.size();
    record.images.begin = next_frame_->images.size();
    mark_subtree_counts(record);
}

void Window::end_subtree_paint(detail::SubtreeRecord& record) {
    if (subtree_recorder_ != &record)
        return;
    subtree_recorder_ = nullptr;
    record.primitives.end = scene_.primitives().size();
    record.mouse_listeners.end = next_frame_->mouse_listeners.size();
    record.cursor_requests.end = next_frame_->cursor_requests.size();
    record.images.end = next_frame_->images.size();
    const std::span<const Hitbox> hitboxes(next_frame_->hitboxes);
    // The pointer is tested here as well, since paint may have drawn the hovered look, which must
    // not be repeated once the pointer has left.
    if (!subtree_counts_unchanged(record) ||
        pointer_over(
            hitboxes.subspan(record.hitboxes.begin, record.hitboxes.end - record.hitboxes.begin),
            mouse_inside_, mouse_position_))
        record.reusable = false;
    // Equal to record.frame only when both phases were recorded in the same draw, which reuse
    // demands.
    record.painted_frame = frame_count_;
}

bool Window::reuse_subtree_prepaint(detail::SubtreeRecord& record, Bounds bounds) {
    // A subtree recorded and painted in draw 7 can be reused in draw 8 alone, since 7 + 1 = 8. One
    // draw later its parts are gone with the frame that held them. A false result leaves the
    // subtree to be drawn afresh.
    if (!record.reusable || subtree_recorder_ != nullptr || !next_frame_ ||
        record.painted_frame != record.frame || record.frame + 1 != frame_count_)
        return false;
    if (bounds != record.bounds || content_mask() != record.content_mask ||
        element_opacity() != record.opacity || text_style_stack_ != record.text_styles ||
        element_id_stack_ != record.ids || rem_size_ != record.rem_size ||
        scale_factor() != record.scale_factor || focus_ != record.focus)
        return false;
    Frame& from = *rendered_frame_;
    // The ranges are checked against the lists before anything is taken, so a record that does not
    // fit the last frame is turned down.
    if (record.hitboxes.end > from.hitboxes.size() ||
        record.inspector.end > from.inspector.size() ||
        record.primitives.end > previous_primitives_.size() ||
        record.mouse_listeners.end > from.mouse_listeners.size() ||
        record.cursor_requests.end > from.cursor_requests.size() ||
        record.images.end > from.images.size())
        return false;
    const std::span<const Hitbox> hitboxes(from.hitboxes);
    if (pointer_over(
            hitboxes.subspan(record.hitboxes.begin, record.hitboxes.end - record.hitboxes.begin),
            mouse_inside_, mouse_position_))
        return false;
    // This loop only looks and the next one acts. A refusal for the second handle must not come
    // after the first was already prepainted, or the fresh draw would repeat it.
    for (const detail::SubtreeScroll& scroll : record.scrolls) {
        if (scroll.handle.has_pending_scroll() || scroll.handle.offset() != scroll.offset)
            return false;
    }
    for (detail::SubtreeScroll& scroll : record.scrolls)
        (void)scroll.handle.prepaint_scroll(scroll.bounds, scroll.content_size, scroll.child_layout,
                                            scroll.scroll_x, scroll.scroll_y);
    // Listeners of the frame before may still be running (one of them drew this frame): then
    // its parts are copied, not moved.
    const bool move = rendered_frame_.use_count() == 1;
    // The hitboxes keep their ids, so listeners and cursor requests that name them still match
    // once they are carried over in paint.
    record.hitboxes = carry(from.hitboxes, record.hitboxes, next_frame_->hitboxes, move);
    record.inspector = carry(from.inspector, record.inspector, next_frame_->inspector, move);
    for (const auto& [id, type] : record.states) {
        const StateKeyRef key{id, type};
        // An element outside the subtree may have asked for the same state earlier in this frame;
        // the entry it placed stays.
        if (next_frame_->element_states.contains(key))
            continue;
        const auto found = from.element_states.find(key);
        if (found == from.element_states.end())
            continue;
        // Extracting the node hands over key and state without copying the id. With a shared frame
        // the entry is copied, so running listeners still find theirs.
        if (move)
            next_frame_->element_states.insert(from.element_states.extract(found));
        else
            next_frame_->element_states.emplace(found->first, found->second);
    }
    // The record now describes this frame, so the subtree can be reused again in the next one.
    record.frame = frame_count_;
    record.painted_frame.reset();
    return true;
}

// Completes a reuse that reuse_subtree_prepaint accepted in this same draw; the ranges it moves
// are the ones checked there.
void Window::reuse_subtree_paint(detail::SubtreeRecord& record) {
    Frame& from = *rendered_frame_;
    const bool move = rendered_frame_.use_count() == 1;
    const std::size_t begin = scene_.primitives().size();
    // Moved even when the old frame is shared: the primitives of the last frame sit in
    // previous_primitives_, which belongs to this draw and is emptied at its end.
    for (std::size_t i = record.primitives.begin; i < record.primitives.end; ++i)
        scene_.insert(std::move(previous_primitives_[i]));
    record.primitives = {begin, scene_.primitives().size()};
    record.mouse_listeners =
        carry(from.mouse_listeners, record.mouse_listeners, next_frame_->mouse_listeners, move);
    record.cursor_requests =
        carry(from.cursor_requests, record.cursor_requests, next_frame_->cursor_requests, move);
    record.images = carry(from.images, record.images, next_frame_->images, move);
    record.painted_frame = frame_count_;
}

void Window::forbid_subtree_reuse() {
    // Without a recording in progress there is no record to spoil. Inside nested subtrees the
    // outermost one is marked, since that is the one being recorded.
    if (subtree_recorder_ != nullptr)
        subtree_recorder_->reusable = false;
}

void Window::note_subtree_scroll(const ScrollHandle& handle, Bounds bounds, Size content_size,
                                 std::span<const Bounds> child_layout, bool scroll_x, bool scroll_y,
                                 Point offset) {
    if (subtree_recorder_ == nullptr)
        return;
    // The child bounds are copied because the span belongs to the caller, while the record has to
    // replay them in a later frame.
    subtree_recorder_->scrolls.push_back(
        {handle, bounds, content_size,
         std::vector<Bounds>(child_layout.begin(), child_layout.end()), scroll_x, scroll_y,
         offset});
}

std::vector<InspectedElement> Window::inspect() const {
    return rendered_frame_->inspector;
}

// ----- Layout and stacks

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
    return layout_engine_.request_layout(style, rem_size_, children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
    return layout_engine_.request_measured_layout(style, rem_size_, std::move(measure));
}

Bounds Window::layout_bounds(LayoutId id) const {
    // The engine's bounds are shifted by the offset in force at the moment of the call, so it has
    // to be made inside the same offset scope as the element.
    return layout_engine_.layout_bounds(id).offset(element_offset());
}

Size Window::layout_content_size(LayoutId id) const {
    return layout_engine_.content_size(id);
}

LayoutEngine& Window::layout_engine() {
    return layout_engine_;
}

Point Window::element_offset() const {
    // The last entry is used alone, so each entry has to hold the total offset rather than a step
    // from its parent. The mask and the opacity below work the same way.
    return element_offset_stack_.empty() ? Point{} : element_offset_stack_.back();
}

ContentMask Window::content_mask() const {
    return content_mask_stack_.empty() ? ContentMask{} : content_mask_stack_.back();
}

float Window::element_opacity() const {
    return opacity_stack_.empty() ? 1.0f : opacity_stack_.back();
}

std::shared_ptr<void> Window::element_state_any(
    const GlobalElementId& id, std::type_index type,
    const std::function<std::shared_ptr<void>()>& make) {
    const StateKeyRef key{id, type};
    // During a draw states are placed in the new frame. Between draws, in a listener for instance,
    // the rendered frame is used directly.
    Frame& current = next_frame_ ? *next_frame_ : *rendered_frame_;
    if (auto it = current.element_states.find(key); it != current.element_states.end()) {
        return it->second;
    }
    // This step keeps a state alive: it is shared into the new frame when an element asks for it.
    // A state that is neither asked for during a draw nor carried with a reused subtree goes with
    // the old frame.
    if (&current != rendered_frame_.get()) {
        auto& previous = rendered_frame_->element_states;
        if (auto it = previous.find(key); it != previous.end()) {
            auto state = it->second;
            current.element_states.emplace(StateKey{id, type}, state);
            if (subtree_recorder_ != nullptr)
                subtree_recorder_->states.emplace_back(id, type);
            return state;
        }
    }
    // No iterator is held across this call, so make may ask for other states and grow the map.
    auto state = make();
    current.element_states.emplace(StateKey{id, type}, state);
    if (subtree_recorder_ != nullptr)
        subtree_recorder_->states.emplace_back(id, type);
    return state;
}

void Window::record_rendered_view(EntityId id) {
    if (std::find(next_views_.begin(), next_views_.end(), id) == next_views_.end()) {
        next_views_.push_back(id);
    }
}

bool Window::has_rendered_view(EntityId id) const {
    return std::find(rendered_views_.begin(), rendered_views_.end(), id) != rendered_views_.end();
}

std::optional<std::size_t> Window::begin_element(bool has_id, std::optional<Bounds> bounds,
                                                 std::optional<std::size_t> record) {
    FrameElement element{record};
    // An element with an id and bounds opens a new inspector record. The index is returned, and a
    // later call without bounds can pass it back to work on the same record.
    if (has_id && bounds && next_frame_) {
        next_frame_->inspector.push_back(
            InspectedElement{element_id_stack_.to_string(), *bounds, std::nullopt, std::nullopt});
        element.record = next_frame_->inspector.size() - 1;
    }
    element_stack_.push_back(element);
    return element.record;
}

void Window::end_element() {
    if (!element_stack_.empty())
        element_stack_.pop_back();
}

void Window::inspector_set_background(Rgba color) {
    if (!next_frame_ || element_stack_.empty())
        return;
    if (auto record = element_stack_.back().record)
        next_frame_->inspector[*record].background = color;
}

void Window::inspector_add_text(std::string_view text) {
    if (!next_frame_)
        return;
    // Text goes to the nearest enclosing element that has a record. Two pieces under one button,
    // "Save" and "Ctrl+S", are joined as two lines.
    for (auto it = element_stack_.rbegin(); it != element_stack_.rend(); ++it) {
        if (!it->record)
            continue;
        // Text of a subtree being recorded must land on the subtree's own records.
        if (subtree_recorder_ != nullptr && *it->record < subtree_recorder_->inspector.begin)
            subtree_recorder_->reusable = false;
        auto& slot = next_frame_->inspector[*it->record].text;
        if (slot) {
            *slot += '\n';
            *slot += text;
        } else {
            slot = std::string(text);
        }
        return;
    }
}

// ----- Hitboxes and painting

Hitbox Window::insert_hitbox(Bounds bounds, bool opaque) {
    // Cut to the content mask, so the part of an element scrolled or clipped out of sight does not
    // react. The id is used up even when the box is not stored, which end_subtree_prepaint relies
    // on.
    Hitbox hitbox{++last_hitbox_id_, bounds.intersect(content_mask().bounds), opaque};
    if (next_frame_ && !suppress_hitboxes_)
        next_frame_->hitboxes.push_back(hitbox);
    return hitbox;
}

bool Window::is_hitbox_hovered(HitboxId id) const {
    if (next_frame_) {
        if (hit_test_ready_) {
            const auto& hovered = next_frame_->hovered;
            return std::find(hovered.begin(), hovered.end(), id) != hovered.end();
        }
        // During prepaint the frame's hit test is not known yet: the pointer over the box is
        // enough.
        for (const auto& hitbox : next_frame_->hitboxes) {
            if (hitbox.id == id)
                return mouse_inside_ && hitbox.bounds.contains(mouse_position_);
        }
        return false;
    }
    // Outside a draw, a listener's question is answered from the frame it belongs to. If it has
    // drawn a new frame meanwhile, the ids in that one would not match.
    const Frame& frame = dispatch_frame_ != nullptr ? *dispatch_frame_ : *rendered_frame_;
    return std::find(frame.hovered.begin(), frame.hovered.end(), id) != frame.hovered.end();
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& hitbox) {
    if (next_frame_)
        next_frame_->cursor_requests.emplace_back(hitbox.id, style);
}

void Window::paint_quad(const PaintQuad& quad) {
    // A quad outside the mask, or one with neither a visible fill nor a visible border, adds no
    // primitive to the scene.
    const ContentMask mask = content_mask();
    if (!quad.bounds.intersects(mask.bounds))
        return;
    const bool has_border =
        quad.border_widths != Edges<float>{} && !quad.border_color.is_transparent();
    if (quad.background.is_transparent() && !has_border)
        return;
    scene_.insert(QuadPrimitive{quad, mask, element_opacity()});
}

void Window::paint_shadows(Bounds bounds, Corners<float> corner_radii,
                           std::span<const BoxShadow> shadows) {
    // The first shadow lies on top, so it is painted last.
    for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
        scene_.insert(
            ShadowPrimitive{bounds, corner_radii, *it, content_mask(), element_opacity()});
    }
}

void Window::paint_path(Path path, Background background) {
    scene_.insert(PathPrimitive{std::move(path), background, content_mask(), element_opacity()});
}

void Window::paint_image(Bounds bounds, Corners<float> corner_radii,
                         std::shared_ptr<const RenderImage> image, std::size_t frame,
                         ImageTint tint) {
    if (!image)
        return;
    // The frame keeps its own reference so that drop_image can tell whether this window shows the
    // image. It is taken before the pointer is moved into the primitive below.
    if (next_frame_)
        next_frame_->images.push_back(image);
    scene_.insert(ImagePrimitive{bounds, corner_radii, std::move(image), frame, tint,
                                 content_mask(), element_opacity()});
}

void Window::paint_svg(Bounds bounds, const SvgSource& source, Rgba color) {
    scene_.insert(SvgPrimitive{bounds, source, color, content_mask(), element_opacity()});
}

void Window::paint_text_line(const ShapedLine& line, Point origin, float line_height) {
    scene_.insert(TextPrimitive{line, origin, line_height, content_mask(), element_opacity()});
}

TextSystem& Window::text_system() {
    return app_.text_system();
}

Scene& Window::scene() {
    return scene_;
}

void Window::defer_draw(AnyElement element, Point origin, std::size_t priority) {
    if (!next_frame_)
        return;
    Frame::Deferred deferred;
    deferred.element = std::move(element);
    deferred.origin = origin;
    deferred.priority = priority;
    // Copied because both stacks will be empty or hold other elements' entries by the time the
    // element is laid out.
    deferred.ids = element_id_stack_;
    deferred.text_styles = text_style_stack_;
    next_frame_->deferred.push_back(std::move(deferred));
}

void Window::add_mouse_listener(MouseListener listener) {
    if (next_frame_)
        next_frame_->mouse_listeners.push_back(std::move(listener));
}

// ----- Keys, actions, focus

bool Window::push_dispatch_node() {
    // The result tells the caller whether a node was pushed, and so whether a matching
    // pop_dispatch_node is due.
    if (!next_frame_)
        return false;
    auto& tree = next_frame_->dispatch_tree;
    tree.push_node();
    // The root element's own node (not one of a descendant's, even if the root has none).
    if (root_chain_depth_ != 0 && element_stack_.size() == root_chain_depth_ &&
        !tree.root_element_node()) {
        tree.mark_root_element_node();
    }
    return true;
}

void Window::pop_dispatch_node() {
    if (next_frame_)
        next_frame_->dispatch_tree.pop_node();
}

void Window::set_key_context(const KeyContext& context) {
    forbid_subtree_reuse();
    if (next_frame_)
        next_frame_->dispatch_tree.set_key_context(context);
}

void Window::set_focus_handle(const FocusHandle& handle) {
    forbid_subtree_reuse();
    if (!next_frame_)
        return;
    next_frame_->dispatch_tree.set_focus_handle(handle);
    // The tab order yields plain ids; this map leads back from an id to a handle that can take the
    // focus.
    next_frame_->focus_handles[handle.id()] = handle.downgrade();
}

void Window::add_key_listener(KeyListener listener) {
    forbid_subtree_reuse();
    if (next_frame_)
        next_frame_->dispatch_tree.on_key_event(std::move(listener));
}

void Window::on_action(std::string_view action_name, ActionListener listener) {
    forbid_subtree_reuse();
    if (next_frame_) {
        next_frame_->dispatch_tree.on_action(std::string(action_name), std::move(listener));
    }
}

void Window::handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler,
                          Bounds element_bounds) {
    // Nothing needs to forbid reuse here: a subtree being recorded notices the new entry by the
    // count of input handlers.
    if (next_frame_ && handler) {
        next_frame_->input_handlers.push_back({handle.id(), std::move(handler), element_bounds});
    }
}

std::shared_ptr<InputHandler> Window::focused_input_handler() const {
    const auto* entry = find_input_handler(rendered_frame_->input_handlers, focus_);
    return entry != nullptr ? entry->handler : nullptr;
}

void Window::with_focused_input_handler(const std::function<void(InputHandler&, Bounds)>& fn) {
    WindowBusy busy(*this);
    const auto* entry = find_input_handler(rendered_frame_->input_handlers, focus_);
    if (entry == nullptr)
        return;
    // Held here: the handler may draw a frame, which replaces the entry's frame.
    const std::shared_ptr<InputHandler> handler = entry->handler;
    fn(*handler, entry->bounds);
}

FocusHandle Window::focus_handle() {
    return FocusHandle(app_);
}

void Window::focus(const FocusHandle& handle) {
    if (focus_ == handle.id())
        return;
    focus_ = handle.id();
    focus_weak_ = handle.downgrade();
    // Held keystrokes were typed for the old focus and its key contexts, so they are dropped.
    // Focus listeners are not called here; they run at the end of the next draw.
    pending_keystrokes_.clear();
    refresh();
}

void Window::blur() {
    if (!focus_)
        return;
    focus_.reset();
    focus_weak_ = {};
    pending_keystrokes_.clear();
    refresh();
}

std::optional<FocusHandle> Window::focused() const {
    if (!focus_)
        return std::nullopt;
    // Empty when the last handle has been dropped, although focused_id() still gives the id until
    // the next draw blurs it.
    return focus_weak_.upgrade();
}

std::optional<FocusId> Window::focused_id() const {
    return focus_;
}

void Window::focus_next() {
    focus_tab_stop(true);
}

void Window::focus_prev() {
    focus_tab_stop(false);
}

void Window::focus_tab_stop(bool forward) {
    const auto order = rendered_frame_->dispatch_tree.tab_order();
    if (order.empty())
        return;
    const std::size_t n = order.size();
    // Without a focused tab stop: the first one forwards, the last one backwards.
    std::size_t target = forward ? 0 : n - 1;
    if (focus_) {
        auto it = std::find(order.begin(), order.end(), *focus_);
        if (it != order.end()) {
            const auto at = std::size_t(it - order.begin());
            // Wraps at both ends: with three stops, backwards from the first gives (0 + 3 - 1) % 3
            // = 2. Adding n first keeps the unsigned subtraction from going below zero.
            target = forward ? (at + 1) % n : (at + n - 1) % n;
        }
    }
    // A stop whose last handle has gone since the frame was drawn cannot be focused, and the focus
    // stays where it is.
    if (auto handle = rendered_frame_->focus_handles[order[target]].upgrade())
        focus(*handle);
}

bool Window::is_focused(const FocusHandle& handle) const {
    return focus_ == handle.id();
}

bool Window::contains_focus(const FocusHandle& handle) const {
    if (!focus_)
        return false;
    // Answered without the tree, so it also holds for a handle that no frame has painted yet.
    if (*focus_ == handle.id())
        return true;
    const auto& tree = rendered_frame_->dispatch_tree;
    // Walks from the root to the focus: the handle contains the focus when it lies on that path.
    const auto path = tree.dispatch_path(focus_);
    const auto ids = tree.focus_path(path);
    return std::find(ids.begin(), ids.end(), handle.id()) != ids.end();
}

bool Window::within_focus(const FocusHandle& handle) const {
    if (!focus_)
        return false;
    if (*focus_ == handle.id())
        return true;
    const auto& tree = rendered_frame_->dispatch_tree;
    const auto node = tree.focusable_node(handle.id());
    if (!node)
        return false;
    // The opposite direction to contains_focus: the path leads to the handle's own node, and the
    // focus has to lie on it.
    const auto ids = tree.focus_path(tree.path_to(*node));
    return std::find(ids.begin(), ids.end(), *focus_) != ids.end();
}

namespace {

Subscription add_focus_listener(const std::shared_ptr<Window::Callbacks>& callbacks, FocusId focus,
                                bool on_in, std::function<void(Window&, App&)> fn) {
    const std::uint64_t id = ++callbacks->last_id;
    callbacks->focus.push_back({id, focus, on_in, std::move(fn)});
    return Subscription([weak = std::weak_ptr<Window::Callbacks>(callbacks), id] {
        if (auto strong = weak.lock()) {
            std::erase_if(strong->focus, [id](const auto& entry) { return entry.id == id; });
        }
    });
}

}  // namespace

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> fn) {
    // Fires when the focus enters the handle's node or one below it, since fire_focus_listeners
    // compares whole paths. Moving the focus between two descendants fires nothing for the handle.
    return add_focus_listener(callbacks_, handle.id(), true, std::move(fn));
}

Subscription Window::on_focus_out(const FocusHandle& handle,
                                  std::function<void(Window&, App&)> fn) {
    return add_focus_listener(callbacks_, handle.id(), false, std::move(fn));
}

void Window::fire_focus_listeners(App& app) {
    const auto& tree = rendered_frame_->dispatch_tree;
    std::vector<FocusId> path;
    if (focus_) {
        path = tree.focus_path(tree.dispatch_path(focus_));
        // A focused handle that was not painted still holds the focus.
        if (std::find(path.begin(), path.end(), *focus_) == path.end())
            path = {*focus_};
    }
    // Most draws leave the focus path as it was and end here.
    if (path == last_focus_path_)
        return;
    auto contains = [](const std::vector<FocusId>& ids, FocusId id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::vector<Callbacks::Plain> to_run;
    for (const auto& listener : callbacks_->focus) {
        const bool was = contains(last_focus_path_, listener.focus);
        const bool is = contains(path, listener.focus);
        // When the path changes from {1, 2} to {1, 3}, listeners for leaving 2 and for entering 3
        // run, while those of 1 do not, as it lies on both paths.
        if (listener.on_in ? (!was && is) : (was && !is))
            to_run.push_back(listener.fn);
    }
    // Stored before the listeners run: one of them may draw, and that nested call has to compare
    // with the new path or it would fire the same change again.
    last_focus_path_ = std::move(path);
    for (auto& fn : to_run)
        fn(*this, app);
}

// ----- Input dispatch

bool Window::dispatch_input(const InputEvent& event, App& app) {
    WindowBusy busy(*this);
    // Input observers run before the window's own pointer and modifier state is updated, so they
    // still read the values from the previous event there.
    for (auto& fn : snapshot(callbacks_->input))
        fn(event, *this);
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent>) {
                modifiers_ = e.keystroke.modifiers;
            } else {
                modifiers_ = e.modifiers;
            }
            // Events without a position leave the pointer state as it was.
            if constexpr (requires { e.position; }) {
                mouse_position_ = e.position;
                if constexpr (std::is_same_v<E, MouseExitEvent>) {
                    mouse_inside_ = false;
                } else if constexpr (std::is_same_v<E, FileDropEvent>) {
                    mouse_inside_ = e.phase != FileDropEvent::Phase::Exited;
                } else {
                    // Computed rather than assumed, because move events can carry a position
                    // outside the window, for example while a button is held down.
                    mouse_inside_ = Bounds{{0, 0}, viewport_size()}.contains(e.position);
                }
            }
            if constexpr (std::is_same_v<E, MouseDownEvent>)
                pressed_button_ = e.button;
            if constexpr (std::is_same_v<E, MouseUpEvent>)
                pressed_button_.reset();
        },
        event);

    if (!is_pointer_event(event))
        return dispatch_key_event(event, app);

    // Done before the listeners run, so that they see what is hovered at the event's own position.
    update_hover();
    const bool handled = dispatch_mouse_event(event, app);
    auto& drag = app.active_drag();
    // A drag is ended and redrawn by the window it started in; the other windows leave it alone.
    if (drag && drag->source_window() == id_) {
        if (std::holds_alternative<MouseUpEvent>(event)) {
            // The drop listeners ran above; the drag ends with the button's release.
            drag.reset();
            refresh();
        } else if (std::holds_alternative<MouseMoveEvent>(event)) {
            refresh();  // the preview follows the pointer
        }
    }
    return handled;
}

void Window::update_hover() {
    std::vector<HitboxId> hovered;
    if (mouse_inside_)
        hovered = hit_test(rendered_frame_->hitboxes, mouse_position_);
    // The order counts in this comparison too. A move that stays over the same boxes costs no
    // frame.
    if (hovered != rendered_frame_->hovered) {
        rendered_frame_->hovered = std::move(hovered);
        update_cursor();
        refresh();
    }
}

void Window::update_cursor() {
    CursorStyle style = CursorStyle::Arrow;
    const auto& requests = rendered_frame_->cursor_requests;
    bool found = false;
    // The topmost hovered box that asked for a cursor decides, and its last request wins. A box
    // without a request lets the one below it speak; with none at all the arrow is shown.
    for (HitboxId id : rendered_frame_->hovered) {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->first == id) {
                style = it->second;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    cursor_style_ = style;
    qt_window_->set_cursor_style(style);
}

bool Window::dispatch_mouse_event(const InputEvent& event, App& app) {
    // The frame stays alive while its listeners run, even if one of them draws a new frame.
    DispatchScope scope(*this, rendered_frame_);
    const Frame& frame = scope.frame();
    propagate_ = true;
    default_prevented_ = false;
    // Capture runs in registration order and bubble in reverse. Listeners added meanwhile go into
    // a frame being drawn, so the list walked here does not change.
    for (const auto& listener : frame.mouse_listeners) {
        listener(event, DispatchPhase::Capture, *this, app);
        if (!propagate_)
            return true;
    }
    for (auto it = frame.mouse_listeners.rbegin(); it != frame.mouse_listeners.rend(); ++it) {
        (*it)(event, DispatchPhase::Bubble, *this, app);
        if (!propagate_)
            return true;
    }
    // A listener can claim the event without stopping the others by preventing the default.
    return default_prevented_;
}

bool Window::dispatch_action_on_path(const Action& action, const Frame& frame,
                                     std::span<const DispatchNodeId> path, App& app) {
    const auto& tree = frame.dispatch_tree;
    const std::string_view name = action.name();
    propagate_ = true;
    // The path leads from the root to the focus: capture goes down it, bubble comes back up, so
    // the listener nearest to the focus gets the first say in bubble.
    for (DispatchNodeId node : path) {
        for (const auto& [action_name, listener] : tree.node(node).action_listeners) {
            if (action_name != name)
                continue;
            listener(action, DispatchPhase::Capture, *this, app);
            if (!propagate_)
                return true;
        }
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        for (const auto& [action_name, listener] : tree.node(*it).action_listeners) {
            if (action_name != name)
                continue;
            // A bubble-phase listener takes the action unless it asks to propagate.
            propagate_ = false;
            listener(action, DispatchPhase::Bubble, *this, app);
            if (!propagate_)
                return true;
        }
    }
    // Nobody took the action. dispatch_key_down then tries the next binding, and after the last
    // one the key listeners.
    return false;
}

bool Window::dispatch_key_event(const InputEvent& event, App& app) {
    const auto* down = std::get_if<KeyDownEvent>(&event);
    // Key releases and modifier changes go to the key listeners alone; they complete no bindings
    // and leave held keystrokes as they are.
    if (down == nullptr) {
        DispatchScope scope(*this, rendered_frame_);
        const auto path = scope.frame().dispatch_tree.dispatch_path(focus_);
        return run_key_listeners(event, scope.frame(), path, app);
    }
    // Escape ends a running drag before bindings or listeners see the key, whichever window the
    // drag came from.
    if (auto& drag = app.active_drag(); drag && down->keystroke.key == "escape") {
        drag.reset();
        refresh();
        return true;
    }
    // A text element takes typed text through the input it registers when a frame paints it
    // focused. After a focus change that no frame has painted yet (a key moved the focus and
    // the next one came before the frame tick), that frame is drawn first, so the key reaches
    // what has the focus now instead of nothing.
    if (focus_ != drawn_focus_ && !drawing_ && can_render_now())
        draw(app);
    return feed_key_down(*down, app);
}

bool Window::feed_key_down(const KeyDownEvent& down, App& app) {
    // A single keystroke always gets an answer, because an empty result arises only for sequences
    // of two or more.
    if (pending_keystrokes_.empty())
        return dispatch_key_down(down, {down.keystroke}, true, app).value_or(false);
    std::vector<Keystroke> input = pending_keystrokes_;
    input.push_back(down.keystroke);
    if (auto handled = dispatch_key_down(down, std::move(input), true, app))
        return *handled;
    // The sequence broke off. The longest run of held keystrokes that completes a binding acts
    // as that binding ("g g" waited for "g g x" and "a" came); without one the first keystroke
    // counts on its own (a typed character reaches its text field after all). The keystrokes
    // after it are fed again, then the new one: they may start a sequence of their own.
    const std::vector<Keystroke> held = std::exchange(pending_keystrokes_, {});
    // Example with "g", "h" held and "a" arriving, where no shorter run is bound: the length drops
    // from 2 to 1, "g" is dispatched alone, "h" is fed again and may wait, and then "a" follows.
    // The held list was emptied beforehand, so feeding starts clean.
    std::size_t length = held.size();
    {
        const auto& tree = rendered_frame_->dispatch_tree;
        const auto contexts = tree.context_path(tree.dispatch_path(focus_));
        for (; length > 1; --length) {
            const std::span<const Keystroke> run(held.data(), length);
            if (!app.keymap().bindings_for_input(run, contexts).bindings.empty())
                break;
        }
    }
    (void)dispatch_key_down(
        KeyDownEvent{held[length - 1], false},
        std::vector<Keystroke>(held.begin(), held.begin() + std::ptrdiff_t(length)), false, app);
    // At least one held keystroke has been used up by now, so each round feeds fewer than it got
    // and the recursion ends.
    for (std::size_t i = length; i < held.size(); ++i)
        (void)feed_key_down(KeyDownEvent{held[i], false}, app);
    return feed_key_down(down, app);
}

std::optional<bool> Window::dispatch_key_down(const InputEvent& event, std::vector<Keystroke> input,
                                              bool may_wait, App& app) {
    DispatchScope scope(*this, rendered_frame_);
    const Frame& frame = scope.frame();
    const auto path = frame.dispatch_tree.dispatch_path(focus_);
    const auto contexts = frame.dispatch_tree.context_path(path);
    KeymapMatch match = app.keymap().bindings_for_input(input, contexts);
    // Waiting comes before acting: a binding that is already complete is held back while a longer
    // one could still match. Replayed keystrokes pass false for may_wait, so they do not wait a
    // second time.
    if (may_wait && match.pending) {
        pending_keystrokes_ = std::move(input);
        return true;
    }
    // An empty result tells feed_key_down that the sequence broke off. The held keystrokes are
    // still in place then, as it needs them.
    if (match.bindings.empty() && input.size() > 1)
        return std::nullopt;
    // Cleared before an action runs, since the action may feed keys or move the focus itself.
    pending_keystrokes_.clear();
    // Tried in the keymap's order until one is taken; a binding whose action finds no listener on
    // the path falls through to the next.
    for (const auto& binding : match.bindings) {
        if (binding.action && dispatch_action_on_path(*binding.action, frame, path, app))
            return true;
    }
    return run_key_listeners(event, frame, path, app);
}

bool Window::run_key_listeners(const InputEvent& event, const Frame& frame,
                               std::span<const DispatchNodeId> path, App& app) {
    const auto& tree = frame.dispatch_tree;
    propagate_ = true;
    for (DispatchNodeId node : path) {
        for (const auto& listener : tree.node(node).key_listeners) {
            listener(event, DispatchPhase::Capture, *this, app);
            if (!propagate_)
                return true;
        }
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        for (const auto& listener : tree.node(*it).key_listeners) {
            listener(event, DispatchPhase::Bubble, *this, app);
            if (!propagate_)
                return true;
        }
    }

    // A key nobody took that types text goes to the focused text element.
    const auto* down = std::get_if<KeyDownEvent>(&event);
    if (down != nullptr && down->keystroke.key_char && !down->keystroke.key_char->empty()) {
        const Modifiers& m = down->keystroke.modifiers;
        // Shift is left out of the test because its effect is already in the typed character. With
        // control, alt or the platform key the press counts as a shortcut and types nothing.
        if (!m.control && !m.alt && !m.platform) {
            // The shared pointer keeps the handler alive through the call, which may draw a frame
            // and so replace the one it came from.
            if (auto handler = focused_input_handler()) {
                handler->replace_text_in_range(std::nullopt, *down->keystroke.key_char, *this, app);
                return true;
            }
        }
    }
    return false;
}

bool Window::dispatch_action(const Action& action, App& app) {
    WindowBusy busy(*this);
    DispatchScope scope(*this, rendered_frame_);
    const auto path = scope.frame().dispatch_tree.dispatch_path(focus_);
    return dispatch_action_on_path(action, scope.frame(), path, app);
}

// ----- Platform events

bool Window::handle_platform_input(InputEvent event, std::uint64_t timestamp_ms) {
    if (auto* down = std::get_if<MouseDownEvent>(&event)) {
        if (const auto& observe = app_.platform_press_observer())
            observe(timestamp_ms);
        // Presses of the same button count as a double (triple, ...) click when they come within
        // the desktop's double-click time and distance.
        const QStyleHints* hints = QGuiApplication::styleHints();
        const auto interval_ms = std::uint64_t(std::max(hints->mouseDoubleClickInterval(), 0));
        const float distance = float(hints->mouseDoubleClickDistance());
        const float dx = down->position.x - click_.position.x;
        const float dy = down->position.y - click_.position.y;
        // With an interval of 400 ms, presses at 1000, 1300 and 1900 count as 1, 2 and 1, as the
        // last gap is 600. The time is compared before it is subtracted, because an earlier
        // timestamp would wrap the unsigned difference.
        const bool again =
            click_.button == down->button && click_.count > 0 && timestamp_ms >= click_.time_ms &&
            timestamp_ms - click_.time_ms <= interval_ms && std::hypot(dx, dy) <= distance;
        click_.count = again ? click_.count + 1 : 1;
        click_.button = down->button;
        click_.position = down->position;
        click_.time_ms = timestamp_ms;
        down->click_count = click_.count;
        // Marks a press that arrives while the window is not active, so listeners can tell a click
        // that brings the window forward.
        down->first_mouse = !active_;
    } else if (auto* up = std::get_if<MouseUpEvent>(&event)) {
        // A release reports the count of its press, so a double click's second release carries 2.
        // One for another button, or without a press before it, reports 1.
        up->click_count = click_.button == up->button ? std::max<std::size_t>(click_.count, 1) : 1;
    }
    return dispatch_input(event, app_);
}

void Window::handle_expose() {
    if (!qt_window_->isExposed())
        return;
    WindowBusy busy(*this);
    // An update asked for while the window was hidden may never have come.
    update_requested_ = false;
    // Three cases: a stale window draws a new frame, a frame drawn but not yet shown is presented,
    // and otherwise what was painted before is flushed again without painting.
    if (dirty_ || frame_count_ == 0) {
        draw_and_present();
    } else if (!qt_window_->has_presented() || presented_frame_ != frame_count_) {
        present();
    } else {
        qt_window_->flush();
    }
}

void Window::handle_update_request() {
    WindowBusy busy(*this);
    update_requested_ = false;
    if (dirty_ || frame_count_ == 0) {
        draw_and_present();
        // The draw has run the next-frame callbacks itself. Going on would run those registered by
        // them in the same tick.
        return;
    }
    if (presented_frame_ != frame_count_)
        present();  // drawn by draw() without presenting
    run_next_frame_callbacks(app_);
}

void Window::handle_resize() {
    WindowBusy busy(*this);
    // Marked dirty before the observers hear of it, so one that asks for an image gets a frame in
    // the new size.
    refresh();
    report_change(WindowChange::Resized);
    for (auto& fn : snapshot(callbacks_->bounds))
        fn(*this, app_);
}

void Window::handle_move() {
    WindowBusy busy(*this);
    report_change(WindowChange::Moved);
    for (auto& fn : snapshot(callbacks_->bounds))
        fn(*this, app_);
}

void Window::handle_visibility_changed(bool shown) {
    WindowBusy busy(*this);
    report_change(shown ? WindowChange::Shown : WindowChange::Hidden);
}

void Window::handle_activation_changed(bool active) {
    if (active == active_)
        return;
    WindowBusy busy(*this);
    active_ = active;
    // The rest of a key sequence would go to another window, so the held part is given up.
    if (!active)
        pending_keystrokes_.clear();
    // Modifiers pressed or released while another window had the keyboard never reached this
    // one: take them from the platform, so that listeners do not see a key stuck down.
    if (const Modifiers now = keyboard_modifiers(); now != modifiers_)
        dispatch_input(ModifiersChangedEvent{now}, app_);
    refresh();
    for (auto& fn : snapshot(callbacks_->activation))
        fn(*this, app_);
}

void Window::handle_appearance_changed() {
    WindowBusy busy(*this);
    refresh();
    for (auto& fn : snapshot(callbacks_->appearance))
        fn(*this, app_);
}

bool Window::handle_close_request() {
    WindowBusy busy(*this);
    bool close = true;
    // All the callbacks are asked, even after one has refused; a single refusal keeps the window
    // open.
    for (auto& fn : snapshot(callbacks_->should_close)) {
        if (!fn(*this, app_))
            close = false;
    }
    // The window is only marked here. It is destroyed when the outermost WindowBusy ends, so the
    // code after this still runs on a live object.
    if (close)
        remove_window();
    return close;
}

void Window::handle_screen_changed() {
    WindowBusy busy(*this);
    refresh();
    report_change(WindowChange::ScreenChanged);
    for (auto& fn : snapshot(callbacks_->bounds))
        fn(*this, app_);
}

void Window::drop_image(std::uint64_t image_id) {
    scene_.forget_image(image_id);
    const auto dropped = std::erase_if(
        rendered_frame_->images, [image_id](const auto& image) { return image->id() == image_id; });
    // A window whose last frame did not show the image has nothing to redraw.
    if (dropped == 0)
        return;
    if (!drawing_) {
        // The scene holds the image too. It is read only after a draw, and the window is
        // dirty from here on, so it can go now: a hidden window may not draw for a long time.
        scene_.clear();
    }
    refresh();
}

// ----- Drag and drop

void Window::set_accepted_drop_formats(std::vector<std::string> mime_types) {
    accepted_drop_formats_ = std::move(mime_types);
}

void Window::set_native_drop_target(std::optional<NativeDropTarget> target) {
    native_drop_target_ = std::move(target);
}

bool Window::is_visible() const {
    return qt_window_ && qt_window_->isVisible();
}

Expected<DropAction, std::string> Window::start_system_drag(const SystemDragData& data) {
    if (data.text.empty() && data.paths.empty() && data.formats.empty()) {
        return std::unexpected(std::string("no transferable formats"));
    }
    // The drag can keep this call running while other events are handled. The bracket puts off a
    // removal asked for meanwhile until the drag has returned.
    WindowBusy busy(*this);
    system_drag_running_ = true;
    // Clears the flag however the function is left, by return or by exception.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{system_drag_running_};
    return qt_window_->start_drag(data);
}

// ----- Handles

Expected<void, std::string> AnyWindowHandle::with_window(
    App& app, const std::function<void(Window&)>& fn) const {
    // A handle holds nothing but an id, so one that outlives its window leads to an error result
    // here instead of a dangling pointer.
    Window* window = app.window_registry().find(id_);
    // A window waiting for its removal counts as closed already.
    if (window == nullptr || window->is_removed()) {
        return std::unexpected(std::string("window not found"));
    }
    WindowBusy busy(*window);
    fn(*window);
    return {};
}

bool AnyWindowHandle::is_open(App& app) const {
    const Window* window = app.window_registry().find(id_);
    return window != nullptr && !window->is_removed();
}

// ----- Registry

WindowRegistry::WindowRegistry() = default;

WindowRegistry::~WindowRegistry() {
    clear();
}

Expected<WindowId, std::string> WindowRegistry::open(
    App& app, const WindowOptions& options,
    const std::function<std::unique_ptr<AnyView>(Window&, App&)>& build_root) {
    if (QGuiApplication::instance() == nullptr) {
        return std::unexpected(std::string("cannot open a window without a QGuiApplication"));
    }
    const WindowId id = ++last_window_id_;
    // Registered before its root view is built, so code that runs while building can already reach
    // it through its handle. The raw pointer survives growth of the list, because the list holds
    // owning pointers rather than windows.
    windows_.push_back(std::make_unique<Window>(Window::Key{}, app, id, options));
    Window* window = windows_.back().get();
    {
        // The block ends this bracket before the lookup below: a removal asked for while building
        // or drawing happens at its closing brace, and the pointer would dangle after it.
        WindowBusy busy(*window);
        window->set_root_view(build_root(*window, app));
        if (!window->is_removed()) {
            if (options.show) {
                window->draw_and_present();
            } else {
                // A hidden window's frame is drawn (its elements, what the next frame's
                // callbacks do) but not painted into a backing store: nobody sees it, and the
                // first expose puts it on screen (or a newer one, when the view changed since).
                // Painting it now would cost a shared-memory image at a size the window often
                // leaves before it is shown (an overlay is placed first). The native window is
                // made now all the same, so that its id is known from the opening.
                window->draw(app);
                if (!window->is_removed() && window->qt_window().handle() == nullptr)
                    window->qt_window().create();
            }
        }
    }
    // Looked up again instead of reusing the pointer, which is the only way to learn whether the
    // window survived its own opening.
    window = find(id);
    if (window == nullptr)
        return std::unexpected(std::string("window closed while opening"));
    if (options.show) {
        if (options.focus && !options.no_activate) {
            window->qt_window().show();
            window->qt_window().requestActivate();
        } else if (!window->native().show_without_activation()) {
            window->qt_window().show();
        }
    }
    return id;
}

Window* WindowRegistry::find(WindowId id) {
    for (auto& window : windows_) {
        if (window->id() == id)
            return window.get();
    }
    return nullptr;
}

const Window* WindowRegistry::find(WindowId id) const {
    for (const auto& window : windows_) {
        if (window->id() == id)
            return window.get();
    }
    return nullptr;
}

std::vector<WindowId> WindowRegistry::window_ids() const {
    std::vector<WindowId> ids;
    for (const auto& window : windows_) {
        if (!window->is_removed())
            ids.push_back(window->id());
    }
    return ids;
}

void WindowRegistry::remove(WindowId id) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [id](const auto& window) { return window->id() == id; });
    if (it == windows_.end())
        return;
    if ((*it)->busy_depth_ > 0) {
        // Something of the window is still running (a handler, a drag loop): it goes when that
        // returns.
        (*it)->remove_window();
        return;
    }
    // Taken out of the list before it is destroyed, so callbacks run by its teardown no longer
    // find it and can change the list themselves.
    std::unique_ptr<Window> window = std::move(*it);
    windows_.erase(it);
    window.reset();
}

void WindowRegistry::drop_image(std::uint64_t image_id) {
    for (auto& window : windows_)
        window->drop_image(image_id);
}

void WindowRegistry::notify_entities(std::span<const EntityId> ids) {
    for (auto& window : windows_) {
        for (EntityId id : ids) {
            // Judged by the views of the last drawn frame. One match is enough, since a refresh
            // covers the whole window.
            if (window->has_rendered_view(id)) {
                window->refresh();
                break;
            }
        }
    }
}

std::optional<WindowId> WindowRegistry::active_window() const {
    for (const auto& window : windows_) {
        if (!window->is_removed() && window->is_window_active())
            return window->id();
    }
    return std::nullopt;
}

void WindowRegistry::clear() {
    // Windows go one at a time, so that a window's teardown still finds the others.
    while (!windows_.empty()) {
        // The last entry is read anew each time round, because the teardown of one window may
        // remove others.
        std::unique_ptr<Window> window = std::move(windows_.back());
        windows_.pop_back();
        window.reset();
    }
}

void notify_windows_of_entities(App& app, std::span<const EntityId> ids) {
    app.window_registry().notify_entities(ids);
}

// ----- App's window functions

std::vector<AnyWindowHandle> App::windows() const {
    std::vector<AnyWindowHandle> handles;
    for (WindowId id : windows_->window_ids())
        handles.emplace_back(id);
    return handles;
}

std::optional<AnyWindowHandle> App::active_window() const {
    if (auto id = windows_->active_window())
        return AnyWindowHandle(*id);
    return std::nullopt;
}

std::optional<AnyWindowHandle> App::window_at_screen_point(Point screen) {
    auto ids = windows_->window_ids();
    // The active window is on top of ours; the others in reverse opening order.
    if (auto active = windows_->active_window()) {
        // The walk below runs backwards, so the active window is moved to the end: ids 1, 2, 3
        // with 1 active become 2, 3, 1 and are tested as 1, 3, 2.
        std::erase(ids, *active);
        ids.push_back(*active);
    }
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        Window* window = windows_->find(*it);
        if (window == nullptr || !window->qt_window().isVisible())
            continue;
        if (window->bounds().contains(screen))
            return AnyWindowHandle(*it);
    }
    return std::nullopt;
}

void WindowRegistry::finish_text_frame_soon(App& app) {
    if (text_frame_end_pending_)
        return;
    // However many windows draw before the posted call runs, the text system is told once that the
    // frame has ended, after all of them have had their turn with it.
    text_frame_end_pending_ = true;
    app.post([](App& a) {
        a.window_registry().text_frame_end_pending_ = false;
        a.text_system().finish_frame();
    });
}

}  // namespace qm::uikit
