#include "uikit/native_window.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QVariant>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/shape.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xfixes.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "uikit/detail/qt_native.h"
#include "uikit/window_fit.h"

namespace qm::uikit {
namespace {

using detail::x11_connection;
using detail::XcbReply;

std::string needs_x11(std::string_view what) {
    return std::string(what) + " needs X11 (the platform is \"" +
           (qGuiApp != nullptr ? QGuiApplication::platformName().toStdString()
                               : std::string("none")) +
           "\")";
}

// The EWMH atoms of a connection, interned once per window handle.
class Ewmh {
public:
    explicit Ewmh(xcb_connection_t* connection) {
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh_);
        ok_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    }
    ~Ewmh() {
        if (ok_)
            xcb_ewmh_connection_wipe(&ewmh_);
    }
    Ewmh(const Ewmh&) = delete;
    Ewmh& operator=(const Ewmh&) = delete;

    bool ok() const { return ok_; }
    xcb_ewmh_connection_t* get() { return &ewmh_; }

private:
    xcb_ewmh_connection_t ewmh_{};
    bool ok_ = false;
};

// The window an X event is about, when the event names one.
std::optional<xcb_window_t> event_window(const xcb_generic_event_t* event,
                                         std::uint8_t xinput_opcode) {
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
            return reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            return reinterpret_cast<const xcb_enter_notify_event_t*>(event)->event;
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            return reinterpret_cast<const xcb_focus_in_event_t*>(event)->event;
        case XCB_EXPOSE:
            return reinterpret_cast<const xcb_expose_event_t*>(event)->window;
        case XCB_VISIBILITY_NOTIFY:
            return reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->window;
        case XCB_DESTROY_NOTIFY:
            return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        case XCB_UNMAP_NOTIFY:
            return reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        case XCB_MAP_NOTIFY:
            return reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        case XCB_REPARENT_NOTIFY:
            return reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        case XCB_CONFIGURE_NOTIFY:
            return reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        case XCB_PROPERTY_NOTIFY:
            return reinterpret_cast<const xcb_property_notify_event_t*>(event)->window;
        case XCB_SELECTION_CLEAR:
            return reinterpret_cast<const xcb_selection_clear_event_t*>(event)->owner;
        case XCB_SELECTION_REQUEST:
            return reinterpret_cast<const xcb_selection_request_event_t*>(event)->owner;
        case XCB_SELECTION_NOTIFY:
            return reinterpret_cast<const xcb_selection_notify_event_t*>(event)->requestor;
        case XCB_CLIENT_MESSAGE:
            return reinterpret_cast<const xcb_client_message_event_t*>(event)->window;
        case XCB_GE_GENERIC: {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // XInput 2 device events (key, button, motion: types 2..6) share one layout:
            // ..., event_type (u16) at 8, deviceid (u16), time (u32), detail (u32), root (u32),
            // event (u32) at 24.
            if (xinput_opcode != 0 && generic->extension == xinput_opcode &&
                generic->event_type >= 2 && generic->event_type <= 6) {
                xcb_window_t window = 0;
                std::memcpy(&window, reinterpret_cast<const std::uint8_t*>(event) + 24,
                            sizeof(window));
                return window;
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// The check of the positions of windows as they are mapped (defined with the geometry below):
// started once, told of placings and shows.
void check_mapped_window_positions();
void placing_window(const QWindow& window, const QRect& logical);
void window_shown(const QWindow& window);

}  // namespace

struct NativeWindow::Impl {
    QPointer<QWindow> window;

    // The X side, filled on first use.
    std::unique_ptr<Ewmh> ewmh;

    // Whether we want the skip-taskbar/pager state; re-applied whenever the window is shown,
    // because window managers drop _NET_WM_STATE when a window is withdrawn.
    bool skip_taskbar = false;
    bool check_after_expose = false;
    bool fit_after_expose = false;

    // Places the client area at `wanted` (else where it is) fitted into its work area; with no
    // `wanted`, a window that already fits is not touched. Defined with the geometry below.
    NativeResult place_in_work_area(std::optional<PhysicalBounds> wanted);
    FrameExtents frame_extents() const;

    struct ManualDrag {
        bool resize = false;
        ResizeEdge edge = ResizeEdge::BottomRight;
        Point start_screen;
        QRect start_geometry;
    };
    std::optional<ManualDrag> manual_drag;

    // Native event filters of this window.
    class FilterHost : public QAbstractNativeEventFilter {
    public:
        explicit FilterHost(Impl& impl) : impl_(impl) {}
        bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
            return impl_.dispatch_native_event(event_type, message);
        }

    private:
        Impl& impl_;
    };
    std::map<std::size_t, NativeEventFilter> filters;
    std::map<std::size_t, NativeWindowEventObserver> event_observers;
    std::map<std::size_t, ActiveWindowObserver> active_observers;
    std::vector<std::function<void()>> teardown_listeners;
    xcb_atom_t active_window_atom = XCB_ATOM_NONE;
    std::size_t next_filter_id = 1;
    std::unique_ptr<FilterHost> filter_host;
    std::uint8_t xinput_opcode = 0;

    // Watches the QWindow to re-apply our X state: before it maps (on show, since window
    // managers drop _NET_WM_STATE when a window is withdrawn, and when Qt creates the native
    // window), and once more at the first expose after a show, because Qt's xcb backend may
    // replace the X window inside show() (it does after the stays-on-top flag changed while
    // hidden), after our pre-map write.
    class ShowWatcher : public QObject {
    public:
        explicit ShowWatcher(Impl& impl) : impl_(impl) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched != impl_.window)
                return false;
            if (impl_.manual_drag && impl_.follow_pointer(*event))
                return true;
            if (impl_.press_filter && impl_.filter_press(*event))
                return true;
            if (event->type() == QEvent::WindowStateChange && !impl_.maximize_allowed)
                impl_.undo_maximize();
            // The frame the window manager draws is known once the window is mapped: that is
            // when a shown window is checked against its work area.
            if (event->type() == QEvent::Show) {
                window_shown(*impl_.window);
                impl_.fit_after_expose = true;
            } else if (event->type() == QEvent::Expose && impl_.fit_after_expose &&
                       impl_.window->isExposed()) {
                impl_.fit_after_expose = false;
                (void)impl_.place_in_work_area(std::nullopt);
            }
            if (!impl_.skip_taskbar)
                return false;
            switch (event->type()) {
                case QEvent::PlatformSurface:
                    if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                        QPlatformSurfaceEvent::SurfaceCreated) {
                        impl_.apply_skip_taskbar_state();
                    }
                    break;
                case QEvent::Show:
                    impl_.apply_skip_taskbar_state();
                    impl_.check_after_expose = true;
                    break;
                case QEvent::Expose:
                    if (impl_.check_after_expose && impl_.window->isExposed()) {
                        impl_.check_after_expose = false;
                        impl_.apply_skip_taskbar_state();
                    }
                    break;
                default:
                    break;
            }
            return false;
        }

