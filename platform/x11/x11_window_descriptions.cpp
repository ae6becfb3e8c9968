#include "platform/x11/x11_window_descriptions.h"

#include <cstdlib>
#include <utility>

namespace qm::platform::x11 {

X11WindowDescriptions::X11WindowDescriptions(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

std::optional<WindowDescription> X11WindowDescriptions::describe_window(WindowId window) const {
    const auto w = static_cast<xcb_window_t>(window);
    if (w == 0) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->raw();
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error);
    std::free(error);
    if (attributes == nullptr) {
        return std::nullopt;
    }
    std::free(attributes);

    WindowDescription description;
    if (auto value = connection_->text_property(w, "WM_CLASS")) {
        // "instance\0class\0"
        const std::size_t first_end = value->find('\0');
        if (first_end != std::string::npos) {
            const std::string rest = value->substr(first_end + 1);
            description.class_name = rest.substr(0, rest.find('\0'));
        }
    }
    description.title = connection_->text_property(w, "_NET_WM_NAME")
                            .value_or(connection_->text_property(w, "WM_NAME").value_or(""));
    description.role = connection_->text_property(w, "WM_WINDOW_ROLE").value_or("");
    if (auto role_end = description.role.find('\0'); role_end != std::string::npos) {
        description.role.resize(role_end);
    }
    const xcb_atom_t dialog_type = connection_->atom("_NET_WM_WINDOW_TYPE_DIALOG");
    if (auto types = connection_->property(w, connection_->atom("_NET_WM_WINDOW_TYPE"))) {
        for (const std::uint32_t type : types->cardinals()) {
            description.dialog = description.dialog || type == dialog_type;
        }
    }
    if (auto transient = connection_->cardinal(w, "WM_TRANSIENT_FOR")) {
        description.dialog = description.dialog || *transient != 0;
    }
    return description;
}

std::vector<WindowId> X11WindowDescriptions::top_level_windows() const {
    std::vector<WindowId> windows;
    const xcb_window_t root = connection_->root();
    if (auto stacking =
            connection_->property(root, connection_->atom("_NET_CLIENT_LIST_STACKING"))) {
        const auto items = stacking->cardinals();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            windows.push_back(*it);
        }
        return windows;
    }
    if (auto clients = connection_->property(root, connection_->atom("_NET_CLIENT_LIST"))) {
        for (const std::uint32_t item : clients->cardinals()) {
            windows.push_back(item);
        }
    }
    return windows;
}

}  // namespace qm::platform::x11
