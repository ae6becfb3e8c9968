#pragma once
// The LAN page's composer block (attachment chips, the text input with the attach and send
// buttons, the hint while sharing is off) and its attach menu layer. The page's render puts
// the block last in the message pane and the menu layer first among the page's overlays.

#include "ui/management/lan/lan_page_state.h"
#include "uikit/element.h"

namespace qm {

uikit::AnyElement render_lan_composer(LanManagementPage& page,
                                      uikit::Context<LanManagementPage>& cx);

// The attach menu layer while `attach_menu_open` (an empty element otherwise); its pop-in plays
// once per opening, keyed by `animation_key`.
uikit::AnyElement render_lan_attach_menu(LanManagementPage& page, std::uint64_t animation_key,
                                         uikit::Context<LanManagementPage>& cx);

}  // namespace qm
