#include "ui/super_menu/clipboard_hub.h"

#include "core/util/unavailable.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/div.h"

namespace qm {

void start_clipboard_hub_load(SuperMenuView&, uikit::Context<SuperMenuView>&) {}

uikit::AnyElement render_clipboard_hub(SuperMenuView&, uikit::Window&,
                                       uikit::Context<SuperMenuView>&, const SuperMenuFrame&) {
    return uikit::div();
}

void reset_clipboard_hub(SuperMenuView&) {}

Json clipboard_hub_request(const SuperMenuView&, const Json&) {
    return Json::object();
}

SuperMenuTaskWork clipboard_hub_action_work(const SuperMenuView&, const HostCore&, MenuSession,
                                            std::string, Json) {
    return []() -> Expected<Json, std::string> {
        return std::unexpected(operation_unavailable_message("The clipboard hub"));
    };
}

void apply_clipboard_hub_action_reply(SuperMenuView&, uikit::Context<SuperMenuView>&,
                                      std::string_view, const Json&) {}

}  // namespace qm
