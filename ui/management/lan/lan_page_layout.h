#pragma once
// The LAN page's element tree (render_lan_page, declared with the page state) and the row of
// its message list that the virtual list asks for.

#include <cstddef>

#include "ui/management/lan/lan_page_state.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// The row of page.messages[index] with the page's look, its buttons running their actions and
// a click on a preview showing the attachment large; an empty element beyond the end.
uikit::AnyElement render_lan_message_row(LanManagementPage& page, std::size_t index,
                                         uikit::Window& window,
                                         uikit::Context<LanManagementPage>& cx);

}  // namespace qm
