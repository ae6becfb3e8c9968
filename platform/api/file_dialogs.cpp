#include "platform/api/file_dialogs.h"

namespace qm::platform {

FileDialogs::~FileDialogs() = default;

}  // namespace qm::platform
