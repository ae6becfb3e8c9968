#include "uikit/platform_queries.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "core/util/text.h"
#include "uikit/detail/qt_native.h"

namespace qm::uikit {
namespace {

std::int32_t round_px(double value) {
    return std::int32_t(std::lround(value));
}

int x11_screen_number();

// The window manager's work area of the current desktop in device pixels (_NET_WORKAREA, left,
// top, width, height per desktop), read from the X server: Qt hands it on only in logical
// pixels, rounded, which at a fractional or odd scale is up to a pixel larger than the real
// area (1049 device pixels at scale 2 become 525 logical ones, 1050 pixels).
std::optional<PhysicalBounds> x11_work_area() {
    xcb_connection_t* connection = detail::x11_connection();
    if (connection == nullptr)
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int n = x11_screen_number(); n > 0 && screens.rem > 1; --n)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::nullopt;
    const xcb_window_t root = screens.data->root;
    const auto cardinals = [&](std::string_view name, std::uint32_t count) {
        return detail::x11_cardinals(connection, root, name, count);
    };
    const std::vector<std::uint32_t> desktop = cardinals("_NET_CURRENT_DESKTOP", 1);
    // A desktop count beyond a few hundred is a broken window manager: the first area then.
    const std::uint32_t index = desktop.empty() || desktop.front() > 1024 ? 0 : desktop.front();
    std::vector<std::uint32_t> areas = cardinals("_NET_WORKAREA", 4 * (index + 1));
    std::size_t at = 4 * std::size_t(index);
    if (areas.size() < at + 4)
        at = 0;
    if (areas.size() < at + 4 || areas[at + 2] == 0 || areas[at + 3] == 0)
        return std::nullopt;
    return PhysicalBounds{std::int32_t(areas[at]), std::int32_t(areas[at + 1]),
                          std::int32_t(std::min<std::uint32_t>(areas[at + 2], 1u << 30)),
                          std::int32_t(std::min<std::uint32_t>(areas[at + 3], 1u << 30))};
}

// The part of a monitor that a desktop-wide work area leaves; none when they do not meet.
std::optional<PhysicalBounds> intersect(const PhysicalBounds& a, const PhysicalBounds& b) {
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom =
        std::min(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    return PhysicalBounds{std::int32_t(left), std::int32_t(top), std::int32_t(right - left),
                          std::int32_t(bottom - top)};
}

DisplayInfo display_info(const QScreen& screen, bool primary, std::size_t index,
                         const std::optional<PhysicalBounds>& desktop_work_area) {
    DisplayInfo info;
    info.id = screen.name().toStdString();
    if (info.id.empty())
        info.id = "screen-" + std::to_string(index);
    const QRect geometry = screen.geometry();
    const QRect available = screen.availableGeometry();
    const double scale = screen.devicePixelRatio();
    info.scale_factor = float(scale);
    info.bounds = {{float(geometry.x()), float(geometry.y())},
                   {float(geometry.width()), float(geometry.height())}};
    info.work_area = {{float(available.x()), float(available.y())},
                      {float(available.width()), float(available.height())}};
    // Qt keeps a screen's origin in device pixels and scales sizes and offsets within it.
    info.physical_bounds = {geometry.x(), geometry.y(), round_px(geometry.width() * scale),
                            round_px(geometry.height() * scale)};
    info.physical_work_area = {geometry.x() + round_px((available.x() - geometry.x()) * scale),
                               geometry.y() + round_px((available.y() - geometry.y()) * scale),
                               round_px(available.width() * scale),
                               round_px(available.height() * scale)};
    if (desktop_work_area) {
        if (const auto exact = intersect(info.physical_bounds, *desktop_work_area))
            info.physical_work_area = *exact;
    }
    info.is_primary = primary;
    return info;
}

std::optional<std::string_view> env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string_view(value);
}

// The X screen number named by DISPLAY (":0.1" -> 1), 0 by default.
int x11_screen_number() {
    const auto display = env("DISPLAY");
    if (!display)
        return 0;
    const std::size_t colon = display->rfind(':');
    const std::size_t dot = display->rfind('.');
    if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon)
        return 0;
    return std::atoi(std::string(display->substr(dot + 1)).c_str());
}


}  // namespace

std::vector<DisplayInfo> displays() {
    std::vector<DisplayInfo> result;
    if (qGuiApp == nullptr)
        return result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const std::optional<PhysicalBounds> work_area = x11_work_area();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        result.push_back(
            display_info(*screens[i], screens[i] == primary, std::size_t(i), work_area));
    }
    return result;
}

