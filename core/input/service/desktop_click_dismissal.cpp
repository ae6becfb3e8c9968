// The click dismissal of the desktop input router, apart from the quick-paste routing: the two
// declare their own screen point types.
#include "core/input/service/desktop_input_router.h"
#include "core/input/service/focus_loss.h"

namespace qm {

void DesktopInputRouter::evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y,
                                                  bool left) const {
    raise_outside_click_trigger(host(), state, x, y, left);
}

}  // namespace qm