    private:
        Impl& impl_;
    };
    std::unique_ptr<ShowWatcher> show_watcher;

    void update_manual_move(Point screen) {
        if (!manual_drag || !window)
            return;
        const ManualDrag& drag = *manual_drag;
        const int dx = int(std::lround(screen.x - drag.start_screen.x));
        const int dy = int(std::lround(screen.y - drag.start_screen.y));
        QRect g = drag.start_geometry;
        if (!drag.resize) {
            g.moveTopLeft(g.topLeft() + QPoint(dx, dy));
            placing_window(*window, g);
            window->setPosition(g.topLeft());
            return;
        }
        const QSize min_size = window->minimumSize().expandedTo(QSize(1, 1));
        const QSize max_size = window->maximumSize();
        const bool left = drag.edge == ResizeEdge::Left || drag.edge == ResizeEdge::TopLeft ||
                          drag.edge == ResizeEdge::BottomLeft;
        const bool right = drag.edge == ResizeEdge::Right || drag.edge == ResizeEdge::TopRight ||
                           drag.edge == ResizeEdge::BottomRight;
        const bool top = drag.edge == ResizeEdge::Top || drag.edge == ResizeEdge::TopLeft ||
                         drag.edge == ResizeEdge::TopRight;
        const bool bottom = drag.edge == ResizeEdge::Bottom ||
                            drag.edge == ResizeEdge::BottomLeft ||
                            drag.edge == ResizeEdge::BottomRight;
        const QRect start = drag.start_geometry;
        // The dragged edge moves with the pointer; the opposite edge stays, within min/max size.
        if (left) {
            const int width = std::clamp(start.width() - dx, min_size.width(), max_size.width());
            g.setLeft(start.right() + 1 - width);
        } else if (right) {
            g.setWidth(std::clamp(start.width() + dx, min_size.width(), max_size.width()));
        }
        if (top) {
            const int height =
                std::clamp(start.height() - dy, min_size.height(), max_size.height());
            g.setTop(start.bottom() + 1 - height);
        } else if (bottom) {
            g.setHeight(std::clamp(start.height() + dy, min_size.height(), max_size.height()));
        }
        placing_window(*window, g);
        window->setGeometry(g);
    }

    void end_manual_move() {
        if (!manual_drag)
            return;
        manual_drag.reset();
        if (window)
            window->setMouseGrabEnabled(false);
    }

    // During a manual move or resize the pointer drives the window: moves follow it and are the
    // drag's, not the content's; the left release ends it and then reaches the window, which
    // ends the press that started the move.
    bool follow_pointer(QEvent& event) {
        switch (event.type()) {
            case QEvent::MouseMove: {
                const QPointF p = static_cast<QMouseEvent&>(event).globalPosition();
                update_manual_move({float(p.x()), float(p.y())});
                return true;
            }
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent&>(event).button() != Qt::LeftButton)
                    return true;
                end_manual_move();
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return true;
            default:
                return false;
        }
    }

    // The window layer's press filter and maximize rule.
    PressFilter press_filter;
    bool maximize_allowed = true;

    bool filter_press(QEvent& event) {
        if (event.type() != QEvent::MouseButtonPress)
            return false;
        const auto& press = static_cast<QMouseEvent&>(event);
        if (press.button() != Qt::LeftButton || !window)
            return false;
        const double dpr = window->devicePixelRatio();
        const QPointF p = press.position();
        // A copy: the filter may replace itself (or close the window).
        const PressFilter filter = press_filter;
        return filter(std::int32_t(std::floor(p.x() * dpr)), std::int32_t(std::floor(p.y() * dpr)));
    }

    void undo_maximize() {
        if (!window)
            return;
        const Qt::WindowStates states = window->windowStates();
        if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
            window->setWindowStates(states & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    }

    explicit Impl(QWindow& w) : window(&w) {
        show_watcher = std::make_unique<ShowWatcher>(*this);
        w.installEventFilter(show_watcher.get());
        check_mapped_window_positions();
    }

    ~Impl() {
        // The listeners may look at the window once more; the filters stay off meanwhile.
        std::vector<std::function<void()>> listeners = std::move(teardown_listeners);
        filters.clear();
        event_observers.clear();
        active_observers.clear();
        for (auto& listener : listeners) {
            if (listener)
                listener();
        }
        if (filter_host && QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(filter_host.get());
        if (window && show_watcher)
            window->removeEventFilter(show_watcher.get());
        if (manual_drag && window)
            window->setMouseGrabEnabled(false);
    }

    xcb_connection_t* connection() const { return window ? x11_connection() : nullptr; }

    xcb_window_t xid() const { return window ? xcb_window_t(window->winId()) : 0; }

    Ewmh* ewmh_atoms() {
        xcb_connection_t* c = connection();
        if (c == nullptr)
            return nullptr;
        if (!ewmh)
            ewmh = std::make_unique<Ewmh>(c);
        return ewmh->ok() ? ewmh.get() : nullptr;
    }

    xcb_atom_t intern(std::string_view name) const {
        xcb_connection_t* c = connection();
        return c != nullptr ? detail::intern_x11_atom(c, name) : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The root window of the window's screen and that screen's number.
    std::pair<xcb_window_t, int> root_and_screen() const {
        xcb_connection_t* c = connection();
        if (c == nullptr)
            return {0, 0};
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, xid()), nullptr));
        if (!geometry)
            return {0, 0};
        int number = 0;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem != 0;
             xcb_screen_next(&it), ++number) {
            if (it.data->root == geometry->root)
                return {geometry->root, number};
        }
        return {geometry->root, 0};
    }

    bool is_mapped() const {
        xcb_connection_t* c = connection();
        if (c == nullptr)
            return false;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid()), nullptr));
        return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    }

    bool wm_running() {
        Ewmh* e = ewmh_atoms();
        if (e == nullptr)
            return false;
        const auto [root, screen] = root_and_screen();
        (void)screen;
        if (root == 0)
            return false;
        xcb_window_t check = 0;
        if (!xcb_ewmh_get_supporting_wm_check_reply(
                e->get(), xcb_ewmh_get_supporting_wm_check(e->get(), root), &check, nullptr) ||
            check == 0) {
            return false;
        }
        // The check window must name itself; a stale property of a dead WM does not.
        xcb_window_t self = 0;
        return xcb_ewmh_get_supporting_wm_check_reply(
                   e->get(), xcb_ewmh_get_supporting_wm_check(e->get(), check), &self, nullptr) !=
                   0 &&
               self == check;
    }

    std::vector<xcb_atom_t> wm_state_atoms() {
        Ewmh* e = ewmh_atoms();
        std::vector<xcb_atom_t> atoms;
        if (e == nullptr)
            return atoms;
        xcb_ewmh_get_atoms_reply_t reply;
        if (xcb_ewmh_get_wm_state_reply(e->get(), xcb_ewmh_get_wm_state(e->get(), xid()), &reply,
                                        nullptr)) {
            atoms.assign(reply.atoms, reply.atoms + reply.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&reply);
        }
        return atoms;
    }

    // Adds or removes _NET_WM_STATE atoms: through the window manager for a mapped window
    // (it owns the property then), by writing the property otherwise.
    void change_wm_state(bool add, xcb_atom_t first, xcb_atom_t second) {
        Ewmh* e = ewmh_atoms();
        if (e == nullptr)
            return;
        if (is_mapped() && wm_running()) {
            const auto [root, screen] = root_and_screen();
            (void)root;
            xcb_ewmh_request_change_wm_state(e->get(), screen, xid(),
                                             add ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                             first, second, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        } else {
            std::vector<xcb_atom_t> atoms = wm_state_atoms();
            for (xcb_atom_t atom : {first, second}) {
                if (atom == XCB_ATOM_NONE)
                    continue;
                const auto it = std::find(atoms.begin(), atoms.end(), atom);
                if (add && it == atoms.end())
                    atoms.push_back(atom);
                if (!add && it != atoms.end())
                    atoms.erase(it);
            }
            xcb_ewmh_set_wm_state(e->get(), xid(), std::uint32_t(atoms.size()), atoms.data());
        }
        xcb_flush(connection());
    }

    void apply_skip_taskbar_state() {
        Ewmh* e = ewmh_atoms();
        if (e == nullptr)
            return;
        if (has_wm_state(e->get()->_NET_WM_STATE_SKIP_TASKBAR) != skip_taskbar) {
            change_wm_state(skip_taskbar, e->get()->_NET_WM_STATE_SKIP_TASKBAR,
                            e->get()->_NET_WM_STATE_SKIP_PAGER);
        }
    }

    // Whether the window carries the blur-behind hint, as the X server has it.
    bool has_blur_behind() {
        xcb_connection_t* c = connection();
        if (c == nullptr)
            return false;
        const xcb_atom_t atom = intern("_KDE_NET_WM_BLUR_BEHIND_REGION");
        if (atom == XCB_ATOM_NONE)
            return false;
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, xid(), atom, XCB_ATOM_CARDINAL, 0, 0), nullptr));
        return reply && reply->type == XCB_ATOM_CARDINAL;
    }

    bool has_wm_state(xcb_atom_t atom) {
        const std::vector<xcb_atom_t> atoms = wm_state_atoms();
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    }

    bool dispatch_native_event(const QByteArray& event_type, void* message) {
        if (!window || (filters.empty() && event_observers.empty() && active_observers.empty())) {
            return false;
        }
        if (event_type == "xcb_generic_event_t" && message != nullptr) {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            note_server_time(*event);
            const auto target = event_window(event, xinput_opcode);
            if (target && *target != xcb_window_t(window->winId())) {
                observe_root_event(*event);
                return false;
            }
            if (target)
                observe_window_event(*event);
        }
        if (filters.empty())
            return false;
        const std::string_view type(event_type.constData(), std::size_t(event_type.size()));
        // Filters may remove themselves (or others) while running: walk a snapshot of the ids.
        std::vector<std::size_t> ids;
        ids.reserve(filters.size());
        for (const auto& [id, filter] : filters)
            ids.push_back(id);
        for (std::size_t id : ids) {
            const auto it = filters.find(id);
            if (it == filters.end())
                continue;
            NativeEventFilter filter = it->second;
            if (filter(type, message))
                return true;
        }
        return false;
    }

    // The newest X server time of an event we saw (0 = none yet, CurrentTime).
    std::uint32_t last_server_time = 0;

    void note_server_time(const xcb_generic_event_t& event) {
        std::uint32_t time = 0;
        switch (event.response_type & 0x7f) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE:
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
            case XCB_MOTION_NOTIFY:
                time = reinterpret_cast<const xcb_button_press_event_t&>(event).time;
                break;
            case XCB_ENTER_NOTIFY:
            case XCB_LEAVE_NOTIFY:
                time = reinterpret_cast<const xcb_enter_notify_event_t&>(event).time;
                break;
            case XCB_PROPERTY_NOTIFY:
                time = reinterpret_cast<const xcb_property_notify_event_t&>(event).time;
                break;
            default:
                return;
        }
        // Server time wraps after 49 days: newer means a forward step of less than half the range.
        if (time != 0 && (last_server_time == 0 || std::int32_t(time - last_server_time) > 0))
            last_server_time = time;
    }

    // The root's _NET_ACTIVE_WINDOW changed: tell the active-window observers.
    void observe_root_event(const xcb_generic_event_t& event) {
        if (active_observers.empty() || (event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (property.atom != active_window_atom || property.window != root_and_screen().first)
            return;
        const std::optional<std::uint32_t> active = read_active_window();
        for (const std::size_t id : observer_ids(active_observers)) {
            const auto it = active_observers.find(id);
            if (it == active_observers.end())
                continue;
            ActiveWindowObserver observer = it->second;
            observer(active);
        }
    }

    void observe_window_event(const xcb_generic_event_t& event) {
        if (event_observers.empty())
            return;
        NativeWindowEvent seen;
        switch (event.response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY:
                seen.kind = NativeWindowEventKind::PropertyChanged;
                seen.property =
                    atom_name(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
                break;
            case XCB_FOCUS_IN:
                seen.kind = NativeWindowEventKind::FocusIn;
                break;
            case XCB_FOCUS_OUT:
                seen.kind = NativeWindowEventKind::FocusOut;
                break;
            case XCB_MAP_NOTIFY:
                seen.kind = NativeWindowEventKind::Mapped;
                break;
            case XCB_UNMAP_NOTIFY:
                seen.kind = NativeWindowEventKind::Unmapped;
                break;
            case XCB_CONFIGURE_NOTIFY:
                seen.kind = NativeWindowEventKind::Configured;
                break;
            default:
                return;
        }
        for (const std::size_t id : observer_ids(event_observers)) {
            const auto it = event_observers.find(id);
            if (it == event_observers.end())
                continue;
            NativeWindowEventObserver observer = it->second;
            observer(seen);
        }
    }

    // Observers may remove themselves (or others) while running: callers walk a snapshot.
    template <class Map>
    static std::vector<std::size_t> observer_ids(const Map& map) {
        std::vector<std::size_t> ids;
        ids.reserve(map.size());
        for (const auto& [id, observer] : map)
            ids.push_back(id);
        return ids;
    }

    std::string atom_name(xcb_atom_t atom) const {
        xcb_connection_t* c = connection();
        if (c == nullptr)
            return {};
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
        if (!reply)
            return {};
        return std::string(xcb_get_atom_name_name(reply.get()),
                           std::size_t(xcb_get_atom_name_name_length(reply.get())));
    }

    std::optional<std::uint32_t> read_active_window() {
        Ewmh* e = ewmh_atoms();
        if (e == nullptr)
            return std::nullopt;
        const auto [root, screen] = root_and_screen();
        xcb_window_t active = 0;
        if (root == 0 ||
            !xcb_ewmh_get_active_window_reply(
                e->get(), xcb_ewmh_get_active_window(e->get(), screen), &active, nullptr) ||
            active == 0) {
            return std::nullopt;
        }
        return std::uint32_t(active);
    }

    // Installs the process-wide native filter that feeds this window's filters and observers.
    NativeResult ensure_filter_host() {
        xcb_connection_t* c = connection();
        if (c == nullptr)
            return std::unexpected(needs_x11("watching native window events"));
        if (!filter_host) {
            XcbReply<xcb_query_extension_reply_t> xinput(xcb_query_extension_reply(
                c, xcb_query_extension(c, 15, "XInputExtension"), nullptr));
            xinput_opcode = xinput && xinput->present ? xinput->major_opcode : 0;
            filter_host = std::make_unique<FilterHost>(*this);
            QCoreApplication::instance()->installNativeEventFilter(filter_host.get());
        }
        return {};
    }

    void set_flag(Qt::WindowType flag, bool on) {
        Qt::WindowFlags flags = window->flags();
        flags.setFlag(flag, on);
        if (flags != window->flags())
            window->setFlags(flags);
    }

    NativeResult require_window() const {
        if (!window)
            return std::unexpected(std::string("the window is gone"));
        return {};
    }
};

NativeWindow::NativeWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NativeWindow::~NativeWindow() = default;
NativeWindow::NativeWindow(NativeWindow&&) noexcept = default;
NativeWindow& NativeWindow::operator=(NativeWindow&&) noexcept = default;

bool NativeWindow::is_x11() const {
    return impl_->connection() != nullptr;
}

std::optional<std::uint32_t> NativeWindow::x11_window_id() const {
    if (!is_x11())
        return std::nullopt;
    return std::uint32_t(impl_->xid());
}

bool NativeWindow::window_manager_running() const {
    return impl_->wm_running();
}

NativeResult NativeWindow::set_tool_window(bool on) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    QWindow& window = *impl_->window;
    const Qt::WindowType type = window.type();
    // Popups and tooltips already stay out of the taskbar; only plain windows change type.
    if (type == Qt::Window || type == Qt::Tool) {
        const Qt::WindowFlags flags =
            (window.flags() & ~Qt::WindowType_Mask) | (on ? Qt::Tool : Qt::Window);
        if (flags != window.flags())
            window.setFlags(flags);
    }
    impl_->skip_taskbar = on;
    if (is_x11())
        impl_->apply_skip_taskbar_state();
    return {};
}

NativeResult NativeWindow::set_no_activate(bool on) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    impl_->set_flag(Qt::WindowDoesNotAcceptFocus, on);
    return {};
}

