#include "uikit/detail/qt_window.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/util/expected.h"
#include "core/util/uri_list.h"
#include "uikit/app.h"
#include "uikit/detail/qt_native.h"
#include "uikit/detail/scene_render.h"
#include "uikit/window.h"

namespace qm::uikit::detail {

namespace {

Point point_from_qt(const QPointF& p) {
    return Point{float(p.x()), float(p.y())};
}

std::optional<MouseButton> button_from_qt(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        case Qt::BackButton:
            return MouseButton::Back;
        case Qt::ForwardButton:
            return MouseButton::Forward;
        default:
            return std::nullopt;
    }
}

std::optional<MouseButton> first_held_button(Qt::MouseButtons buttons) {
    for (Qt::MouseButton button :
         {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton}) {
        if (buttons & button)
            return button_from_qt(button);
    }
    return std::nullopt;
}

// The text a key press types, when it types printable text (control characters such as the
// "\r" of enter or the "\x01" of ctrl-a do not count).
std::optional<std::string> typed_text(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            return std::nullopt;
    }
    return text.toStdString();
}

// Sets the modifier a modifier-only key press or release changes.
void apply_modifier_key(Modifiers& modifiers, std::string_view name, bool down) {
    if (name == "shift")
        modifiers.shift = down;
    if (name == "control")
        modifiers.control = down;
    if (name == "alt")
        modifiers.alt = down;
    if (name == "platform")
        modifiers.platform = down;
    if (name == "function")
        modifiers.function = down;
}

void paint_scene(QPainter& painter, const Scene& scene, const QRect& rect, bool transparent) {
    if (transparent) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.fillRect(rect, Qt::white);
    }
    render_scene(scene, painter);
}

struct Depth {
    explicit Depth(int& depth) : depth_(depth) { ++depth_; }
    ~Depth() { --depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    int& depth_;
};

}  // namespace

Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers) {
    Modifiers out;
    out.control = modifiers.testFlag(Qt::ControlModifier);
    out.alt = modifiers.testFlag(Qt::AltModifier);
    out.shift = modifiers.testFlag(Qt::ShiftModifier);
    out.platform = modifiers.testFlag(Qt::MetaModifier);
    return out;
}

