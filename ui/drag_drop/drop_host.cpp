#include "ui/drag_drop/drop_host.h"

namespace qm {

DropHost::~DropHost() = default;

}  // namespace qm