NativeResult NativeWindow::set_frameless(bool on) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    impl_->set_flag(Qt::FramelessWindowHint, on);
    return {};
}

NativeResult NativeWindow::set_topmost(bool on) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    impl_->set_flag(Qt::WindowStaysOnTopHint, on);
    return {};
}

NativeResult NativeWindow::set_owner(const NativeWindow* owner) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (owner == nullptr) {
        impl_->window->setTransientParent(nullptr);
        return {};
    }
    if (!owner->impl_->window)
        return std::unexpected(std::string("the owner window is gone"));
    QWindow* owner_window = owner->impl_->window;
    // An owner chain must not come back to this window (the window manager would loop).
    for (QWindow* w = owner_window; w != nullptr; w = w->transientParent()) {
        if (w == impl_->window)
            return std::unexpected(std::string("a window cannot own itself or its owner"));
    }
    impl_->window->setTransientParent(owner_window);
    return {};
}

NativeResult NativeWindow::show_without_activation() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!is_x11())
        return std::unexpected(needs_x11("showing a window without activating it"));
    QWindow& window = *impl_->window;
    // Qt's xcb backend maps a window with this property with _NET_WM_USER_TIME 0, which tells
    // the window manager not to focus it.
    window.setProperty("_q_showWithoutActivating", true);
    window.setVisible(true);
    window.setProperty("_q_showWithoutActivating", QVariant());
    return {};
}

