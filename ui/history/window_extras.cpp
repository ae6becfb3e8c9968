#include "ui/history/window_extras.h"

namespace qm {
void start_process_presets_load(ClipboardPreview&, bool, uikit::Window&,
                                uikit::Context<ClipboardPreview>&) {}
void start_window_background_load(ClipboardPreview&, uikit::Window&,
                                  uikit::Context<ClipboardPreview>&) {}
void load_process_icons_step(ClipboardPreview&, uikit::Window&,
                             uikit::Context<ClipboardPreview>&) {}
}  // namespace qm