Qt::CursorShape qt_cursor_shape(CursorStyle style) {
    switch (style) {
        case CursorStyle::Arrow:
            return Qt::ArrowCursor;
        case CursorStyle::IBeam:
            return Qt::IBeamCursor;
        case CursorStyle::PointingHand:
            return Qt::PointingHandCursor;
        case CursorStyle::ClosedHand:
            return Qt::ClosedHandCursor;
        case CursorStyle::OpenHand:
            return Qt::OpenHandCursor;
        case CursorStyle::ResizeLeftRight:
            return Qt::SizeHorCursor;
        case CursorStyle::ResizeUpDown:
            return Qt::SizeVerCursor;
        case CursorStyle::ResizeColumn:
            return Qt::SplitHCursor;
        case CursorStyle::ResizeRow:
            return Qt::SplitVCursor;
        case CursorStyle::Crosshair:
            return Qt::CrossCursor;
        case CursorStyle::OperationNotAllowed:
            return Qt::ForbiddenCursor;
        case CursorStyle::DragCopy:
            return Qt::DragCopyCursor;
        case CursorStyle::ResizeUpLeftDownRight:
            return Qt::SizeFDiagCursor;
        case CursorStyle::ResizeUpRightDownLeft:
            return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

QtWindow::QtWindow(uikit::Window& owner) : owner_(&owner) {
    setSurfaceType(QSurface::RasterSurface);
    // Connected to this object (not to the Window), so that it goes with it; a window removed
    // by the handler is kept until it returns, as for events.
    QObject::connect(this, &QWindow::screenChanged, this, [this](QScreen*) {
        if (owner_ == nullptr)
            return;
        Depth depth(event_depth_);
        owner_->handle_screen_changed();
    });
}

QtWindow::~QtWindow() {
    backing_store_.reset();
}

void QtWindow::present(const Scene& scene, bool transparent) {
    if (handle() == nullptr)
        create();
    if (!backing_store_)
        backing_store_ = std::make_unique<QBackingStore>(this);
    const QSize logical = size();
    if (logical.isEmpty())
        return;
    if (backing_store_->size() != logical)
        backing_store_->resize(logical);
    const QRect rect(QPoint(0, 0), logical);
    backing_store_->beginPaint(rect);
    if (QPaintDevice* device = backing_store_->paintDevice()) {
        QPainter painter(device);
        paint_scene(painter, scene, rect, transparent);
    }
    backing_store_->endPaint();
    presented_ = true;
    if (isExposed())
        backing_store_->flush(rect);
}

void QtWindow::flush() {
    if (backing_store_ && presented_ && isExposed()) {
        backing_store_->flush(QRect(QPoint(0, 0), backing_store_->size()));
    }
}

QImage QtWindow::render_image(const Scene& scene, QSize logical, qreal scale, bool transparent) {
    const QSize device(int(std::ceil(logical.width() * scale)),
                       int(std::ceil(logical.height() * scale)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    paint_scene(painter, scene, QRect(QPoint(0, 0), logical), transparent);
    painter.end();
    return image;
}

void QtWindow::set_cursor_style(CursorStyle style) {
    if (cursor_ == style)
        return;
    cursor_ = style;
    setCursor(QCursor(qt_cursor_shape(style)));
}

void QtWindow::update_input_method() {
    if (QGuiApplication::focusWindow() != this)
        return;
    if (QInputMethod* method = QGuiApplication::inputMethod())
        method->update(Qt::ImQueryAll);
}

namespace {

// Whether a running drag is still wanted: asked until the drag's loop returns (X11 targets read
// the data after that, once the drop was made, and get it then); the first refusal stays.
struct DragWanted {
    std::function<std::optional<std::string>()> still_wanted;
    std::optional<std::string> refusal;

    bool refused() {
        if (still_wanted && !refusal) {
            refusal = still_wanted();
        }
        return refusal.has_value();
    }
};

// The drag's data, handed to a target only while the drag is still wanted.
class CheckedDragData final : public QMimeData {
public:
    explicit CheckedDragData(std::shared_ptr<DragWanted> wanted) : wanted_(std::move(wanted)) {}

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
        if (wanted_->refused()) {
            return {};
        }
        return QMimeData::retrieveData(mime_type, type);
    }

private:
    std::shared_ptr<DragWanted> wanted_;
};

// How often a running drag asks whether it is still wanted.
constexpr int kDragCheckIntervalMs = 50;

// How long a release waits for a silent drop target under the pointer to answer the drag.
constexpr int kDropAnswerBoundMs = 2000;

// Whether the X window `window` has the property `atom` (of any type); with its first item.
std::optional<std::uint32_t> x11_property(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t atom) {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    if (reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The XDND target a drag addresses at a point of the root: the outermost window there, down
// from the root, that has the XdndAware property, with the window its XdndProxy names; none
// (0) where no window there speaks XDND.
struct XdndTarget {
    xcb_window_t window = 0;
    xcb_window_t proxy = 0;
};
XdndTarget xdnd_target_at(xcb_connection_t* connection, xcb_window_t root, QPoint point) {
    const xcb_atom_t aware = intern_x11_atom(connection, "XdndAware");
    const xcb_atom_t proxy = intern_x11_atom(connection, "XdndProxy");
    if (aware == XCB_ATOM_NONE)
        return {};
    xcb_window_t parent = root;
    // A window tree is shallow; the bound only guards against a server that keeps answering.
    for (int depth = 0; depth < 64; ++depth) {
        const XcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, root, parent, std::int16_t(point.x()),
                                      std::int16_t(point.y())),
            nullptr));
        if (!at || at->child == XCB_WINDOW_NONE)
            return {};
        parent = at->child;
        if (x11_property(connection, parent, aware)) {
            const auto named = proxy != XCB_ATOM_NONE ? x11_property(connection, parent, proxy)
                                                      : std::nullopt;
            return {parent, named.value_or(0)};
        }
    }
    return {};
}

// Holds the release of a drag while the XDND target under the pointer has not answered the
// drag yet: the drag decides at the release between dropping and leaving by the target's last
// answer, and a target that has not answered the pointer's arrival yet (a busy program) would
// otherwise see the drag leave and lose the drop. The release goes on once that target answers
// (taking the drop or refusing it), or after kDropAnswerBoundMs. A release over a target that
// has answered, over a window that speaks no XDND, over nothing or over one of our own windows
// (whose answers the drag gets without the server) goes on at once. Installed on the
// application once the drag's loop runs, after the drag's own filter, so that it sees the
// release first.
class DropAnswerWait final : public QObject, public QAbstractNativeEventFilter {
public:
    DropAnswerWait(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection),
          root_(root),
          status_(connection != nullptr ? intern_x11_atom(connection, "XdndStatus")
                                        : xcb_atom_t(XCB_ATOM_NONE)) {
        bound_.setSingleShot(true);
        bound_.setInterval(kDropAnswerBoundMs);
        QObject::connect(&bound_, &QTimer::timeout, this, [this] { let_go(); });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || passing_ || held_)
            return false;
        const auto* release = static_cast<QMouseEvent*>(event);
        const XdndTarget target = target_at(release->globalPosition());
        if (target.window == 0 || answered(target) || own_window(target.window))
            return false;
        held_.reset(release->clone());
        receiver_ = receiver;
        awaited_ = target;
        bound_.start();
        return true;
    }

    // Sees each XdndStatus before the drag handles it; the held release goes on after that.
    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
        if (event_type != "xcb_generic_event_t" || message == nullptr || status_ == XCB_ATOM_NONE)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type != status_ || client->format != 32)
            return false;
        answered_.push_back(client->data.data32[0]);
        if (held_ && answered(awaited_))
            QTimer::singleShot(0, this, [this] { let_go(); });
        return false;
    }

private:
    // The target at a point in Qt's coordinates: Qt keeps a screen's origin in device pixels
    // and scales offsets within it.
    XdndTarget target_at(QPointF point) const {
        if (connection_ == nullptr || root_ == 0)
            return {};
        const QScreen* screen = QGuiApplication::screenAt(point.toPoint());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        const double dpr = screen != nullptr ? screen->devicePixelRatio() : 1.0;
        const QPointF origin = screen != nullptr ? QPointF(screen->geometry().topLeft()) : QPointF();
        const QPointF device = origin + (point - origin) * dpr;
        return xdnd_target_at(connection_, root_, device.toPoint());
    }

    bool answered(const XdndTarget& target) const {
        return std::any_of(answered_.begin(), answered_.end(), [&](xcb_window_t window) {
            return window == target.window || (target.proxy != 0 && window == target.proxy);
        });
    }

    static bool own_window(xcb_window_t window) {
        const QWindowList windows = QGuiApplication::allWindows();
        return std::any_of(windows.begin(), windows.end(), [window](const QWindow* own) {
            return own->handle() != nullptr && xcb_window_t(own->winId()) == window;
        });
    }

    void let_go() {
        bound_.stop();
        if (!held_)
            return;
        const std::unique_ptr<QMouseEvent> release = std::move(held_);
        if (receiver_ == nullptr)
            return;
        passing_ = true;
        QCoreApplication::sendEvent(receiver_, release.get());
        passing_ = false;
    }

    xcb_connection_t* const connection_;
    const xcb_window_t root_;
    const xcb_atom_t status_;
    // The windows that sent the drag an XdndStatus.
    std::vector<xcb_window_t> answered_;
    XdndTarget awaited_;
    bool passing_ = false;
    std::unique_ptr<QMouseEvent> held_;
    QPointer<QObject> receiver_;
    QTimer bound_;
};