NativeResult NativeWindow::set_shape(std::optional<std::vector<Bounds>> shown) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!is_x11())
        return std::unexpected(needs_x11("shaping a window"));
    if (!shown) {
        impl_->window->setMask(QRegion());
        return {};
    }
    QRegion region;
    for (const Bounds& part : *shown) {
        const QRect rect(
            QPoint(int(std::floor(part.origin.x)), int(std::floor(part.origin.y))),
            QPoint(int(std::ceil(part.origin.x + part.size.width)) - 1,
                   int(std::ceil(part.origin.y + part.size.height)) - 1));
        if (rect.isEmpty())
            return std::unexpected(std::string("a window shape must not be empty"));
        region += rect;
    }
    if (region.isEmpty())
        return std::unexpected(std::string("a window shape must not be empty"));
    impl_->window->setMask(region);
    return {};
}

NativeResult NativeWindow::set_input_shape(std::optional<std::vector<Bounds>> accepted) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!is_x11())
        return std::unexpected(needs_x11("shaping a window's input"));
    xcb_connection_t* c = impl_->connection();
    const xcb_window_t id = impl_->xid();
    if (!accepted) {
        xcb_xfixes_set_window_shape_region(c, id, XCB_SHAPE_SK_INPUT, 0, 0, XCB_NONE);
        xcb_flush(c);
        return {};
    }
    // The X server counts in device pixels; each rectangle is rounded outwards.
    const double dpr = impl_->window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(accepted->size());
    for (const Bounds& part : *accepted) {
        const double left = std::floor(part.origin.x * dpr);
        const double top = std::floor(part.origin.y * dpr);
        const double right = std::ceil((part.origin.x + part.size.width) * dpr);
        const double bottom = std::ceil((part.origin.y + part.size.height) * dpr);
        if (!(right > left) || !(bottom > top) || left < -32768 || top < -32768 ||
            right > 32767 || bottom > 32767)
            return std::unexpected(
                std::string("a window's input shape must be made of non-empty rectangles"));
        rects.push_back(xcb_rectangle_t{static_cast<std::int16_t>(left),
                                        static_cast<std::int16_t>(top),
                                        static_cast<std::uint16_t>(right - left),
                                        static_cast<std::uint16_t>(bottom - top)});
    }
    if (rects.empty())
        return std::unexpected(
            std::string("a window's input shape must be made of non-empty rectangles"));
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, static_cast<std::uint32_t>(rects.size()), rects.data());
    xcb_xfixes_set_window_shape_region(c, id, XCB_SHAPE_SK_INPUT, 0, 0, region);
    xcb_xfixes_destroy_region(c, region);
    xcb_flush(c);
    return {};
}

NativeResult NativeWindow::raise_without_activation() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!is_x11())
        return std::unexpected(needs_x11("raising a window"));
    impl_->window->raise();
    return {};
}

NativeResult NativeWindow::hide() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    end_manual_move();
    impl_->window->setVisible(false);
    return {};
}

NativeResult NativeWindow::request_activation() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!impl_->window->isVisible())
        return std::unexpected(std::string("a hidden window cannot be activated"));
    if (impl_->window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return std::unexpected(
            std::string("the window does not accept focus (clear no-activate first)"));
    }
    impl_->window->requestActivate();
    return {};
}

bool NativeWindow::is_active() const {
    return impl_->window && impl_->window->isActive();
}

bool NativeWindow::is_exposed() const {
    return impl_->window && impl_->window->isExposed();
}

namespace {

// The screen whose device-pixel area contains a physical point, else the nearest.
const QScreen* screen_for_physical(QPoint p) {
    const QScreen* best = nullptr;
    long long best_distance = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const double dpr = screen->devicePixelRatio();
        const QRect physical(g.topLeft(), QSize(int(std::lround(g.width() * dpr)),
                                                int(std::lround(g.height() * dpr))));
        if (physical.contains(p))
            return screen;
        const long long dx = std::max({physical.left() - p.x(), 0, p.x() - physical.right()});
        const long long dy = std::max({physical.top() - p.y(), 0, p.y() - physical.bottom()});
        if (best == nullptr || dx * dx + dy * dy < best_distance) {
            best = screen;
            best_distance = dx * dx + dy * dy;
        }
    }
    return best;
}

// The window's client area in physical pixels as Qt has it: Qt keeps a screen's origin in
// device pixels and scales offsets and sizes within it.
PhysicalBounds qt_physical_bounds_of(const QWindow& window) {
    const QRect g = window.geometry();
    const QScreen* screen = window.screen();
    const double dpr = window.devicePixelRatio();
    const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
    return {origin.x() + std::int32_t(std::lround((g.x() - origin.x()) * dpr)),
            origin.y() + std::int32_t(std::lround((g.y() - origin.y()) * dpr)),
            std::int32_t(std::lround(g.width() * dpr)),
            std::int32_t(std::lround(g.height() * dpr))};
}

// Where the X server has a window's client area: its position on the root and its size, with
// its border width; none when the window is gone.
struct ServerBounds {
    PhysicalBounds bounds;
    std::uint16_t border_width = 0;
};
std::optional<ServerBounds> server_bounds_of(xcb_connection_t* c, xcb_window_t id) {
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return std::nullopt;
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    return ServerBounds{{origin->dst_x, origin->dst_y, geometry->width, geometry->height},
                        geometry->border_width};
}

