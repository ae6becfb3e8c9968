// The page's host status loop and its host commands.

#include "ui/management/management_page.h"

namespace qm {

void run_window_host_command(ManagementPage&, Json, uikit::Context<ManagementPage>&) {}

}  // namespace qm