// The root window of `window`'s screen; 0 when the server does not say.
xcb_window_t x11_root_of(xcb_connection_t* connection, const QWindow& window) {
    if (connection == nullptr)
        return 0;
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_window_t(window.winId())), nullptr));
    return geometry ? geometry->root : 0;
}

// Whether the left button is held: as the events Qt has handled say, else as the X server says
// now. A drag asked for by another program (through the loopback API, over a press made in its
// own window or through the server) comes before Qt has seen any press of it, or of ours.
bool left_button_held(const QWindow& window) {
    if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
        return true;
    }
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, id), nullptr));
    return reply && (reply->mask & XCB_BUTTON_MASK_1) != 0;
}

}  // namespace

Expected<DropAction, std::string> QtWindow::start_drag(const SystemDragData& data) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) {
        return std::unexpected("system drag and drop is not available on the " +
                               platform.toStdString() + " platform");
    }
    if (!left_button_held(*this)) {
        return std::unexpected(std::string("the drag gesture ended before the drag started"));
    }
    auto wanted = std::make_shared<DragWanted>(DragWanted{data.still_wanted, std::nullopt});
    auto mime = std::make_unique<CheckedDragData>(wanted);
    if (!data.text.empty())
        mime->setText(QString::fromStdString(data.text));
    if (!data.paths.empty()) {
        const std::string list = file_uri_list(data.paths);
        mime->setData(QStringLiteral("text/uri-list"),
                      QByteArray(list.data(), qsizetype(list.size())));
    }
    for (const auto& format : data.formats) {
        mime->setData(QString::fromStdString(format.mime_type),
                      QByteArray(format.bytes.data(), qsizetype(format.bytes.size())));
    }
    // Qt deletes the drag (with its data) itself once the drop's target is done with it: on X11
    // that is after the loop returned, when the target reads the data.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime.release());
    // The modal drag loop runs the timer: a drag no longer wanted is cancelled.
    QTimer check;
    if (data.still_wanted) {
        check.setInterval(kDragCheckIntervalMs);
        QObject::connect(&check, &QTimer::timeout, [wanted] {
            if (wanted->refused()) {
                QDrag::cancel();
            }
        });
        check.start();
    }
    xcb_connection_t* connection = x11_connection();
    DropAnswerWait answer_wait(connection, x11_root_of(connection, *this));
    QCoreApplication::instance()->installNativeEventFilter(&answer_wait);
    QTimer::singleShot(0, &answer_wait, [&answer_wait] {
        QCoreApplication::instance()->installEventFilter(&answer_wait);
    });
    const Qt::DropAction result = drag->exec(Qt::CopyAction, Qt::CopyAction);
    QCoreApplication::instance()->removeEventFilter(&answer_wait);
    QCoreApplication::instance()->removeNativeEventFilter(&answer_wait);
    check.stop();
    // From now on the data goes to the target as it is (the drop was made while it was wanted).
    wanted->still_wanted = nullptr;
    if (wanted->refusal) {
        return std::unexpected(*wanted->refusal);
    }
    switch (result) {
        case Qt::CopyAction:
            return DropAction::Copy;
        case Qt::MoveAction:
        case Qt::TargetMoveAction:
            return DropAction::Move;
        case Qt::LinkAction:
            return DropAction::Link;
        default:
            return DropAction::None;
    }
}

