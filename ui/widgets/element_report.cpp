#include "ui/widgets/element_report.h"

#include <cmath>
#include <string>

namespace qm {

namespace {

Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}  // namespace

Json element_controls(uikit::Window& window, const std::function<bool(std::string_view)>& wanted) {
    const float scale = window.scale_factor();
    const uikit::Bounds frame = window.bounds();
    Json controls = Json::object();
    for (const uikit::InspectedElement& element : window.inspect()) {
        const std::size_t slash = element.id.rfind('/');
        std::string_view last =
            std::string_view(element.id).substr(slash == std::string::npos ? 0 : slash + 1);
        if (!wanted(last)) {
            last = last.substr(0, last.find('.'));
            if (!wanted(last))
                continue;
        }
        Json bounds = Json::object();
        bounds["x"] = number((frame.origin.x + element.bounds.origin.x) * scale);
        bounds["y"] = number((frame.origin.y + element.bounds.origin.y) * scale);
        bounds["width"] = number(element.bounds.size.width * scale);
        bounds["height"] = number(element.bounds.size.height * scale);
        // What it says, for a test that reads a notice or a label as the user does.
        if (element.text)
            bounds["text"] = *element.text;
        controls[std::string(last)] = std::move(bounds);
    }
    return controls;
}

Json menu_popup_controls(bool shown, const std::optional<uikit::AnyWindowHandle>& popup,
                         uikit::App& app) {
    Json menu = Json::object();
    menu["shown"] = shown;
    Json controls = Json::object();
    if (shown && popup) {
        (void)popup->update(app, [&](uikit::Window& popup_window, uikit::App&) {
            controls = element_controls(popup_window, [](std::string_view id) {
                return !id.empty() && id.find("context-menu") == std::string_view::npos &&
                       id != "icon" && !id.ends_with("-label");
            });
        });
    }
    menu["controls"] = std::move(controls);
    return menu;
}

}  // namespace qm
