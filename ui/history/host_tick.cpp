#include "ui/history/host_tick.h"

namespace qm {
void start_host_event_task(ClipboardPreview&, uikit::Window&, uikit::Context<ClipboardPreview>&) {}
}  // namespace qm