bool QtWindow::event(QEvent* event) {
    if (owner_ == nullptr)
        return QWindow::event(event);
    Depth depth(event_depth_);
    switch (event->type()) {
        case QEvent::Expose:
            owner_->handle_expose();
            return true;
        case QEvent::UpdateRequest:
            owner_->handle_update_request();
            return true;
        case QEvent::Resize: {
            const bool result = QWindow::event(event);
            owner_->handle_resize();
            return result;
        }
        case QEvent::Move: {
            const bool result = QWindow::event(event);
            owner_->handle_move();
            return result;
        }
        case QEvent::Show:
        case QEvent::Hide: {
            const bool result = QWindow::event(event);
            if (owner_ != nullptr)
                owner_->handle_visibility_changed(event->type() == QEvent::Show);
            return result;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const bool result = QWindow::event(event);
            if (owner_ != nullptr)
                owner_->handle_activation_changed(event->type() == QEvent::FocusIn);
            return result;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto& e = static_cast<QMouseEvent&>(*event);
            const auto button = button_from_qt(e.button());
            if (!button)
                return QWindow::event(event);
            const Point position = point_from_qt(e.position());
            const Modifiers modifiers = modifiers_from_qt(e.modifiers());
            if (event->type() == QEvent::MouseButtonPress) {
                owner_->handle_platform_input(
                    MouseDownEvent{*button, position, modifiers, 1, false}, e.timestamp());
            } else {
                owner_->handle_platform_input(MouseUpEvent{*button, position, modifiers, 1},
                                              e.timestamp());
            }
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // Qt sends it after the second press; clicks are counted from the presses.
            return true;
        case QEvent::MouseMove: {
            // While a button is held the platform keeps the pointer grabbed, so moves outside
            // the window arrive here too.
            auto& e = static_cast<QMouseEvent&>(*event);
            owner_->handle_platform_input(
                MouseMoveEvent{point_from_qt(e.position()), first_held_button(e.buttons()),
                               modifiers_from_qt(e.modifiers())},
                e.timestamp());
            return true;
        }
        case QEvent::Wheel: {
            auto& e = static_cast<QWheelEvent&>(*event);
            ScrollDelta delta;
            if (!e.pixelDelta().isNull()) {
                delta.kind = ScrollDelta::Kind::Pixels;
                delta.delta = Point{float(e.pixelDelta().x()), float(e.pixelDelta().y())};
            } else {
                // A notch scrolls the desktop's lines per notch, read at each turn so that a
                // change of the setting applies at once.
                delta =
                    wheel_line_delta(Point{float(e.angleDelta().x()), float(e.angleDelta().y())},
                                     QGuiApplication::styleHints()->wheelScrollLines());
            }
            owner_->handle_platform_input(ScrollWheelEvent{point_from_qt(e.position()), delta,
                                                           modifiers_from_qt(e.modifiers())},
                                          e.timestamp());
            return true;
        }
        case QEvent::Enter: {
            // The pointer can come in without moving (the window appeared, moved or was
            // uncovered under it): hover and cursor follow it now, as after a move. With a
            // button held the moves of the press (or of a manual window move) say where it is.
            // Qt's enter event carries no modifiers; the last known ones stay.
            if (QGuiApplication::mouseButtons() != Qt::NoButton)
                return QWindow::event(event);
            auto& e = static_cast<QEnterEvent&>(*event);
            owner_->handle_platform_input(
                MouseMoveEvent{point_from_qt(e.position()), std::nullopt, owner_->modifiers()}, 0);
            return true;
        }
        case QEvent::Leave:
            owner_->handle_platform_input(
                MouseExitEvent{owner_->mouse_position(), owner_->modifiers()}, 0);
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (handle_key(static_cast<QKeyEvent&>(*event), event->type() == QEvent::KeyPress)) {
                return true;
            }
            return QWindow::event(event);
        case QEvent::KeyboardLayoutChange:
            key_names_.reload();
            return QWindow::event(event);
        case QEvent::InputMethod:
            handle_input_method(static_cast<QInputMethodEvent&>(*event));
            return true;
        case QEvent::InputMethodQuery:
            answer_input_method_query(static_cast<QInputMethodQueryEvent&>(*event));
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            handle_drag(*event);
            return true;
        case QEvent::Close:
            // We decide ourselves (should-close handlers) and remove the window through the
            // registry; Qt must not destroy the native window behind our back.
            event->ignore();
            owner_->handle_close_request();
            return true;
        case QEvent::ThemeChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::PaletteChange:
            owner_->handle_appearance_changed();
            return QWindow::event(event);
        default:
            break;
    }
    return QWindow::event(event);
}

bool QtWindow::handle_key(QKeyEvent& event, bool press) {
    const QString qt_text = event.text();
    const std::string text = qt_text.toStdString();
    const std::string name =
        key_names_.key_name(event.key(), event.nativeScanCode(), event.nativeVirtualKey(), text,
                            event.nativeModifiers());
    Modifiers modifiers = modifiers_from_qt(event.modifiers());
    if (is_modifier_key_name(name)) {
        // Qt reports the modifiers from before the press or release on some platforms; the key
        // itself says how they are now.
        apply_modifier_key(modifiers, name, press);
        if (modifiers != owner_->modifiers()) {
            owner_->handle_platform_input(ModifiersChangedEvent{modifiers}, event.timestamp());
        }
        return true;
    }
    if (name.empty())
        return false;
    Keystroke keystroke{modifiers, name, typed_text(qt_text)};
    if (press) {
        owner_->handle_platform_input(KeyDownEvent{std::move(keystroke), event.isAutoRepeat()},
                                      event.timestamp());
    } else if (!event.isAutoRepeat()) {
        owner_->handle_platform_input(KeyUpEvent{std::move(keystroke)}, event.timestamp());
    }
    return true;
}

void QtWindow::handle_input_method(QInputMethodEvent& event) {
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();
    std::size_t cursor = std::size_t(preedit.size());
    for (const auto& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            cursor = std::size_t(std::clamp<int>(attribute.start, 0, int(preedit.size())));
        }
    }
    const int replacement_start = event.replacementStart();
    const int replacement_length = event.replacementLength();
    uikit::Window* owner = owner_;
    owner->with_focused_input_handler([&](InputHandler& handler, Bounds) {
        uikit::Window& window = *owner;
        App& app = window.app();
        const auto marked = handler.marked_text_range(window, app);
        if (replacement_length > 0) {
            // The commit replaces text around the caret (relative to it); the composition, if
            // any, is dropped first.
            if (marked)
                handler.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, window, app);
            const auto selection = handler.selected_text_range(window, app);
            const std::int64_t caret =
                selection ? std::int64_t(selection->reversed ? selection->range.start
                                                             : selection->range.end)
                          : 0;
            const std::int64_t start = std::max<std::int64_t>(0, caret + replacement_start);
            const Utf16Range range{std::size_t(start), std::size_t(start + replacement_length)};
            handler.replace_text_in_range(range, commit.toStdString(), window, app);
        } else if (!commit.isEmpty()) {
            handler.replace_text_in_range(std::nullopt, commit.toStdString(), window, app);
        }
        if (!preedit.isEmpty()) {
            handler.replace_and_mark_text_in_range(std::nullopt, preedit.toStdString(),
                                                   Utf16Range{cursor, cursor}, window, app);
        } else if (commit.isEmpty() && replacement_length == 0 && marked) {
            // The composition was cancelled: its text goes, and the composition ends (a handler
            // that keeps composing over an empty marked text would otherwise wait for a commit
            // that never comes).
            handler.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, window, app);
            handler.unmark_text(window, app);
        }
    });
    update_input_method();
}

