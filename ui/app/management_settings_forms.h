#pragma once
// The management window's home-page settings form over the settings form machinery of
// ui/settings: a full form of its configuration id, loaded at once and drawn with the window's
// look.

#include "core/host/host_handle.h"
#include "ui/management/management_settings_form.h"

namespace qm {

// The forms over `host`.
ManagementSettingsForms live_management_settings_forms(const HostCore& host);

}  // namespace qm