std::optional<DisplayInfo> primary_display() {
    if (qGuiApp == nullptr)
        return std::nullopt;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr)
        return std::nullopt;
    return display_info(
        *primary, true,
        std::size_t(std::max<qsizetype>(0, QGuiApplication::screens().indexOf(primary))),
        x11_work_area());
}

std::optional<DisplayInfo> display_at(Point screen_point) {
    std::optional<DisplayInfo> nearest;
    float nearest_distance = 0;
    for (DisplayInfo& display : displays()) {
        if (display.bounds.contains(screen_point))
            return display;
        const Bounds& b = display.bounds;
        const float dx = std::max({b.left() - screen_point.x, 0.0f, screen_point.x - b.right()});
        const float dy = std::max({b.top() - screen_point.y, 0.0f, screen_point.y - b.bottom()});
        const float distance = dx * dx + dy * dy;
        if (!nearest || distance < nearest_distance) {
            nearest_distance = distance;
            nearest = std::move(display);
        }
    }
    return nearest;
}

Point cursor_position() {
    if (qGuiApp == nullptr)
        return {};
    const QPoint pos = QCursor::pos();
    return {float(pos.x()), float(pos.y())};
}

MouseButtonState mouse_buttons() {
    if (qGuiApp == nullptr)
        return {};
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    return {buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton),
            buttons.testFlag(Qt::MiddleButton), buttons.testFlag(Qt::BackButton),
            buttons.testFlag(Qt::ForwardButton)};
}

bool left_button_held_now() {
    if (xcb_connection_t* c = detail::x11_connection()) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        if (it.rem != 0) {
            detail::XcbReply<xcb_query_pointer_reply_t> reply(
                xcb_query_pointer_reply(c, xcb_query_pointer(c, it.data->root), nullptr));
            if (reply)
                return (reply->mask & XCB_BUTTON_MASK_1) != 0;
        }
    }
    return mouse_buttons().left;
}

Modifiers keyboard_modifiers() {
    if (qGuiApp == nullptr)
        return {};
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    Modifiers modifiers;
    modifiers.control = m.testFlag(Qt::ControlModifier);
    modifiers.alt = m.testFlag(Qt::AltModifier);
    modifiers.shift = m.testFlag(Qt::ShiftModifier);
    modifiers.platform = m.testFlag(Qt::MetaModifier);
    return modifiers;
}

std::optional<Appearance> appearance_from_theme_name(std::string_view theme_name) {
    if (theme_name.empty())
        return std::nullopt;
    const std::string lower = ascii_lower(theme_name);
    if (lower.find("-dark") != std::string::npos || lower.find(":dark") != std::string::npos)
        return Appearance::Dark;
    return Appearance::Light;
}