void QtWindow::answer_input_method_query(QInputMethodQueryEvent& event) {
    const Qt::InputMethodQueries queries = event.queries();
    bool enabled = false;
    uikit::Window* owner = owner_;
    owner->with_focused_input_handler([&](InputHandler& handler, Bounds element_bounds) {
        enabled = true;
        uikit::Window& window = *owner;
        App& app = window.app();
        const auto selection = handler.selected_text_range(window, app);
        const auto marked = handler.marked_text_range(window, app);
        const Utf16Range range = selection ? selection->range : Utf16Range{};
        constexpr std::size_t kAll = std::numeric_limits<std::uint32_t>::max();
        auto text_of = [&](Utf16Range r) {
            std::optional<Utf16Range> adjusted;
            auto text = handler.text_for_range(r, adjusted, window, app);
            return QString::fromStdString(text.value_or(std::string()));
        };
        // While composing, the input method is told about the text around its composition,
        // without it (as Qt's own editors answer): the caret sits where the composition does, and
        // the input method's surrounding-text deletions count from there (see
        // handle_input_method). Positions are UTF-16 offsets into that surrounding text.
        QString before;
        QString after;
        std::size_t caret = 0;
        std::size_t anchor = 0;
        if (marked) {
            before = text_of({0, marked->start});
            after = text_of({marked->end, kAll});
            caret = anchor = std::size_t(before.size());
        } else {
            const bool reversed = selection && selection->reversed;
            const std::size_t at = reversed ? range.start : range.end;
            before = text_of({0, at});
            after = text_of({at, kAll});
            caret = std::size_t(before.size());
            anchor = std::min(reversed ? range.end : range.start,
                              std::size_t(before.size() + after.size()));
        }
        if (queries & Qt::ImEnabled)
            event.setValue(Qt::ImEnabled, true);
        if (queries & Qt::ImCursorRectangle) {
            // The candidate box goes next to the composition, else next to the caret. Logical
            // window coordinates: Qt maps them to the screen and its device pixels itself. An
            // empty caret rectangle counts as invalid to input methods (they would not place the
            // box at all): it gets one pixel of width.
            const Utf16Range target = marked ? *marked : Utf16Range{caret, caret};
            const Bounds b = handler.bounds_for_range(target, element_bounds, window, app)
                                 .value_or(element_bounds);
            event.setValue(Qt::ImCursorRectangle,
                           QRectF(b.origin.x, b.origin.y, std::max(b.size.width, 1.0f),
                                  std::max(b.size.height, 1.0f)));
        }
        if (queries & Qt::ImSurroundingText)
            event.setValue(Qt::ImSurroundingText, before + after);
        if (queries & Qt::ImCursorPosition)
            event.setValue(Qt::ImCursorPosition, qlonglong(caret));
        if (queries & Qt::ImAbsolutePosition)
            event.setValue(Qt::ImAbsolutePosition, qlonglong(caret));
        if (queries & Qt::ImAnchorPosition)
            event.setValue(Qt::ImAnchorPosition, qlonglong(anchor));
        if (queries & Qt::ImCurrentSelection)
            event.setValue(Qt::ImCurrentSelection, marked ? QString() : text_of(range));
        if (queries & Qt::ImTextBeforeCursor)
            event.setValue(Qt::ImTextBeforeCursor, before);
        if (queries & Qt::ImTextAfterCursor)
            event.setValue(Qt::ImTextAfterCursor, after);
        if (queries & Qt::ImHints)
            event.setValue(Qt::ImHints, int(Qt::ImhNone));
    });
    if (!enabled && (queries & Qt::ImEnabled))
        event.setValue(Qt::ImEnabled, false);
    event.accept();
}

