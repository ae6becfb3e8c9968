#include "platform/api/popup_window.h"

namespace qm::platform {

PopupMessagePort::~PopupMessagePort() = default;
PopupWindow::~PopupWindow() = default;

Expected<std::unique_ptr<PopupWindow>, std::string> open_unavailable_popup_window(
    const PopupWindowSpec&) {
    return std::unexpected(std::string("Popup windows are not available in this process."));
}

}  // namespace qm::platform