bool compositing_manager_running() {
    xcb_connection_t* connection = detail::x11_connection();
    if (connection == nullptr)
        return false;
    const xcb_atom_t selection = detail::intern_x11_atom(
        connection, "_NET_WM_CM_S" + std::to_string(x11_screen_number()));
    if (selection == XCB_ATOM_NONE)
        return false;
    detail::XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

Appearance system_appearance() {
    if (const auto value = env(kAppearanceEnv)) {
        const std::string lower = ascii_lower(*value);
        if (lower == "light")
            return Appearance::Light;
        if (lower == "dark")
            return Appearance::Dark;
    }
    if (const auto gtk_theme = env("GTK_THEME")) {
        if (auto appearance = appearance_from_theme_name(*gtk_theme))
            return *appearance;
    }
    if (const auto settings = read_desktop_xsettings()) {
        if (const auto theme = settings->string("Net/ThemeName")) {
            if (auto appearance = appearance_from_theme_name(*theme))
                return *appearance;
        }
    }
    if (qGuiApp == nullptr)
        return Appearance::Light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

bool reduced_motion_setting() {
    if (const auto value = env(kReducedMotionEnv)) {
        if (*value == "1")
            return true;
        if (*value == "0")
            return false;
    }
    if (const auto settings = read_desktop_xsettings()) {
        if (const auto animations = settings->integer("Gtk/EnableAnimations"))
            return *animations == 0;
    }
    return false;
}

namespace {

// The desktop's settings as last read, kept until the server reports a change that may alter
// them: a new owner of the settings selection, or its owner gone (XFixes selection events, which
// come whatever the owner does), or the settings property of the owner's window changed (its
// PropertyNotify, selected on that window before the property is read). The appearance is read
// on every tick of a shown window; without this each would cost the owner's and the property's
// round trips. Owned by the application object (found by its name), so that it goes with the
// connection; without XFixes nothing is kept and every read asks the server.
class X11SettingsCache final : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char* kName = "qm-x11-settings";

    X11SettingsCache(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection,
                     xcb_atom_t property, QObject* owner)
        : QObject(owner), connection_(connection), selection_(selection), property_(property) {
        setObjectName(QLatin1String(kName));
        const xcb_query_extension_reply_t* xfixes =
            xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes != nullptr && xfixes->present != 0) {
            // The version Qt announces on this connection too: asking for less would lower it.
            detail::XcbReply<xcb_xfixes_query_version_reply_t> version(
                xcb_xfixes_query_version_reply(
                    connection,
                    xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION,
                                             XCB_XFIXES_MINOR_VERSION),
                    nullptr));
            if (version && version->major_version >= 1) {
                owner_event_ = std::uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
                xcb_xfixes_select_selection_input(
                    connection, root, selection,
                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
                xcb_flush(connection);
            }
        }
        qGuiApp->installNativeEventFilter(this);
    }

    xcb_connection_t* connection() const { return connection_; }
    xcb_atom_t selection() const { return selection_; }
    // Whether the server reports the changes (XFixes is there).
    bool reports_changes() const { return owner_event_ != 0; }

    // Listeners of the changes, called on the application's thread (where the events are
    // filtered) after the kept settings are forgotten.
    std::uint64_t add_listener(std::function<void()> changed) {
        const std::scoped_lock guard(lock_);
        const std::uint64_t id = ++last_listener_;
        listeners_.emplace_back(id, std::move(changed));
        return id;
    }
    void remove_listener(std::uint64_t id) {
        const std::scoped_lock guard(lock_);
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }

    // The kept settings (none inside when no manager runs); nothing when they must be read.
    std::optional<std::optional<XSettings>> find() const {
        const std::scoped_lock guard(lock_);
        return known_;
    }
    std::uint64_t generation() const {
        const std::scoped_lock guard(lock_);
        return generation_;
    }
    // Reports the property changes of the owner's window to this connection, once per window:
    // the selection adds to what this client selected there already.
    void watch_owner(xcb_window_t owner) {
        {
            const std::scoped_lock guard(lock_);
            if (owner == watched_owner_)
                return;
        }
        detail::XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, owner), nullptr));
        if (!attributes)
            return;  // gone already: its XFixes event forgets what is read now
        const std::uint32_t wanted = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if ((attributes->your_event_mask & wanted) != wanted) {
            const std::uint32_t mask = attributes->your_event_mask | wanted;
            xcb_change_window_attributes(connection_, owner, XCB_CW_EVENT_MASK, &mask);
        }
        const std::scoped_lock guard(lock_);
        watched_owner_ = owner;
    }
    // Keeps what was read unless a change came since the read began (generation `asked`).
    void keep(std::optional<XSettings> settings, std::uint64_t asked) {
        const std::scoped_lock guard(lock_);
        if (owner_event_ != 0 && generation_ == asked)
            known_ = std::move(settings);
    }

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
        if (event_type != "xcb_generic_event_t" || message == nullptr)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (owner_event_ != 0 && kind == owner_event_) {
            const auto* changed =
                reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            if (changed->selection == selection_)
                forget(true);
        } else if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (changed->atom == property_ && is_watched_owner(changed->window))
                forget(false);
        }
        return false;
    }

private:
    bool is_watched_owner(xcb_window_t window) const {
        const std::scoped_lock guard(lock_);
        return window == watched_owner_;
    }
    // `owner_changed`: the next owner is watched anew, also when the server gave its window the
    // id of the one before (it hands a new client the ids of one gone).
    void forget(bool owner_changed) {
        std::vector<std::function<void()>> called;
        {
            const std::scoped_lock guard(lock_);
            ++generation_;
            known_.reset();
            if (owner_changed)
                watched_owner_ = XCB_WINDOW_NONE;
            for (const auto& entry : listeners_)
                called.push_back(entry.second);
        }
        for (const auto& changed : called)
            changed();
    }

    xcb_connection_t* connection_;
    xcb_atom_t selection_;
    xcb_atom_t property_;
    // The XFixes selection-notify event code; 0 without XFixes.
    std::uint8_t owner_event_ = 0;
    mutable std::mutex lock_;
    std::optional<std::optional<XSettings>> known_;
    std::uint64_t generation_ = 0;
    xcb_window_t watched_owner_ = XCB_WINDOW_NONE;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
    std::uint64_t last_listener_ = 0;
};

