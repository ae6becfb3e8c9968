#include "ui/content_drag/drag_host.h"

namespace qm {

DragHost::~DragHost() = default;

}  // namespace qm