namespace {

constexpr std::string_view kUtf8StringTarget = "UTF8_STRING";

// The drag's data as Qt hands it over: the offered MIME types come with the drag's start, the
// bytes are asked of the source by QMimeData::data (only when `readable`: inside a drop).
// Qt names the X target UTF8_STRING "text/plain" among the offered types, beside the target
// text/plain itself, and reads "text/plain" from UTF8_STRING where the source offers it. A GTK
// source breaks the lines of every text/plain form with CR LF and gives its UTF8_STRING as the
// text is, so UTF8_STRING is named on its own where the source's type list holds it
// (`utf8_string_offered`), for the drop to prefer it.
class QtDropDataReader final : public DropDataReader {
public:
    QtDropDataReader(const QMimeData* mime, bool readable, bool utf8_string_offered)
        : mime_(mime), readable_(readable), utf8_string_(utf8_string_offered) {}

    std::vector<std::string> offered_formats() const override {
        std::vector<std::string> out;
        if (mime_ == nullptr)
            return out;
        for (const QString& format : mime_->formats())
            out.push_back(format.toStdString());
        if (utf8_string_ && std::find(out.begin(), out.end(), kUtf8StringTarget) == out.end())
            out.emplace_back(kUtf8StringTarget);
        return out;
    }
    bool has_format(std::string_view mime_type) const override {
        return mime_ != nullptr && mime_->hasFormat(qt_format(mime_type));
    }
    std::optional<std::string> read(std::string_view mime_type) override {
        if (!readable_ || !has_format(mime_type))
            return std::nullopt;
        const QByteArray bytes = mime_->data(qt_format(mime_type));
        return std::string(bytes.constData(), std::size_t(bytes.size()));
    }

private:
    // The name Qt knows a type by: UTF8_STRING is its "text/plain".
    QString qt_format(std::string_view mime_type) const {
        if (utf8_string_ && mime_type == kUtf8StringTarget)
            return QStringLiteral("text/plain");
        return QString::fromUtf8(mime_type.data(), qsizetype(mime_type.size()));
    }