// Qt reads a window's position from the X server when it handles a ConfigureNotify, not from
// the event. A window manager that reparents a window into a frame at the screen's origin and
// moves the frame into place only afterwards (openbox, when it maps a window) leaves Qt with the
// frame's first position whenever Qt handled a configure event of the window in between, and it
// sends no ConfigureNotify later, the window not having moved inside its frame: the window would
// report, and be placed from, a position where it is not until it moves again. Once the window
// is mapped its frame is in place, so at the MapNotify its position is read from the server.
// Where Qt has another, the window is sent the ConfigureNotify the window manager left out (under
// a server grab, so that no move comes between the reading and the event), and until Qt has
// handled a configure event of the window again or the window is placed, its bounds are the
// server's: the work-area check of the first expose comes before that event, and must not move
// the window from a place it never had. A window placed anew since it was shown is left alone:
// Qt has the place asked for, which the window manager gives it after mapping it, and says so.
// The windows whose mapping the program has handled are kept too: until then, a window shown
// may still be on its way to the place the window manager gives it.
class X11MappedPositions final : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char* kName = "qm-x11-mapped-positions";

    X11MappedPositions(xcb_connection_t* connection, QObject* owner)
        : QObject(owner), connection_(connection) {
        setObjectName(QLatin1String(kName));
        qGuiApp->installNativeEventFilter(this);
    }

    // The server's bounds of a window that Qt places elsewhere, while Qt does.
    std::optional<PhysicalBounds> corrected(const QWindow& window) const {
        if (window.handle() == nullptr || corrections_.empty())
            return std::nullopt;
        const auto found = corrections_.find(xcb_window_t(window.winId()));
        if (found == corrections_.end() || found->second.qt_geometry != window.geometry())
            return std::nullopt;
        return found->second.server;
    }

    // Before the window is placed at `logical` (Qt's geometry): Qt asks for it unless the window
    // is there already.
    void placing(const QWindow& window, const QRect& logical) {
        if (window.handle() == nullptr)
            return;
        const auto id = xcb_window_t(window.winId());
        corrections_.erase(id);
        if (window.isVisible() && logical != window.geometry())
            placed_since_show_.insert(id);
    }

    // The window is shown (asked to be mapped).
    void shown(const QWindow& window) {
        if (window.handle() != nullptr)
            placed_since_show_.erase(xcb_window_t(window.winId()));
    }

    bool mapped(const QWindow& window) const {
        return window.handle() != nullptr && mapped_.contains(xcb_window_t(window.winId()));
    }

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
        if (event_type != "xcb_generic_event_t" || message == nullptr)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->event == map->window) {
                    if (!placed_since_show_.contains(map->window))
                        check(map->window);
                    mapped_.insert(map->window);
                }
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                // From this event on, Qt has the window's bounds from the event or the server.
                const auto* configure =
                    reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (configure->event == configure->window)
                    corrections_.erase(configure->window);
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
                if (unmap->event == unmap->window) {
                    corrections_.erase(unmap->window);
                    mapped_.erase(unmap->window);
                }
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                if (gone->event == gone->window) {
                    corrections_.erase(gone->window);
                    mapped_.erase(gone->window);
                    placed_since_show_.erase(gone->window);
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    struct Correction {
        PhysicalBounds server;
        QRect qt_geometry;  // Qt's geometry when the server's was read
    };

    // Whether Qt has the window `id`, one of our top-level windows, where the server has it.
    void check(xcb_window_t id) {
        QWindow* window = nullptr;
        for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
            if (candidate->handle() != nullptr && xcb_window_t(candidate->winId()) == id) {
                window = candidate;
                break;
            }
        }
        if (window == nullptr)
            return;
        const std::optional<ServerBounds> seen = server_bounds_of(connection_, id);
        if (!seen)
            return;
        // At a fractional scale Qt keeps whole logical pixels: a device pixel apart is the same
        // place.
        const PhysicalBounds known = qt_physical_bounds_of(*window);
        const int slack = std::max(0, int(std::ceil(window->devicePixelRatio())) - 1);
        if (std::abs(seen->bounds.x - known.x) <= slack &&
            std::abs(seen->bounds.y - known.y) <= slack) {
            return;
        }
        xcb_grab_server(connection_);
        if (const std::optional<ServerBounds> now = server_bounds_of(connection_, id)) {
            xcb_configure_notify_event_t notify{};
            notify.response_type = XCB_CONFIGURE_NOTIFY;
            notify.event = id;
            notify.window = id;
            notify.above_sibling = XCB_NONE;
            notify.x = std::int16_t(now->bounds.x);
            notify.y = std::int16_t(now->bounds.y);
            notify.width = std::uint16_t(now->bounds.width);
            notify.height = std::uint16_t(now->bounds.height);
            notify.border_width = now->border_width;
            // The server copies 32 bytes, more than the event's structure holds.
            std::array<char, 32> bytes{};
            std::memcpy(bytes.data(), &notify, sizeof(notify));
            xcb_send_event(connection_, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, bytes.data());
            corrections_.insert_or_assign(id, Correction{now->bounds, window->geometry()});
        }
        xcb_ungrab_server(connection_);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    std::map<xcb_window_t, Correction> corrections_;
    std::set<xcb_window_t> placed_since_show_;
    std::set<xcb_window_t> mapped_;
};

X11MappedPositions* mapped_positions() {
    if (qGuiApp == nullptr)
        return nullptr;
    return static_cast<X11MappedPositions*>(qGuiApp->findChild<QObject*>(
        QLatin1String(X11MappedPositions::kName), Qt::FindDirectChildrenOnly));
}

void check_mapped_window_positions() {
    xcb_connection_t* c = x11_connection();
    if (c == nullptr || mapped_positions() != nullptr ||
        QThread::currentThread() != qGuiApp->thread()) {
        return;
    }
    new X11MappedPositions(c, qGuiApp);  // owned by the application object
}

// The window's client area in physical pixels: Qt's, or the server's while Qt has not yet heard
// where the window manager put the window it mapped.
PhysicalBounds physical_bounds_of(const QWindow& window) {
    if (const X11MappedPositions* positions = mapped_positions()) {
        if (const std::optional<PhysicalBounds> corrected = positions->corrected(window))
            return *corrected;
    }
    return qt_physical_bounds_of(window);
}

// Before the window is placed anew at `logical` (Qt's geometry): what it is told from now on is
// where it is.
void placing_window(const QWindow& window, const QRect& logical) {
    if (X11MappedPositions* positions = mapped_positions())
        positions->placing(window, logical);
}

void window_shown(const QWindow& window) {
    if (X11MappedPositions* positions = mapped_positions())
        positions->shown(window);
}

}  // namespace

bool NativeWindow::is_known_mapped() const {
    if (!impl_->window)
        return false;
    if (!is_x11())
        return impl_->window->isVisible();
    const X11MappedPositions* positions = mapped_positions();
    return positions != nullptr && positions->mapped(*impl_->window);
}

namespace {

// Places the client area at physical bounds, converted to Qt's logical geometry on the screen
// they land on (nearest halves rounded).
NativeResult place_physical(QWindow& window, const PhysicalBounds& bounds) {
    const QScreen* screen =
        screen_for_physical(QPoint(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2));
    if (screen == nullptr)
        return std::unexpected(std::string("there is no screen to place the window on"));
    const double dpr = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const QRect logical(QPoint(origin.x() + int(std::lround((bounds.x - origin.x()) / dpr)),
                               origin.y() + int(std::lround((bounds.y - origin.y()) / dpr))),
                        QSize(std::max(1, int(std::lround(bounds.width / dpr))),
                              std::max(1, int(std::lround(bounds.height / dpr)))));
    placing_window(window, logical);
    window.setGeometry(logical);
    return {};
}

// The same for bounds fitted into a work area: at a fractional scale the logical geometry is
// chosen so that Qt's conversion back to device pixels stays inside the area (the nearest
// logical values can overshoot an edge by a pixel).
NativeResult place_physical_within(QWindow& window, const PhysicalBounds& bounds,
                                   const PhysicalBounds& area, const FrameExtents& frame) {
    const QScreen* screen =
        screen_for_physical(QPoint(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2));
    if (screen == nullptr)
        return std::unexpected(std::string("there is no screen to place the window on"));
    const double dpr = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    // One axis: logical start and length whose device-pixel outer span lies in [low, high].
    const auto axis = [dpr](int origin_px, int start, int length, int before, int after, int low,
                            int high) {
        const auto device = [&](int logical) {
            return origin_px + int(std::lround((logical - origin_px) * dpr));
        };
        int logical_start = origin_px + int(std::lround((start - origin_px) / dpr));
        while (device(logical_start) - before < low)
            ++logical_start;
        int logical_length = std::max(1, int(std::floor(length / dpr + 1e-9)));
        const auto end = [&] {
            return device(logical_start) + int(std::lround(logical_length * dpr)) + after;
        };
        // Past the far edge by a rounding: back the start up while the near edge allows, and
        // only then take a pixel off the length.
        while (end() > high && device(logical_start - 1) - before >= low)
            --logical_start;
        while (end() > high && logical_length > 1)
            --logical_length;
        return std::pair{logical_start, logical_length};
    };
    const auto [x, width] = axis(origin.x(), bounds.x, bounds.width, frame.left, frame.right,
                                 area.x, area.x + area.width);
    const auto [y, height] = axis(origin.y(), bounds.y, bounds.height, frame.top, frame.bottom,
                                  area.y, area.y + area.height);
    const QRect logical(x, y, width, height);
    placing_window(window, logical);
    window.setGeometry(logical);
    return {};
}

NativeResult require_positive_size(PhysicalBounds bounds) {
    if (bounds.width <= 0 || bounds.height <= 0) {
        return std::unexpected("window bounds need a positive size (got " +
                               std::to_string(bounds.width) + "x" + std::to_string(bounds.height) +
                               ")");
    }
    return {};
}

}  // namespace

