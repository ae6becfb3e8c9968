#include "ui/history/dialog_frame.h"

#include <utility>

namespace qm {

uikit::Div popup_backdrop(std::string id, uikit::MouseDownListener on_press) {
    uikit::Div backdrop = uikit::div();
    backdrop.id(std::move(id))
        .absolute()
        .inset(uikit::px(0))
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, std::move(on_press));
    return backdrop;
}

uikit::MouseDownListener keep_press_inside() {
    return [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
        window.stop_propagation();
    };
}

}  // namespace qm
