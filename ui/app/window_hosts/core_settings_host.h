#pragma once
// The settings window's host over the host's own operations (the ones the window and its forms
// called before, so the replies and what the host keeps are the same), with the hosts of the
// pages its forms embed. Built by the composition for the settings window, and for every other
// window's embedded forms by the forms' machinery in ui/app.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/settings/settings_host.h"

namespace qm {

std::shared_ptr<const SettingsHost> core_settings_host(const HostCore& host);

}  // namespace qm