    const QMimeData* mime_;
    bool readable_;
    bool utf8_string_;
};

AllowedDropActions allowed_actions_from_qt(Qt::DropActions actions) {
    return AllowedDropActions{actions.testFlag(Qt::CopyAction), actions.testFlag(Qt::MoveAction),
                              actions.testFlag(Qt::LinkAction)};
}

Qt::DropAction qt_drop_action(DropAction action) {
    switch (action) {
        case DropAction::Copy:
            return Qt::CopyAction;
        case DropAction::Move:
            return Qt::MoveAction;
        case DropAction::Link:
            return Qt::LinkAction;
        case DropAction::None:
            break;
    }
    return Qt::IgnoreAction;
}

// The window the drag's data comes from: XDND keeps the data in the XdndSelection selection
// for the whole drag, owned by the source's window whatever window is in front; 0 when the
// server does not say.
std::uint64_t drag_source_window() {
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr)
        return 0;
    const xcb_atom_t selection = intern_x11_atom(connection, "XdndSelection");
    if (selection == XCB_ATOM_NONE)
        return 0;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner ? owner->owner : 0;
}

// Whether the drag's source lists UTF8_STRING among its types: XDND keeps the list in the
// XdndTypeList property of the source's window when it offers more than three (GTK's texts
// always do); false when the window or the list cannot be read.
bool drag_offers_utf8_string(std::uint64_t source_window) {
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr || source_window == 0)
        return false;
    const xcb_atom_t list = intern_x11_atom(connection, "XdndTypeList");
    const xcb_atom_t utf8 = intern_x11_atom(connection, kUtf8StringTarget);
    if (list == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_property_reply_t> types(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(source_window), list,
                         XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    if (!types || types->type != XCB_ATOM_ATOM || types->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
    const int count = xcb_get_property_value_length(types.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, utf8) != atoms + count;
}

// Tells the source the answer of a native drop target.
void answer_drag(QDropEvent& drop, DropAction action) {
    if (action == DropAction::None) {
        drop.setDropAction(Qt::IgnoreAction);
        drop.ignore();
        return;
    }
    drop.setDropAction(qt_drop_action(action));
    drop.accept();
}

}  // namespace

void QtWindow::handle_native_drag(QEvent& event, const NativeDropTarget& target) {
    if (event.type() == QEvent::DragLeave) {
        if (target.leave)
            target.leave();
        return;
    }
    auto& drop = static_cast<QDropEvent&>(event);
    if (event.type() == QEvent::DragEnter)
        native_drag_id_ = ++native_drag_serial_;
    NativeDragState state;
    state.position = point_from_qt(drop.position());
    const QPoint global = mapToGlobal(drop.position().toPoint());
    const qreal ratio = devicePixelRatio();
    state.screen_x = std::int32_t(std::lround(global.x() * ratio));
    state.screen_y = std::int32_t(std::lround(global.y() * ratio));
    state.allowed = allowed_actions_from_qt(drop.possibleActions());
    state.modifiers = modifiers_from_qt(drop.modifiers());
    state.drag_id = native_drag_id_;
    DropAction answer = DropAction::None;
    switch (event.type()) {
        case QEvent::DragEnter: {
            const QtDropDataReader probe(drop.mimeData(), false,
                                         drag_offers_utf8_string(drag_source_window()));
            if (target.enter)
                answer = target.enter(probe, state);
            break;
        }
        case QEvent::DragMove:
            if (target.over)
                answer = target.over(state);
            break;
        default: {
            state.source_window = drag_source_window();
            QtDropDataReader reader(drop.mimeData(), true,
                                    drag_offers_utf8_string(state.source_window));
            if (target.drop)
                answer = target.drop(reader, state);
            break;
        }
    }
    answer_drag(drop, answer);
}

void QtWindow::handle_drag(QEvent& event) {
    if (const auto& native = owner_->native_drop_target()) {
        // A copy: the callbacks may replace or remove the target while they run.
        const NativeDropTarget target = *native;
        handle_native_drag(event, target);
        return;
    }
    const auto& accepted = owner_->accepted_drop_formats();
    if (event.type() == QEvent::DragLeave) {
        owner_->handle_platform_input(FileDropEvent{FileDropEvent::Phase::Exited,
                                                    owner_->mouse_position(),
                                                    {},
                                                    std::nullopt,
                                                    {},
                                                    owner_->modifiers()},
                                      0);
        return;
    }
    auto& drop = static_cast<QDropEvent&>(event);
    const QMimeData* mime = drop.mimeData();
    FileDropEvent out;
    out.phase = event.type() == QEvent::DragEnter  ? FileDropEvent::Phase::Entered
                : event.type() == QEvent::DragMove ? FileDropEvent::Phase::Moved
                                                   : FileDropEvent::Phase::Dropped;
    out.position = point_from_qt(drop.position());
    out.modifiers = modifiers_from_qt(drop.modifiers());
    bool any = false;
    for (const auto& format : accepted) {
        const QString name = QString::fromStdString(format);
        if (mime == nullptr || !mime->hasFormat(name))
            continue;
        any = true;
        const QByteArray bytes = mime->data(name);
        if (format == "text/uri-list") {
            out.paths.paths =
                parse_uri_list(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        } else if (format == "text/plain") {
            out.text = mime->text().toStdString();
        } else {
            out.formats.push_back(
                DropFormat{format, std::string(bytes.constData(), std::size_t(bytes.size()))});
        }
    }
    if (!any) {
        drop.ignore();
        return;
    }
    if (out.phase != FileDropEvent::Phase::Dropped) {
        // Taken for now, so that the drop comes; which element takes it is known only then.
        drop.acceptProposedAction();
        owner_->handle_platform_input(std::move(out), 0);
        return;
    }
    // The source learns whether its data was taken (after a move it may delete it): only a
    // drop that a listener took (stopped its propagation) counts as accepted.
    const Qt::DropAction proposed = drop.proposedAction();
    if (owner_->handle_platform_input(std::move(out), 0)) {
        drop.setDropAction(proposed);
        drop.accept();
    } else {
        drop.ignore();
    }
}

}  // namespace qm::uikit::detail
