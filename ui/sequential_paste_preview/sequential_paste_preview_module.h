#pragma once
// The sequential-paste preview as a window module: it puts the opener of the panel that the
// history window draws over its list into the process's openers. The panel asks the host
// through `host` (the composition hands in the host's own).

#include <memory>

#include "ui/sequential_paste_preview/sequential_paste_panel.h"
#include "ui/windows/window_module.h"

namespace qm {

std::shared_ptr<WindowModule> sequential_paste_preview_window_module(std::shared_ptr<const SequentialPastePanelHost> host);

}  // namespace qm