NativeResult NativeWindow::set_physical_bounds(PhysicalBounds bounds) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (auto ok = require_positive_size(bounds); !ok)
        return ok;
    // These bounds may lie past the screen edge on purpose (an edge slide): the work-area check
    // of the first expose after a show must not undo them when it comes later.
    impl_->fit_after_expose = false;
    return place_physical(*impl_->window, bounds);
}

NativeResult NativeWindow::set_physical_bounds_in_work_area(PhysicalBounds bounds) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (auto ok = require_positive_size(bounds); !ok)
        return ok;
    return impl_->place_in_work_area(bounds);
}

NativeResult NativeWindow::keep_in_work_area() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    return impl_->place_in_work_area(std::nullopt);
}

NativeResult NativeWindow::Impl::place_in_work_area(std::optional<PhysicalBounds> wanted) {
    if (!window)
        return std::unexpected(std::string("the window is gone"));
    QWindow& w = *window;
    const PhysicalBounds current = physical_bounds_of(w);
    const PhysicalBounds client = wanted.value_or(current);
    const FrameExtents frame = frame_extents();
    const PhysicalBounds outer{client.x - frame.left, client.y - frame.top,
                               client.width + frame.left + frame.right,
                               client.height + frame.top + frame.bottom};
    const std::vector<DisplayInfo> all = displays();
    const std::optional<std::size_t> index = display_for_window(outer, all);
    if (!index)
        return wanted ? place_physical(w, client) : NativeResult{};
    const DisplayInfo& display = all[*index];
    const double dpr = display.scale_factor > 0 ? double(display.scale_factor) : 1.0;
    const PhysicalSize minimum{std::int32_t(std::lround(w.minimumWidth() * dpr)),
                               std::int32_t(std::lround(w.minimumHeight() * dpr))};
    const PhysicalSize kept = minimum_within_work_area(minimum, frame, display.physical_work_area);
    if (kept != minimum) {
        // The work area wins over the minimum: the window manager would otherwise keep the
        // window at its minimum, beyond the screen.
        w.setMinimumSize(QSize(std::min(w.minimumWidth(), int(std::floor(kept.width / dpr))),
                               std::min(w.minimumHeight(), int(std::floor(kept.height / dpr)))));
    }
    const PhysicalBounds fitted =
        fit_client_to_work_area(client, frame, display.physical_work_area, kept);
    if (!wanted && fitted == current)
        return {};
    return place_physical_within(w, fitted, display.physical_work_area, frame);
}

PhysicalBounds NativeWindow::physical_bounds() const {
    if (!impl_->window)
        return {};
    return physical_bounds_of(*impl_->window);
}

NativeResult NativeWindow::set_opacity(float opacity) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!std::isfinite(opacity))
        return std::unexpected(std::string("window opacity must be a number from 0 to 1"));
    // Without X nothing composites the window: claiming the opacity would be a silent no-op.
    if (!is_x11())
        return std::unexpected(needs_x11("window opacity"));
    const double level = std::clamp(double(opacity), 0.0, 1.0);
    impl_->window->setOpacity(level);
    // Qt 6.4 writes _NET_WM_WINDOW_OPACITY only when it creates the X window; later changes
    // are written here.
    if (xcb_connection_t* c = impl_->connection()) {
        const xcb_atom_t atom = impl_->intern("_NET_WM_WINDOW_OPACITY");
        if (atom != XCB_ATOM_NONE) {
            const auto value = std::uint32_t(std::llround(level * 0xffffffffu));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl_->xid(), atom, XCB_ATOM_CARDINAL, 32,
                                1, &value);
            xcb_flush(c);
        }
    }
    return {};
}

NativeResult NativeWindow::set_blur_behind(bool on) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (!is_x11())
        return std::unexpected(needs_x11("blur behind a window"));
    xcb_connection_t* c = impl_->connection();
    const xcb_atom_t atom = impl_->intern("_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (c == nullptr || atom == XCB_ATOM_NONE)
        return std::unexpected(std::string("the X server has no blur-behind atom"));
    if (on) {
        // An empty region stands for the whole window.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl_->xid(), atom, XCB_ATOM_CARDINAL, 32, 0,
                            nullptr);
    } else {
        xcb_delete_property(c, impl_->xid(), atom);
    }
    xcb_flush(c);
    return {};
}

Expected<DragMode, std::string> NativeWindow::start_system_move() {
    if (auto ok = impl_->require_window(); !ok)
        return std::unexpected(ok.error());
    if (is_x11() && impl_->wm_running() && impl_->window->startSystemMove())
        return DragMode::System;
    if (auto ok = begin_manual_move(cursor_position()); !ok)
        return std::unexpected(ok.error());
    return DragMode::Manual;
}

Expected<DragMode, std::string> NativeWindow::start_system_resize(ResizeEdge edge) {
    if (auto ok = impl_->require_window(); !ok)
        return std::unexpected(ok.error());
    if (is_x11() && impl_->wm_running()) {
        Qt::Edges edges;
        switch (edge) {
            case ResizeEdge::Left:
                edges = Qt::LeftEdge;
                break;
            case ResizeEdge::Top:
                edges = Qt::TopEdge;
                break;
            case ResizeEdge::Right:
                edges = Qt::RightEdge;
                break;
            case ResizeEdge::Bottom:
                edges = Qt::BottomEdge;
                break;
            case ResizeEdge::TopLeft:
                edges = Qt::TopEdge | Qt::LeftEdge;
                break;
            case ResizeEdge::TopRight:
                edges = Qt::TopEdge | Qt::RightEdge;
                break;
            case ResizeEdge::BottomLeft:
                edges = Qt::BottomEdge | Qt::LeftEdge;
                break;
            case ResizeEdge::BottomRight:
                edges = Qt::BottomEdge | Qt::RightEdge;
                break;
        }
        if (impl_->window->startSystemResize(edges))
            return DragMode::System;
    }
    if (auto ok = begin_manual_resize(edge, cursor_position()); !ok)
        return std::unexpected(ok.error());
    return DragMode::Manual;
}

NativeResult NativeWindow::begin_manual_move(Point start_screen) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    end_manual_move();
    impl_->manual_drag =
        Impl::ManualDrag{false, ResizeEdge::BottomRight, start_screen, impl_->window->geometry()};
    // Keeps pointer events coming to this window while the pointer leaves it.
    impl_->window->setMouseGrabEnabled(true);
    return {};
}

NativeResult NativeWindow::begin_manual_resize(ResizeEdge edge, Point start_screen) {
    if (auto ok = begin_manual_move(start_screen); !ok)
        return ok;
    impl_->manual_drag->resize = true;
    impl_->manual_drag->edge = edge;
    return {};
}

void NativeWindow::update_manual_move(Point screen) {
    impl_->update_manual_move(screen);
}

void NativeWindow::end_manual_move() {
    impl_->end_manual_move();
}

bool NativeWindow::is_manual_drag_active() const {
    return impl_->manual_drag.has_value();
}

Expected<std::size_t, std::string> NativeWindow::add_native_event_filter(NativeEventFilter filter) {
    if (auto ok = impl_->require_window(); !ok)
        return std::unexpected(ok.error());
    if (impl_->connection() == nullptr)
        return std::unexpected(needs_x11("a native event filter"));
    if (!filter)
        return std::unexpected(std::string("the native event filter is empty"));
    if (auto ok = impl_->ensure_filter_host(); !ok)
        return std::unexpected(ok.error());
    const std::size_t id = impl_->next_filter_id++;
    impl_->filters.emplace(id, std::move(filter));
    return id;
}

void NativeWindow::remove_native_event_filter(std::size_t id) {
    impl_->filters.erase(id);
}

bool NativeWindow::on_owning_thread() const {
    return impl_->window && QThread::currentThread() == impl_->window->thread();
}

void NativeWindow::add_teardown_listener(std::function<void()> listener) {
    impl_->teardown_listeners.push_back(std::move(listener));
}

Expected<std::size_t, std::string> NativeWindow::add_window_event_observer(
    NativeWindowEventObserver observer) {
    if (auto ok = impl_->require_window(); !ok)
        return std::unexpected(ok.error());
    if (!observer)
        return std::unexpected(std::string("the window event observer is empty"));
    if (auto ok = impl_->ensure_filter_host(); !ok)
        return std::unexpected(ok.error());
    const std::size_t id = impl_->next_filter_id++;
    impl_->event_observers.emplace(id, std::move(observer));
    return id;
}

