/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "platform/api/registry.h"

namespace qm::platform {

Registry::~Registry() = default;

}  // namespace qm::platform
