#pragma once
// Inside uikit only: the QWindow behind a Window. It paints the window's scene into a raster
// backing store and turns Qt's events into our input events (mouse, wheel, keys, modifier-only
// changes, input method, drag and drop, activation, close requests, expose/resize/screen).
//
// Wheel: a pixel delta (touchpads) is passed on as pixels; otherwise Qt's angle delta is passed
// as lines, one wheel notch (120 units of 1/8 degree) being one line.

#include <QBackingStore>
#include <QImage>
#include <QWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "uikit/color.h"
#include "uikit/drag_drop.h"
#include "uikit/input_events.h"
#include "uikit/key_names.h"
#include "uikit/scene.h"
#include "uikit/style.h"

class QInputMethodEvent;
class QInputMethodQueryEvent;

namespace qm::uikit {
class Window;
}

namespace qm::uikit::detail {

// Our modifiers from Qt's.
Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers);
// Qt's cursor shape for a cursor style.
Qt::CursorShape qt_cursor_shape(CursorStyle style);

class QtWindow final : public QWindow {
public:
    explicit QtWindow(uikit::Window& owner);
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    // The Window is going away: events are ignored from now on.
    void detach() { owner_ = nullptr; }
    // True while one of our event handlers runs (the window must not be deleted then).
    bool in_event() const { return event_depth_ > 0; }

    // Paints the scene into the backing store (creating the native window when needed) and
    // shows it if the window is exposed.
    void present(const Scene& scene, bool transparent);
    // Puts the last presented content on screen again (after an expose).
    void flush();
    bool has_presented() const { return presented_; }
    // Draws the scene into an image of `logical` size at `scale` (device pixels).
    static QImage render_image(const Scene& scene, QSize logical, qreal scale, bool transparent);
    void set_cursor_style(CursorStyle style);
    // Tells the input method that the focused text element, its selection or its position
    // changed (it queries us again).
    void update_input_method();
    // Runs an outgoing system drag (modal) and reports what the target did.
    Expected<DropAction, std::string> start_drag(const SystemDragData& data);

protected:
    bool event(QEvent* event) override;

private:
    bool handle_key(QKeyEvent& event, bool press);
    void handle_input_method(QInputMethodEvent& event);
    void answer_input_method_query(QInputMethodQueryEvent& event);
    void handle_drag(QEvent& event);
    void handle_native_drag(QEvent& event, const NativeDropTarget& target);

    uikit::Window* owner_;
    std::unique_ptr<QBackingStore> backing_store_;
    KeyNameResolver key_names_;
    int event_depth_ = 0;
    bool presented_ = false;
    std::optional<CursorStyle> cursor_;
    // Counts the drags that entered; the current one's number is its identity.
    std::uint64_t native_drag_serial_ = 0;
    std::uint64_t native_drag_id_ = 0;
};

}  // namespace qm::uikit::detail
