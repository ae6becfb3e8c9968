#pragma once
// The text-actions page's host over the host's text-action operations: the catalogue, the
// upsert and the delete, with a failure as its text (the calls the page made before).

#include <memory>

#include "core/host/host_handle.h"
#include "ui/text_actions/text_actions_host.h"

namespace qm {

// The text actions of `host`; built by the settings host for the forms it serves.
std::shared_ptr<const TextActionsHost> core_text_actions_host(const HostCore& host);

}  // namespace qm