Expected<std::size_t, std::string> NativeWindow::add_active_window_observer(
    ActiveWindowObserver observer) {
    if (auto ok = impl_->require_window(); !ok)
        return std::unexpected(ok.error());
    if (!observer)
        return std::unexpected(std::string("the active window observer is empty"));
    if (auto ok = impl_->ensure_filter_host(); !ok)
        return std::unexpected(ok.error());
    xcb_connection_t* c = impl_->connection();
    if (impl_->active_window_atom == XCB_ATOM_NONE)
        impl_->active_window_atom = impl_->intern("_NET_ACTIVE_WINDOW");
    // Property changes of the root reach us only while our client selects them there; Qt does,
    // but the mask is per client, so add to it rather than rely on that.
    const xcb_window_t root = impl_->root_and_screen().first;
    if (root != 0) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
        if (attributes && (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
            const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
    }
    const std::size_t id = impl_->next_filter_id++;
    impl_->active_observers.emplace(id, std::move(observer));
    return id;
}

void NativeWindow::remove_observer(std::size_t id) {
    impl_->event_observers.erase(id);
    impl_->active_observers.erase(id);
}

std::vector<std::string> NativeWindow::x11_wm_state() const {
    std::vector<std::string> names;
    if (!impl_->window || impl_->connection() == nullptr)
        return names;
    for (const xcb_atom_t atom : impl_->wm_state_atoms())
        names.push_back(impl_->atom_name(atom));
    return names;
}

namespace {

// WM_HINTS as ICCCM lays it out: nine 32-bit fields, the input hint second, flag bit 0.
constexpr std::uint32_t kInputHintFlag = 1;
constexpr std::size_t kWmHintsFields = 9;

std::optional<std::array<std::uint32_t, kWmHintsFields>> read_wm_hints(xcb_connection_t* c,
                                                                       xcb_window_t window) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWmHintsFields),
        nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WM_HINTS)
        return std::nullopt;
    std::array<std::uint32_t, kWmHintsFields> hints{};
    const int length = xcb_get_property_value_length(reply.get());
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()),
                std::min<std::size_t>(std::size_t(std::max(length, 0)), sizeof(hints)));
    return hints;
}

}  // namespace

std::optional<bool> NativeWindow::x11_input_hint() const {
    xcb_connection_t* c = impl_->connection();
    if (c == nullptr)
        return std::nullopt;
    const auto hints = read_wm_hints(c, impl_->xid());
    if (!hints || ((*hints)[0] & kInputHintFlag) == 0)
        return std::nullopt;
    return (*hints)[1] != 0;
}

NativeResult NativeWindow::reassert_input_hint() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    xcb_connection_t* c = impl_->connection();
    if (c == nullptr)
        return std::unexpected(needs_x11("writing the input hint"));
    std::array<std::uint32_t, kWmHintsFields> hints =
        read_wm_hints(c, impl_->xid()).value_or(std::array<std::uint32_t, kWmHintsFields>{});
    hints[0] |= kInputHintFlag;
    hints[1] = impl_->window->flags().testFlag(Qt::WindowDoesNotAcceptFocus) ? 0 : 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl_->xid(), XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, std::uint32_t(hints.size()), hints.data());
    xcb_flush(c);
    return {};
}

NativeResult NativeWindow::request_x11_activation() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    xcb_connection_t* c = impl_->connection();
    if (c == nullptr)
        return std::unexpected(needs_x11("activating a window"));
    QWindow& window = *impl_->window;
    if (!window.isVisible())
        return std::unexpected(std::string("a hidden window cannot be activated"));
    if (window.flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return std::unexpected(
            std::string("the window does not accept focus (clear no-activate first)"));
    }
    // Watching our own events keeps the timestamp fresh for the next request.
    (void)impl_->ensure_filter_host();
    const xcb_window_t self = impl_->xid();
    Ewmh* e = impl_->ewmh_atoms();
    if (e != nullptr && impl_->wm_running()) {
        const auto [root, screen] = impl_->root_and_screen();
        (void)root;
        const QWindow* focus = QGuiApplication::focusWindow();
        const xcb_window_t requestor =
            focus != nullptr && focus != &window && focus->handle() != nullptr
                ? xcb_window_t(focus->winId())
                : xcb_window_t(XCB_NONE);
        xcb_ewmh_request_change_active_window(e->get(), screen, self,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL,
                                              impl_->last_server_time, requestor);
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, self, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    return {};
}

bool NativeWindow::is_minimized() const {
    if (!impl_->window)
        return false;
    // Qt's own state can miss an iconify the window manager made for another client (a pager,
    // xdotool), so on X11 the server's ICCCM WM_STATE is the answer.
    if (xcb_connection_t* c = impl_->connection()) {
        const xcb_atom_t wm_state = impl_->intern("WM_STATE");
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, impl_->xid(), wm_state, wm_state, 0, 1), nullptr));
        constexpr std::uint32_t kIconicState = 3;
        return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4 &&
               *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) ==
                   kIconicState;
    }
    return impl_->window->windowStates().testFlag(Qt::WindowMinimized);
}

NativeResult NativeWindow::restore_without_activation() {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    QWindow& window = *impl_->window;
    if (xcb_connection_t* c = impl_->connection(); c != nullptr && is_minimized()) {
        auto* e = impl_->ewmh_atoms();
        if (e != nullptr && impl_->wm_running()) {
            // Asking the window manager to drop the hidden state brings the window back where
            // it was; mapping it again would count as asking for the focus.
            const auto [root, screen] = impl_->root_and_screen();
            (void)root;
            xcb_ewmh_request_change_wm_state(
                e->get(), screen, impl_->xid(), XCB_EWMH_WM_STATE_REMOVE,
                e->get()->_NET_WM_STATE_HIDDEN, XCB_ATOM_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        } else {
            // ICCCM: without a window manager a client leaves the iconic state by mapping.
            xcb_map_window(c, impl_->xid());
        }
        xcb_flush(c);
        return {};
    }
    window.setProperty("_q_showWithoutActivating", true);
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.setProperty("_q_showWithoutActivating", QVariant());
    return {};
}

std::optional<std::uint32_t> NativeWindow::x11_active_window() const {
    return impl_->read_active_window();
}

bool NativeWindow::x11_focus_within() const {
    xcb_connection_t* c = impl_->connection();
    if (c == nullptr)
        return false;
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus)
        return false;
    const xcb_window_t self = impl_->xid();
    // Walk from the focus window up to the root: the focus counts when it is this window or
    // lies inside it.
    xcb_window_t w = focus->focus;
    for (int depth = 0; w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 64; ++depth) {
        if (w == self)
            return true;
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
            return false;
        w = tree->parent;
    }
    return false;
}

bool NativeWindow::x11_owns_window(std::uint32_t xid) const {
    if (!impl_->window || !is_x11() || xid == 0)
        return false;
    for (QWindow* candidate : QGuiApplication::allWindows()) {
        if (candidate->handle() == nullptr || std::uint32_t(candidate->winId()) != xid)
            continue;
        for (QWindow* w = candidate; w != nullptr; w = w->transientParent()) {
            if (w == impl_->window)
                return true;
        }
    }
    return false;
}

NativeWindowState NativeWindow::state() const {
    NativeWindowState state;
    if (!impl_->window)
        return state;
    const QWindow& window = *impl_->window;
    state.tool_window = window.type() == Qt::Tool;
    state.no_activate = window.flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    state.frameless = window.flags().testFlag(Qt::FramelessWindowHint);
    state.topmost = window.flags().testFlag(Qt::WindowStaysOnTopHint);
    state.has_owner = window.transientParent() != nullptr;
    state.visible = window.isVisible();
    state.opacity = float(window.opacity());
    if (is_x11())
        state.blur_behind = impl_->has_blur_behind();
    if (Ewmh* e = impl_->ewmh_atoms())
        state.skip_taskbar = impl_->has_wm_state(e->get()->_NET_WM_STATE_SKIP_TASKBAR);
    return state;
}

