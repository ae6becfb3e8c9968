#include "platform/api/file_dialogs.h"

namespace qm::platform {

FileDialogs::~FileDialogs() = default;

OpenDialogOutcome FileDialogs::open_dialog(const OpenDialogRequest& request) {
    return show_open_dialog(request);
}

}  // namespace qm::platform