// The application's cache of the settings, once made: every tick asks it, and on the
// application's thread the last one found answers without a search of the application's
// children (it clears itself when the cache goes).
X11SettingsCache* existing_settings_cache(xcb_connection_t* connection) {
    static QPointer<X11SettingsCache> last;
    const bool own_thread = QThread::currentThread() == qGuiApp->thread();
    if (own_thread && last && last->connection() == connection) {
        return last;
    }
    auto* cache = static_cast<X11SettingsCache*>(qGuiApp->findChild<QObject*>(
        QLatin1String(X11SettingsCache::kName), Qt::FindDirectChildrenOnly));
    if (cache == nullptr || cache->connection() != connection) {
        return nullptr;
    }
    if (own_thread) {
        last = cache;
    }
    return cache;
}

// The application's cache of the settings of `selection`; made on first use on the
// application's thread, and none for another connection or before the application exists.
X11SettingsCache* settings_cache(xcb_connection_t* connection, xcb_window_t root,
                                 xcb_atom_t selection, xcb_atom_t property) {
    if (qGuiApp == nullptr || connection != detail::x11_connection()) {
        return nullptr;
    }
    X11SettingsCache* cache = existing_settings_cache(connection);
    if (cache == nullptr && QThread::currentThread() == qGuiApp->thread()) {
        // owned by the application object
        cache = new X11SettingsCache(connection, root, selection, property, qGuiApp);
    }
    return cache != nullptr && cache->connection() == connection && cache->selection() == selection
               ? cache
               : nullptr;
}

}  // namespace

std::optional<XSettings> read_desktop_xsettings() {
    xcb_connection_t* connection = detail::x11_connection();
    if (connection == nullptr)
        return std::nullopt;
    // The process stays on one screen: the kept settings are those of its selection.
    if (X11SettingsCache* kept = existing_settings_cache(connection)) {
        if (auto known = kept->find())
            return std::move(*known);
    }
    const int screen_number = x11_screen_number();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int n = screen_number; n > 0 && screens.rem > 1; --n)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::nullopt;
    const std::string selection_name = "_XSETTINGS_S" + std::to_string(screen_number);
    const xcb_atom_t selection = detail::intern_x11_atom(connection, selection_name);
    const xcb_atom_t property = detail::intern_x11_atom(connection, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;
    X11SettingsCache* cache = settings_cache(connection, screens.data->root, selection, property);
    if (cache != nullptr) {
        if (auto known = cache->find())
            return std::move(*known);
    }
    const std::uint64_t asked = cache != nullptr ? cache->generation() : 0;
    detail::XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner)
        return std::nullopt;
    if (owner->owner == XCB_WINDOW_NONE) {
        if (cache != nullptr)
            cache->keep(std::nullopt, asked);
        return std::nullopt;
    }
    // The owner's property changes are reported from before the read on.
    if (cache != nullptr)
        cache->watch_owner(owner->owner);
    // The settings of a desktop are a few kilobytes; 1 MiB bounds a hostile owner.
    detail::XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, owner->owner, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, (1u << 20) / 4),
                               nullptr));
    std::optional<XSettings> settings;
    if (reply && reply->format == 8) {
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
        const auto length = std::size_t(xcb_get_property_value_length(reply.get()));
        if (auto parsed = parse_xsettings(std::span<const std::uint8_t>(bytes, length)))
            settings = std::move(*parsed);
    }
    // A window gone meanwhile answers nothing; its owner event forgets what is kept.
    if (cache != nullptr)
        cache->keep(settings, asked);
    return settings;
}

std::uint64_t add_desktop_settings_listener(std::function<void()> changed) {
    xcb_connection_t* connection = detail::x11_connection();
    if (connection == nullptr || qGuiApp == nullptr ||
        QThread::currentThread() != qGuiApp->thread())
        return 0;
    // The first read makes the kept settings and their watch.
    (void)read_desktop_xsettings();
    X11SettingsCache* cache = existing_settings_cache(connection);
    if (cache == nullptr || !cache->reports_changes())
        return 0;
    return cache->add_listener(std::move(changed));
}

void remove_desktop_settings_listener(std::uint64_t listener) {
    xcb_connection_t* connection = detail::x11_connection();
    if (listener == 0 || connection == nullptr || qGuiApp == nullptr)
        return;
    if (X11SettingsCache* cache = existing_settings_cache(connection))
        cache->remove_listener(listener);
}

}  // namespace qm::uikit
