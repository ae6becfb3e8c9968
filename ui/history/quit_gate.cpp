#include "ui/history/quit_gate.h"

namespace qm {
void begin_quit(ClipboardPreview&, uikit::Window&, uikit::Context<ClipboardPreview>&) {}
}  // namespace qm
