#include "core/input/routing/input_router.h"

namespace qm {

InputRouter::~InputRouter() = default;

bool UnavailableInputRouter::route_quick_paste_wheel(HostState&, std::int16_t, std::int32_t,
                                                     std::int32_t) const {
    return false;
}

bool UnavailableInputRouter::point_in_window_rect(const HistoryWindowPointerState&, std::int32_t,
                                                  std::int32_t) const {
    return false;
}

void UnavailableInputRouter::evaluate_click_dismissal(HostState&, std::int32_t, std::int32_t, bool,
                                                      std::uint32_t) const {}

void UnavailableInputRouter::route_panel_pointer_event(HostState&, std::int32_t,
                                                       std::int32_t) const {}

void UnavailableInputRouter::release_input_routing_session(HostState&) const {}

void UnavailableInputRouter::reset_quick_paste_routing(HostState&) const {}

bool UnavailableInputRouter::are_hotkey_modifiers_held(const InputRoutingState&) const {
    return false;
}

void UnavailableInputRouter::end_quick_paste_session(HostState&, bool, bool, std::uint64_t) const {}

void UnavailableInputRouter::end_sequential_paste_bound_quick_paste(QuickPasteSession&, std::uint64_t) const {}

void UnavailableInputRouter::reset_keyboard_session(InputRoutingState&) const {}

void UnavailableInputRouter::clear_key_routing_buffers(InputRoutingState&) const {}

void UnavailableInputRouter::reset_vv_tab_sequence(InputRoutingState&) const {}

std::optional<bool> UnavailableInputRouter::window_under_point(std::uint64_t, std::int32_t,
                                                               std::int32_t) const {
    return std::nullopt;
}

bool UnavailableInputRouter::is_same_window_tree(std::uint64_t, std::uint64_t) const {
    return false;
}

}  // namespace qm