FrameExtents NativeWindow::Impl::frame_extents() const {
    FrameExtents extents;
    xcb_connection_t* c = connection();
    if (c == nullptr)
        return extents;
    const std::vector<std::uint32_t> values =
        detail::x11_cardinals(c, xid(), "_NET_FRAME_EXTENTS", 4);
    if (values.size() < 4)
        return extents;
    // Extents are small; a value beyond int32 would be a broken window manager.
    const auto side = [](std::uint32_t v) {
        return std::int32_t(std::min<std::uint32_t>(v, 1u << 16));
    };
    extents = {side(values[0]), side(values[1]), side(values[2]), side(values[3])};
    return extents;
}

FrameExtents NativeWindow::frame_extents() const {
    return impl_->frame_extents();
}

NativeResult NativeWindow::set_minimum_client_height(std::optional<float> height) {
    if (auto ok = impl_->require_window(); !ok)
        return ok;
    if (height && !(std::isfinite(*height) && *height > 0))
        return std::unexpected(std::string("a minimum height must be a positive number"));
    QWindow& window = *impl_->window;
    const int logical = height ? std::max(1, int(std::ceil(double(*height) - 1e-6))) : 0;
    if (window.minimumHeight() != logical)
        window.setMinimumHeight(logical);
    return {};
}

void NativeWindow::set_maximize_allowed(bool allowed) {
    impl_->maximize_allowed = allowed;
    if (!impl_->window)
        return;
    impl_->set_flag(Qt::WindowMaximizeButtonHint, allowed);
    if (!allowed)
        impl_->undo_maximize();
}

void NativeWindow::set_left_press_filter(PressFilter filter) {
    impl_->press_filter = std::move(filter);
}

bool NativeWindow::is_maximized() const {
    return impl_->window &&
           (impl_->window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

namespace detail {

xcb_connection_t* x11_connection() {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

namespace {

// The atoms interned on the application's connection: an atom stays the same for as long as the
// server runs, and the desktop queries of every tick would otherwise ask again each time. Owned
// by the application object (found by its name), so that it goes with the connection.
class X11AtomCache final : public QObject {
public:
    static constexpr const char* kName = "qm-x11-atoms";

    explicit X11AtomCache(xcb_connection_t* connection, QObject* owner)
        : QObject(owner), connection_(connection) {
        setObjectName(QLatin1String(kName));
    }

    xcb_connection_t* connection() const { return connection_; }

    std::optional<xcb_atom_t> find(std::string_view name) const {
        const std::scoped_lock guard(lock_);
        const auto found = atoms_.find(name);
        return found != atoms_.end() ? std::optional<xcb_atom_t>(found->second) : std::nullopt;
    }

    void keep(std::string_view name, xcb_atom_t atom) {
        const std::scoped_lock guard(lock_);
        atoms_.emplace(std::string(name), atom);
    }

private:
    xcb_connection_t* connection_;
    mutable std::mutex lock_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

// The application's cache for `connection`; made on first use on the application's thread, and
// none for another connection or before the application exists.
X11AtomCache* atom_cache(xcb_connection_t* connection) {
    if (qGuiApp == nullptr || connection != x11_connection()) {
        return nullptr;
    }
    auto* cache = static_cast<X11AtomCache*>(qGuiApp->findChild<QObject*>(
        QLatin1String(X11AtomCache::kName), Qt::FindDirectChildrenOnly));
    if (cache == nullptr && QThread::currentThread() == qGuiApp->thread()) {
        cache = new X11AtomCache(connection, qGuiApp);  // owned by the application object
    }
    return cache != nullptr && cache->connection() == connection ? cache : nullptr;
}

// The format-32 properties read from the root and from the application's own windows, as the
// work area and the frame extents that every tick of a shown window reads. Both kinds of window
// report their property changes to the application's connection (Qt selects them on its
// windows, and this cache on the root), so a value stays until its PropertyNotify comes, and a
// window's values go when it is destroyed.
class X11PropertyCache final : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char* kName = "qm-x11-properties";

    X11PropertyCache(xcb_connection_t* connection, QObject* owner)
        : QObject(owner), connection_(connection) {
        setObjectName(QLatin1String(kName));
        // The selection is per client: add to what Qt selected on the root rather than rely on it.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, root), nullptr));
        if (attributes && (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
            const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection);
        }
        qGuiApp->installNativeEventFilter(this);
    }

    xcb_connection_t* connection() const { return connection_; }

    std::optional<std::vector<std::uint32_t>> find(xcb_window_t window, xcb_atom_t atom,
                                                   std::uint32_t count) const {
        const std::scoped_lock guard(lock_);
        const auto found = values_.find({window, atom, count});
        return found != values_.end() ? std::optional(found->second) : std::nullopt;
    }

    void keep(xcb_window_t window, xcb_atom_t atom, std::uint32_t count,
              std::vector<std::uint32_t> values) {
        const std::scoped_lock guard(lock_);
        values_.insert_or_assign({window, atom, count}, std::move(values));
    }

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
        if (event_type != "xcb_generic_event_t" || message == nullptr)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            forget(change->window, [&](xcb_atom_t atom) { return atom == change->atom; });
        } else if (kind == XCB_DESTROY_NOTIFY) {
            const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            forget(gone->window, [](xcb_atom_t) { return true; });
        }
        return false;
    }

private:
    template <class Matches>
    void forget(xcb_window_t window, Matches matches) {
        const std::scoped_lock guard(lock_);
        for (auto it = values_.lower_bound({window, 0, 0});
             it != values_.end() && std::get<0>(it->first) == window;) {
            it = matches(std::get<1>(it->first)) ? values_.erase(it) : std::next(it);
        }
    }

    xcb_connection_t* connection_;
    mutable std::mutex lock_;
    std::map<std::tuple<xcb_window_t, xcb_atom_t, std::uint32_t>, std::vector<std::uint32_t>>
        values_;
};

X11PropertyCache* property_cache(xcb_connection_t* connection) {
    if (qGuiApp == nullptr || connection != x11_connection()) {
        return nullptr;
    }
    auto* cache = static_cast<X11PropertyCache*>(qGuiApp->findChild<QObject*>(
        QLatin1String(X11PropertyCache::kName), Qt::FindDirectChildrenOnly));
    if (cache == nullptr && QThread::currentThread() == qGuiApp->thread()) {
        cache = new X11PropertyCache(connection, qGuiApp);  // owned by the application object
    }
    return cache != nullptr && cache->connection() == connection ? cache : nullptr;
}

}  // namespace

std::vector<std::uint32_t> x11_cardinals(xcb_connection_t* connection, xcb_window_t window,
                                         std::string_view name, std::uint32_t count) {
    const xcb_atom_t atom = intern_x11_atom(connection, name);
    if (atom == XCB_ATOM_NONE)
        return {};
    X11PropertyCache* cache = property_cache(connection);
    if (cache != nullptr) {
        if (auto known = cache->find(window, atom, count))
            return std::move(*known);
    }
    std::vector<std::uint32_t> values;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, count),
        nullptr));
    if (!reply)
        return values;  // no window: nothing to keep
    if (reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    if (cache != nullptr)
        cache->keep(window, atom, count, values);
    return values;
}

std::uint32_t intern_x11_atom(xcb_connection_t* connection, std::string_view name) {
    X11AtomCache* cache = atom_cache(connection);
    if (cache != nullptr) {
        if (const std::optional<xcb_atom_t> known = cache->find(name)) {
            return *known;
        }
    }
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data()),
        nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (cache != nullptr && atom != XCB_ATOM_NONE) {
        cache->keep(name, atom);
    }
    return atom;
}

NativeWindow make_native_window(QWindow& window) {
    return NativeWindow(std::make_unique<NativeWindow::Impl>(window));
}

QWindow& qt_window(const NativeWindow& native) {
    return *native.impl().window;
}

}  // namespace detail

}  // namespace qm::uikit
