#include "core/commands/quick_paste_row_actions.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

QuickPasteRowActions::~QuickPasteRowActions() = default;

Expected<void, std::string> UnavailableQuickPasteRowActions::arm_row_action(const HostCore&,
                                                                            std::uint64_t) const {
    return std::unexpected(operation_unavailable_message("Arming a quick-paste row action"));
}

Expected<void, std::string> UnavailableQuickPasteRowActions::run_row_action(
    const HostCore&, const ArmedRowAction&, const ClipRecord&, WindowHandle,
    std::optional<std::uint64_t>, std::int32_t, std::uint64_t, std::uint64_t) const {
    return std::unexpected(operation_unavailable_message("Running a quick-paste row action"));
}

Expected<PinTools, std::string> UnavailableQuickPasteRowActions::detect_pin_providers(
    const HostCore&) const {
    return std::unexpected(operation_unavailable_message("Detecting the pin tools"));
}

Json UnavailableQuickPasteRowActions::run_quick_paste_row_action(const HostCore&,
                                                                 const Json&) const {
    return Json{{"ok", false},
                {"reason", kNativeRowActionFailedReason},
                {"error", operation_unavailable_message("Running a quick-paste row action")}};
}

}  // namespace qm
